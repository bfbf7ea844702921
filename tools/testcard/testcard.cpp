/*
 * Paints test pictures into pixel memories and puts a chosen one on the Linux frame buffer. The
 * raster card stacks four horizontal bands, built from plain fills and from temporary memories
 * that bitBlt and stretchBlt lay onto the target. The drawing card goes through one local VDraw,
 * whose pen, brush and dash position the helpers set just before they draw. drawOnBoard checks and
 * maps the device, fills in the global screen settings, renders the card off screen and copies it
 * over straight, turned or flipped.
 */
#include "tools/testcard/testcard.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <unistd.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/bitblt.h"
#include "platform/board.h"

namespace testcard {
namespace {

constexpr uint32_t kBars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0001};
constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF, kYellow = 0xFFE0;
constexpr uint32_t kDarkGrey = 0x2104;

// Clips r to the memory first, so callers may pass rectangles that stick out. The edges right and
// bottom are inclusive, hence the <= in the loop, and each row is written as one run of k.width()
// pixels.
void fillRect(VMemory& m, const VRect& r, uint32_t c) {
  const VRect k = r & m.tranToRect(0);
  for (int y = k.top; y <= k.bottom; ++y) m.setMemPixel(k.left, y, c, k.width());
}

// Vertical bars of the eight card colours over a w x h memory.
void bars(VMemory& m) {
  for (int i = 0; i < 8; ++i) {
    // Both edges come from the same formula, so neighbouring bars meet without a gap and the last
    // ends exactly at the width. At width 100 the edges are 0, 12, 25, 37 and so on, giving bars
    // of 12 or 13 pixels.
    const int x0 = i * m.width / 8, x1 = (i + 1) * m.width / 8;
    fillRect(m, VRect(x0, 0, x1 - x0, m.height), kBars[i]);
  }
}

// Band 2: yellow discs with a transparent surround laid over a blue-to-red ramp (code 1); beside it
// white strips blended over blue keeping 20 to 100 percent of the blue.
void transparentAndBlends(VMemory& m, int y0, int h) {
  const int half = m.width / 2;
  for (int x = 0; x < half; ++x) fillRect(m, VRect(x, y0, 1, h), CalScaleColor(kBlue, kRed, x, half - 1, 16));
  // The disc takes three quarters of the band height, but at most a third of the half width so
  // that three fit side by side. On 800 x 480 that is min(90, 133) = 90. On 32 x 32 it would be 5,
  // and the floor of 8 just fills the band.
  int d = h * 3 / 4 < half / 3 ? h * 3 / 4 : half / 3;
  if (d < 8) d = 8;
  VMemory disc(d, d, 16);
  const int r2 = (d / 2) * (d / 2);
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      // Offsets are doubled because the centre of an even-sized disc lies between two pixels: with
      // d = 8, x = 0 gives -7 and x = 7 gives 7. Dividing the sum of squares by 4 brings q back to
      // the scale of r2.
      const int dx = 2 * x - d + 1, dy = 2 * y - d + 1;
      const int q = (dx * dx + dy * dy) / 4;
      // Pixels outside the circle are not written and form the surround. With d = 90, r2 is 2025,
      // so the white rim starts at q = 1350, about 37 pixels from the centre.
      if (q <= r2) disc.setMemPixel(x, y, q >= r2 * 2 / 3 ? kWhite : kYellow);
    }
  }
  for (int k = 0; k < 3; ++k) {
    // Spreads the discs from the left edge to the middle of the card: with half = 400 and d = 90
    // they start at 0, 155 and 310, the last ending at 400.
    const int x = k * (half - d) / 2;
    bitBlt(disc, m, {0, 0}, VPoint(x, y0 + (h - d) / 2), d, d, RopTransparent, nullptr);
  }

  fillRect(m, VRect(half, y0, m.width - half, h), kBlue);
  VMemory white(m.width - half, h, 16);
  fillRect(white, white.tranToRect(0), kWhite);
  // Integer division can leave a few columns at the right uncovered by a strip; they stay plain
  // blue.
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
    // Dividing by half - 1 makes the last column reach exactly 255: with half = 400, x = 200 gives
    // 127 and x = 399 gives 255. A single column would divide by zero, so it gets full coverage
    // instead.
    const int a = half > 1 ? x * 255 / (half - 1) : 255;
    for (int y = 0; y < h; ++y) ramp.setMemPixel(x, y, static_cast<uint32_t>(a));
  }
  fillRect(m, VRect(0, y0, half, h), kDarkGrey);
  // This copy takes its colour from the pen of the global drawObj, so the pen is saved and put
  // back for whoever draws with it next.
  const VPen saved = drawObj.pen;
  drawObj.pen.colour = kYellow;
  bitBlt(ramp, m, {0, 0}, VPoint(0, y0), half, h, RopMaskPen, &ramp);
  drawObj.pen = saved;

  fillRect(m, VRect(half, y0, m.width - half, h), 0x0000);
  // Only half columns wide, like the ramp that masks it. On an odd card width the right side is
  // one column wider, and that column stays black.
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
  // Replaces one red cell, so the stretched result shows which corner of the source ended up
  // where.
  checker.setMemPixel(0, 0, kBlue);
  stretchBlt(checker, m, checker.tranToRect(0), VRect(8, y0 + 8, half - 16, h - 16));

  fillRect(m, VRect(half, y0, m.width - half, h), kGreen);
  VMemory src(m.width - half, h, 16);
  // The lower part takes h - h / 2 rows, so an odd height leaves no row unfilled. Over green, XOR
  // turns the white part into 0xF81F and the red part into 0xFFE0, while AND leaves 0x07E0 and 0.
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
  // Too small a memory is left untouched. The limit of 32 also lets the two 16-pixel markers fit
  // side by side.
  if (m.data == nullptr || m.width < 32 || m.height < 32) return;
  const int band = m.height / 4;
  m.clrMemory();
  VMemory top(m.width, band, 16);
  bars(top);
  bitBlt(top, m, {0, 0}, {0, 0}, m.width, band, RopCopy, nullptr);
  transparentAndBlends(m, band, band);
  maskRamps(m, 2 * band, band);
  // The last band takes the rows lost in the division by 4: at height 482 the bands are 120, 120,
  // 120 and 122.
  stretchAndRops(m, 3 * band, m.height - 3 * band);
  // The markers come last because the colour bars cover the same corners.
  fillRect(m, VRect(0, 0, 16, 16), kRed);
  fillRect(m, VRect(m.width - 16, 0, 16, 16), kGreen);
}

