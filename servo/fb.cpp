/*
 * Maps the framebuffer into memory and draws on it with the CPU. fb_open fills an FbHandle with
 * the mapping and geometry that the drawing calls rely on. Lines, rectangles and text all end in
 * draw_dot, the one place that clips, flips and packs a pixel for the depth, so shapes may reach
 * past the screen edge; clr_screen writes the memory directly. The descriptor and the mapping have
 * separate lifetimes: fb_close ends the first, fb_release both.
 */
#include "servo/fb.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/board.h"
#include "servo/servo_state.h"

namespace servo {
namespace {

constexpr uint32_t kPageMask = 4095;

// Clearing the pointer and length makes a second call harmless and lets h.mapped() tell that
// drawing is over.
void unmap(FbHandle& h) {
  if (h.map != nullptr) ::munmap(h.map, h.map_length);
  h.map = nullptr;
  h.map_length = 0;
}

int put_palette(int fd, int levels) {
  const auto n = static_cast<size_t>(levels);
  std::vector<uint16_t> r(n), g(n), b(n);
  for (int i = 0; i < levels; ++i) {
    auto e = grayscale_palette_entry(levels, i);
    r[size_t(i)] = e[0];
    g[size_t(i)] = e[1];
    b[size_t(i)] = e[2];
  }
  // The cmap only points at the three vectors, so they must live until the ioctl returns.
  fb_cmap cmap{};
  cmap.start = 0;
  cmap.len = uint32_t(levels);
  cmap.red = r.data();
  cmap.green = g.data();
  cmap.blue = b.data();
  cmap.transp = nullptr;
  if (board::device_ioctl(fd, "/dev/fb0", FBIOPUTCMAP, &cmap) != 0) {
    console("PUT cmap error\n");
    return 0;
  }
  return 1;
}

}  // namespace

bool IsHwFlip(int model, int board_version) { return (model == 110 || model == 111) && board_version == 121; }

int fb_open(FbHandle& h) {
  // Reopening a handle first gives up its old descriptor and mapping. After a failure it is closed
  // and unmapped, and the drawing calls do nothing.
  fb_close(h);
  unmap(h);
  const int fd = board::open_device(h.dev, O_RDWR);
  if (fd < 0) {
    console("Error opening %s: %s. Check kernel config\n", h.dev, std::strerror(errno));
    return 0;
  }
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (board::device_ioctl(fd, h.dev, FBIOGET_VSCREENINFO, &var) != 0) {
    console_error("ioctl FBIOGET_VSCREENINFO");
    board::close_device(fd);
    return 0;
  }
  if (board::device_ioctl(fd, h.dev, FBIOGET_FSCREENINFO, &fix) != 0) {
    console_error("ioctl FBIOGET_FSCREENINFO");
    board::close_device(fd);
    return 0;
  }
  // Video memory need not start on a page boundary, but a mapping does. A start of 0x12340200
  // gives offset 0x200: the mapping grows by that much and pixel addresses begin there.
  const uint32_t offset = uint32_t(fix.smem_start) & kPageMask;
  const size_t length = size_t(fix.smem_len) + offset;
  void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    console("mmap error! mem:%d offset:%d\n", int(fix.smem_len), int(offset));
    board::close_device(fd);
    return 0;
  }
  // The handle is filled only once every step has worked, so it never holds half of a new screen.
  h.fd = fd;
  h.offset = offset;
  h.map = static_cast<uint8_t*>(m);
  h.map_length = length;
  h.smem_start = uint32_t(fix.smem_start);
  h.smem_len = fix.smem_len;
  h.line_length = fix.line_length;
  h.width = var.xres;
  h.height = var.yres;
  h.bits_per_pixel = var.bits_per_pixel;
  return 1;
}

// Leaves the mapping alone, since it stays valid without the descriptor and drawing can go on.
void fb_close(FbHandle& h) {
  if (h.fd >= 0) board::close_device(h.fd);
  h.fd = -1;
}

void fb_release(FbHandle& h) {
  fb_close(h);
  unmap(h);
}

std::array<uint16_t, 3> grayscale_palette_entry(int levels, int i) {
  // The index is repeated across 16 bits, then split into fields of 5, 6 and 5 bits, each shifted
  // down to bit 0. Entry 15 of 16 becomes 0xFFFF and gives 31, 63, 31.
  const uint32_t v = uint32_t(i) * (levels == 16 ? 0x1111u : 0x0101u);
  return {uint16_t((v & 0xF800u) >> 11), uint16_t((v & 0x07E0u) >> 5), uint16_t(v & 0x1Fu)};
}

int init_4bpp_grayscale_palette(int fd) { return put_palette(fd, 16); }
int init_8bpp_grayscale_palette(int fd) { return put_palette(fd, 256); }

void draw_dot(FbHandle& h, int x, int y, uint16_t colour) {
  // Tests the sign before the casts, as a negative coordinate would turn into a huge unsigned one.
  if (!h.mapped() || x < 0 || y < 0 || uint32_t(x) >= h.width || uint32_t(y) >= h.height) return;
  // Turns the picture by 180 degrees. On a width of 320, x 0 becomes 319, so a clipped coordinate
  // stays in range.
  if (h.flip) {
    x = int(h.width) - 1 - x;
    y = int(h.height) - 1 - y;
  }
  const size_t row = size_t(h.offset) + size_t(y) * h.line_length;
  switch (h.bits_per_pixel) {
    // Two pixels share a byte, the even x in the low nibble, so the neighbour's half must be kept.
    // x 5 is the high nibble of byte 2 in its row.
    case 4: {
      const size_t at = row + size_t(x) / 2;
      if (at >= h.map_length) return;
      const uint8_t nibble = uint8_t(colour & 0x0F);
      h.map[at] =
          (x & 1) ? uint8_t((h.map[at] & 0x0F) | (nibble << 4)) : uint8_t((h.map[at] & 0xF0) | nibble);
      break;
    }
    case 8: {
      const size_t at = row + size_t(x);
      if (at >= h.map_length) return;
      h.map[at] = uint8_t(colour);
      break;
    }
    // Stored low byte first; the bound covers the second byte as well.
    case 16: {
      const size_t at = row + 2 * size_t(x);
      if (at + 1 >= h.map_length) return;
      h.map[at] = uint8_t(colour);
      h.map[at + 1] = uint8_t(colour >> 8);
      break;
    }
    default:
      break;
  }
}

