#include "tools/testcard/testcard.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <unistd.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/bitblt.h"
#include "platform/board.h"

namespace testcard {
namespace {

constexpr uint32_t kBars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0001};
constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF, kYellow = 0xFFE0;
constexpr uint32_t kDarkGrey = 0x2104;

void fillRect(VMemory& m, const VRect& r, uint32_t c) {
  const VRect k = r & m.tranToRect(0);
  for (int y = k.top; y <= k.bottom; ++y) m.setMemPixel(k.left, y, c, k.width());
}

// Vertical bars of the eight card colours over a w x h memory.
void bars(VMemory& m) {
  for (int i = 0; i < 8; ++i) {
    const int x0 = i * m.width / 8, x1 = (i + 1) * m.width / 8;
    fillRect(m, VRect(x0, 0, x1 - x0, m.height), kBars[i]);
  }
}

// Band 2: yellow discs with a transparent surround laid over a blue-to-red ramp (code 1); beside it
// white strips blended over blue keeping 20 to 100 percent of the blue.
void transparentAndBlends(VMemory& m, int y0, int h) {
  const int half = m.width / 2;
  for (int x = 0; x < half; ++x) fillRect(m, VRect(x, y0, 1, h), CalScaleColor(kBlue, kRed, x, half - 1, 16));
  int d = h * 3 / 4 < half / 3 ? h * 3 / 4 : half / 3;
  if (d < 8) d = 8;
  VMemory disc(d, d, 16);
  const int r2 = (d / 2) * (d / 2);
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      const int dx = 2 * x - d + 1, dy = 2 * y - d + 1;
      const int q = (dx * dx + dy * dy) / 4;
      if (q <= r2) disc.setMemPixel(x, y, q >= r2 * 2 / 3 ? kWhite : kYellow);
    }
  }
  for (int k = 0; k < 3; ++k) {
    const int x = k * (half - d) / 2;
    bitBlt(disc, m, {0, 0}, VPoint(x, y0 + (h - d) / 2), d, d, RopTransparent, nullptr);
  }

  fillRect(m, VRect(half, y0, m.width - half, h), kBlue);
  VMemory white(m.width - half, h, 16);
  fillRect(white, white.tranToRect(0), kWhite);
  const int strip = (m.width - half) / 5;
  for (int k = 0; k < 5; ++k) {
    bitBlt(white, m, VPoint(k * strip, 0), VPoint(half + k * strip, y0), strip, h, 20 + 20 * k, nullptr);
  }
}

// Band 3: an 8-bit coverage ramp (clear on the left, full on the right) lays the pen colour over
// dark grey (code 200) and colour bars over black (code 201).
void maskRamps(VMemory& m, int y0, int h) {
  const int half = m.width / 2;
  VMemory ramp(half, h, 8);
  ramp.setAalpha();
  for (int x = 0; x < half; ++x) {
    const int a = half > 1 ? x * 255 / (half - 1) : 255;
    for (int y = 0; y < h; ++y) ramp.setMemPixel(x, y, static_cast<uint32_t>(a));
  }
  fillRect(m, VRect(0, y0, half, h), kDarkGrey);
  const VPen saved = drawObj.pen;
  drawObj.pen.colour = kYellow;
  bitBlt(ramp, m, {0, 0}, VPoint(0, y0), half, h, RopMaskPen, &ramp);
  drawObj.pen = saved;

  fillRect(m, VRect(half, y0, m.width - half, h), 0x0000);
  VMemory colours(half, h, 16);
  bars(colours);
  bitBlt(colours, m, {0, 0}, VPoint(half, y0), half, h, RopMaskSource, &ramp);
}