// ---- the drawing card -----------------------------------------------------------------------------

namespace {

// Indexed directly by pen style; styles start at 1, so entry 0 is only a filler.
constexpr uint32_t kStyleInk[6] = {0, 0xFFFF, 0xFFE0, 0x07FF, 0xF81F, 0x07E0};

// Lines of pen styles 1-5 (rows) at widths 1-8 (columns), each cell a star of the eight compass
// directions drawn outwards from its centre, every ray starting its dashes afresh.
void lineStars(VDraw& d, int x0, int y0) {
  static constexpr int kDir[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int style = 1; style <= 5; ++style) {
    for (int width = 1; width <= 8; ++width) {
      const int cx = x0 + (width - 1) * kLineCell + kLineCell / 2;
      const int cy = y0 + (style - 1) * kLineCell + kLineCell / 2;
      d.pen = VPen(style, width, kStyleInk[style]);
      // With a 44-pixel cell the rays are 16 long, which leaves 6 pixels to the cell edge for the
      // thickness of wide pens.
      const int len = kLineCell / 2 - 6;
      for (const auto& dir : kDir) {
        d.dashPos = 1;
        d.drawLine(cx, cy, cx + dir[0] * len, cy + dir[1] * len);
      }
    }
  }
}

// Zigzag polylines of the four dash styles, thin and three wide: the dashes run on across every
// vertex; one closed dashed outline beneath.
void dashedPolylines(VDraw& d, int x0, int y0, int w) {
  for (int k = 0; k < 8; ++k) {
    // Runs through styles 2 to 5 twice, first at width 1 (k = 0 to 3), then at width 3 (k = 4 to
    // 7).
    const int style = 2 + k % 4, width = k < 4 ? 1 : 3;
    const int y = y0 + 6 + k * 22;
    VPoint pts[9];
    for (int i = 0; i < 9; ++i) pts[i] = VPoint(x0 + i * (w - 8) / 8, y + ((i & 1) ? 14 : 0));
    d.pen = VPen(style, width, kStyleInk[style]);
    d.drawPolyline(pts, 9, false);
  }
  const VPoint box[4] = {{x0, y0 + 186}, {x0 + w - 8, y0 + 186}, {x0 + w - 8, y0 + 196}, {x0, y0 + 196}};
  d.pen = VPen(4, 1, kWhite);
  d.drawPolyline(box, 4, true);
}

// The 26 pattern cells (styles 2-27) in white on blue, 13 to a row.
void patternSwatches(VDraw& d, int x0, int y0) {
  for (int s = 2; s <= 27; ++s) {
    const int i = s - 2;
    const int x = x0 + (i % 13) * (kSwatch + 2), y = y0 + (i / 13) * (kSwatch + 2);
    d.brush = VBrush(static_cast<BrushStyle>(s), kWhite, kBlue);
    for (int r = 0; r < kSwatch; ++r) d.fillinLine(x, y + r, kSwatch, VRect::Zero(), 1);
  }
}

// A pentagram (its centre left empty by the even-odd rule) and a bow tie, filled and outlined.
void starAndBowTie(VDraw& d, int x0, int y0) {
  // The points are listed in crossing order, not round the outline, which makes the edges
  // intersect. The tie's edges likewise cross at (x0 + 140, y0 + 31).
  const VPoint star[5] = {
      {x0 + 40, y0}, {x0 + 64, y0 + 62}, {x0 + 2, y0 + 22}, {x0 + 78, y0 + 22}, {x0 + 16, y0 + 62}};
  const VPoint tie[4] = {{x0 + 100, y0}, {x0 + 180, y0 + 62}, {x0 + 180, y0}, {x0 + 100, y0 + 62}};
  {
    VPolygon poly;
    poly.setPointArr(star, 5);
    d.brush = VBrush(1, kYellow, 0);
    d.fillPolygon(poly, VRect::Zero(), 1);
  }
  {
    VPolygon poly;
    poly.setPointArr(tie, 4);
    d.brush = VBrush(276, kRed, kBlue);
    // The gradient brush gets the polygon's bounds here, where the solid star passes an empty
    // rectangle.
    d.fillPolygon(poly, CheckPolyPts(tie, 4), 1);
  }
  d.pen = VPen(1, 1, kWhite);
  d.drawPolyline(star, 5, true);
  d.drawPolyline(tie, 4, true);
}

// The 22 gradients (styles 256-277) from yellow to blue, 11 to a row; the radial ones elliptical.
void gradients(VDraw& d, int x0, int y0) {
  for (int s = 256; s <= 277; ++s) {
    const int i = s - 256;
    const VRect cell(x0 + (i % 11) * (kGradientW + 2), y0 + (i / 11) * (kGradientH + 2), kGradientW,
                     kGradientH);
    d.brush = VBrush(static_cast<BrushStyle>(s), kYellow, kBlue);
    // Each row is passed the whole cell, so the gradient spans the cell and not the single line.
    for (int y = cell.top; y <= cell.bottom; ++y) d.fillinLine(cell.left, y, kGradientW, cell, 0);
  }
}

}  // namespace