void drawPoint(FbHandle& h, int x, int y, uint16_t colour) { draw_dot(h, x, y, colour); }

// Both ends are drawn, in either order; equal ends give one dot.
void drawHorizontalLine(FbHandle& h, int x1, int x2, int y, uint16_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  for (int x = x1; x <= x2; ++x) draw_dot(h, x, y, colour);
}

void drawVerticalLine(FbHandle& h, int x, int y1, int y2, uint16_t colour) {
  if (y1 > y2) std::swap(y1, y2);
  for (int y = y1; y <= y2; ++y) draw_dot(h, x, y, colour);
}

// Bresenham's line: one step per dot along the longer axis, with err deciding when the shorter one
// moves. From 0,0 to 5,2 err starts at 2 * 2 - 5 = -1 and y runs 0, 0, 1, 1, 2, 2. Doubled terms
// keep it in integers.
void drawMongLine(FbHandle& h, int x1, int y1, int x2, int y2, uint16_t colour) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  int x = x1, y = y1;
  if (dx >= dy) {
    int err = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i) {
      draw_dot(h, x, y, colour);
      if (err > 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      draw_dot(h, x, y, colour);
      if (err > 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

void drawLine(FbHandle& h, int x1, int y1, int x2, int y2, uint16_t colour) {
  if (y1 == y2)
    drawHorizontalLine(h, x1, x2, y1, colour);
  else if (x1 == x2)
    drawVerticalLine(h, x1, y1, y2, colour);
  else
    drawMongLine(h, x1, y1, x2, y2, colour);
}

void moveTo(FbHandle& h, int x, int y) {
  h.cur_x = x;
  h.cur_y = y;
}

void lineTo(FbHandle& h, int x, int y, uint16_t colour) {
  drawLine(h, h.cur_x, h.cur_y, x, y, colour);
  moveTo(h, x, y);
}

// Draws n dots from x to x + n - 1, unlike the line calls, which include their end; n of 0 or less
// draws nothing.
void fillinLine(FbHandle& h, int x, int y, int n, uint16_t colour) {
  for (int i = 0; i < n; ++i) draw_dot(h, x + i, y, colour);
}

void fillRect(FbHandle& h, int x, int y, int w, int hgt, uint16_t colour) {
  for (int i = 0; i < hgt; ++i) fillinLine(h, x, y + i, w, colour);
}

// The border includes x + w and y + hgt, so the outside is w + 1 by hgt + 1. With x 10 and w 5 it
// stands on columns 10 and 15, and the fill covers 11 to 14. The current position ends at x, y.
void drawRect(FbHandle& h, int x, int y, int w, int hgt, uint16_t border, uint16_t fill) {
  moveTo(h, x, y);
  lineTo(h, x + w, y, border);
  lineTo(h, x + w, y + hgt, border);
  lineTo(h, x, y + hgt, border);
  lineTo(h, x, y, border);
  fillRect(h, x + 1, y + 1, w - 1, hgt - 1, fill);
}

void draw_cross(FbHandle& h, int cx, int cy, int size, uint16_t colour) {
  drawHorizontalLine(h, cx - size, cx + size, cy, colour);
  drawVerticalLine(h, cx, cy - size, cy + size, colour);
}

void clr_screen(FbHandle& h, uint16_t colour) {
  // The offset test keeps the subtraction below from wrapping around.
  if (!h.mapped() || h.offset >= h.map_length) return;
  // Only the low byte of colour is used, repeated over the memory; at 16 bits per pixel 0x0000 and
  // 0xFFFF come out exactly.
  std::memset(h.map + h.offset, colour & 0xFF, std::min<size_t>(h.smem_len, h.map_length - h.offset));
}

void draw_defaut_asc(FbHandle& h, int x, int y, uint8_t ch, uint16_t fg, uint16_t bg) {
  const auto& glyph = fontdata_8x8[ch];
  for (int r = 0; r < 8; ++r) {
    const int py = y + r;
    if (py < 0 || uint32_t(py) >= h.height) continue;
    for (int c = 0; c < 8; ++c) {
      const int px = x + c;
      if (px < 0 || uint32_t(px) >= h.width) continue;
      // Column c shows bit 8-c: column 0 is background, bit 0 never shows.
      const bool set = c > 0 && ((glyph[size_t(r)] >> (8 - c)) & 1u);
      const uint16_t colour = set ? fg : bg;
      // A transparent colour leaves the dot as it was, so text can go over a picture without its
      // background box.
      if (colour != kTransparent) draw_dot(h, px, py, colour);
    }
  }
}

// The first character stands one cell to the right of x: with x 0 the cells begin at 8, 16, 24.
// There is no wrapping; dots past the edge are dropped.
void draw_str(FbHandle& h, int x, int y, std::string_view text, uint16_t fg, uint16_t bg) {
  for (size_t i = 0; i < text.size(); ++i)
    draw_defaut_asc(h, x + 8 * int(i + 1), y, uint8_t(text[i]), fg, bg);
}

}  // namespace servo