// Band 4: an 8 x 8 checker with a blue corner stretched over the left half; raster operations
// over green on the right (XOR, NOT XOR, AND, OR of a white-and-red source).
void stretchAndRops(VMemory& m, int y0, int h) {
  const int half = m.width / 2;
  VMemory checker(8, 8, 16);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) checker.setMemPixel(x, y, ((x + y) & 1) ? kWhite : kRed);
  }
  checker.setMemPixel(0, 0, kBlue);
  stretchBlt(checker, m, checker.tranToRect(0), VRect(8, y0 + 8, half - 16, h - 16));

  fillRect(m, VRect(half, y0, m.width - half, h), kGreen);
  VMemory src(m.width - half, h, 16);
  fillRect(src, VRect(0, 0, src.width, h / 2), kWhite);
  fillRect(src, VRect(0, h / 2, src.width, h - h / 2), kRed);
  const int strip = (m.width - half) / 4;
  const int rops[4] = {RopXor, RopNotXor, RopAnd, RopOr};
  for (int k = 0; k < 4; ++k) {
    bitBlt(src, m, VPoint(k * strip, 0), VPoint(half + k * strip, y0), strip, h, rops[k], nullptr);
  }
}

}  // namespace

void drawCard(VMemory& m) {
  if (m.data == nullptr || m.width < 32 || m.height < 32) return;
  const int band = m.height / 4;
  m.clrMemory();
  VMemory top(m.width, band, 16);
  bars(top);
  bitBlt(top, m, {0, 0}, {0, 0}, m.width, band, RopCopy, nullptr);
  transparentAndBlends(m, band, band);
  maskRamps(m, 2 * band, band);
  stretchAndRops(m, 3 * band, m.height - 3 * band);
  fillRect(m, VRect(0, 0, 16, 16), kRed);
  fillRect(m, VRect(m.width - 16, 0, 16, 16), kGreen);
}

bool drawOnBoard(Mount mount, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const int fd = board::open_device("/dev/fb0", O_RDWR);
  if (fd < 0) return fail("cannot open /dev/fb0");
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (board::device_ioctl(fd, "/dev/fb0", FBIOGET_VSCREENINFO, &var) != 0 ||
      board::device_ioctl(fd, "/dev/fb0", FBIOGET_FSCREENINFO, &fix) != 0) {
    ::close(fd);
    return fail("the frame-buffer requests failed");
  }
  const int w = static_cast<int>(var.xres), h = static_cast<int>(var.yres),
            bpp = static_cast<int>(var.bits_per_pixel);
  if (bpp != 16 || w < 32 || h < 32 || fix.line_length != static_cast<uint32_t>(w * 2) ||
      fix.smem_len < fix.line_length * static_cast<uint32_t>(h)) {
    ::close(fd);
    return fail("the card needs an unpadded 16-bit frame buffer of at least 32 x 32");
  }
  const size_t offset = fix.smem_start % 4096u;
  const size_t length = offset + fix.smem_len;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return fail("cannot map /dev/fb0");

  VMemory fb(w, h, static_cast<uint8_t*>(map) + offset, bpp);
  eeHwInfo.setModelCode(static_cast<uint8_t>(board::setting_int("model", 100)));
  const bool vertical = mount == Mount::Vertical;
  // The logical screen: portrait on a vertical mount.
  system_info.lcdWidth = vertical ? h : w;
  system_info.lcdHeight = vertical ? w : h;
  system_info.colorBits = bpp;
  system_info.frameBytes = w * h * bpp / 8;

  VMemory card(system_info.lcdWidth, system_info.lcdHeight, bpp);
  drawCard(card);
  if (mount == Mount::Vertical) {
    fb.copyBlockMemVerticalMode(card, card.tranToRect(0));
  } else if (mount == Mount::Flipped) {
    fb.copyBlockMemFlipMode(card, card.tranToRect(0));
  } else {
    bitBlt(card, fb, {0, 0}, {0, 0}, w, h, RopCopy, nullptr);
  }
  ::msync(map, length, MS_SYNC);
  ::munmap(map, length);
  return true;
}

}  // namespace testcard