void drawVectorCard(VMemory& m) {
  if (m.data == nullptr) return;
  fillRect(m, m.tranToRect(0), kDarkGrey);
  VDraw d;
  d.curMem = &m;
  lineStars(d, kLineStarsX, kLineStarsY);
  dashedPolylines(d, kPolylinesX, kLineStarsY, m.width - kPolylinesX);
  patternSwatches(d, kSwatchesX, kSwatchesY);
  starAndBowTie(d, kShapesX, kSwatchesY);
  gradients(d, kGradientsX, kGradientsY);
}

bool drawOnBoard(Mount mount, std::string* error, Card which) {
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
  // Only the shapes card is accepted at 8 bits a pixel.
  const bool depthOk = bpp == 16 || (bpp == 8 && which == Card::Shapes);
  // VMemory is given no line stride, so rows must follow each other directly: 800 pixels at 16
  // bits need a line_length of exactly 1600.
  if (!depthOk || w < 32 || h < 32 || fix.line_length != static_cast<uint32_t>(w * bpp / 8) ||
      fix.smem_len < fix.line_length * static_cast<uint32_t>(h)) {
    ::close(fd);
    return fail(which == Card::Shapes
                    ? "the card needs an unpadded 16- or 8-bit frame buffer of at least 32 x 32"
                    : "the card needs an unpadded 16-bit frame buffer of at least 32 x 32");
  }
  // A mapping starts on a page boundary, but the frame memory may begin inside a page. The offset
  // is added to the length here and to the pointer below; a start ending in 0x400 gives 1024.
  const size_t offset = fix.smem_start % 4096u;
  const size_t length = offset + fix.smem_len;
  // The mapping outlives the descriptor, so fd can be closed straight afterwards. From here on,
  // each return after a successful mapping has to unmap it.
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
  // The same for either mount, since swapping the sides keeps the product: 800 x 480 at 16 bits
  // gives 768000.
  system_info.frameBytes = w * h * bpp / 8;

  VDraw::initPenTemplate();
  // Drawn off screen at the logical size, so a card that fails leaves the frame buffer as it was.
  VMemory card(system_info.lcdWidth, system_info.lcdHeight, bpp);
  if (which == Card::Drawing) {
    drawVectorCard(card);
  } else if (which == Card::Shapes) {
    drawShapesCard(card);
  } else if (which == Card::Text || which == Card::Ttf || which == Card::Windows || which == Card::Trees ||
             which == Card::Vector || which == Card::Bars || which == Card::Early) {
    const bool drawn = which == Card::Text      ? drawTextCard(card, error)
                       : which == Card::Ttf     ? drawTtfCard(card, error)
                       : which == Card::Windows ? drawWindowsCard(card, error)
                       : which == Card::Trees   ? drawTreesCard(card, error)
                       : which == Card::Bars    ? drawBarsCard(card, error)
                       : which == Card::Early   ? drawEarlyCard(card, error)
                                                : drawVectmapCard(card, error);
    // The card function was handed error itself, so its reason is passed on unchanged.
    if (!drawn) {
      ::munmap(map, length);
      return false;
    }
  } else {
    // Card::Raster is the one value left for this branch.
    drawCard(card);
  }
  if (mount == Mount::Vertical) {
    fb.copyBlockMemVerticalMode(card, card.tranToRect(0));
  } else if (mount == Mount::Flipped) {
    fb.copyBlockMemFlipMode(card, card.tranToRect(0));
  } else {
    // The card measures w x h on this path, as only a vertical mount swaps the sides.
    bitBlt(card, fb, {0, 0}, {0, 0}, w, h, RopCopy, nullptr);
  }
  ::msync(map, length, MS_SYNC);
  ::munmap(map, length);
  return true;
}

}  // namespace testcard
