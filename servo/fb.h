// The launcher's frame-buffer drawing: while gui does not own the display, the launcher paints its
// mode screens, progress bar, load result and calibration targets straight into /dev/fb0 with one
// 8x8 bitmap font and a handful of primitives. Colours are raw pixel values of the panel's depth:
// 0 black and 0xFFFF white on every depth (grey panels take the low byte, or its low nibble on 4-bit
// panels, as the grey level).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace servo {

struct FbHandle {
  int fd = -1;
  uint32_t offset = 0;     // where the pixels begin in the mapping (low 12 bits of smem_start)
  uint8_t* map = nullptr;  // null while not mapped
  size_t map_length = 0;
  uint32_t smem_start = 0;
  uint32_t smem_len = 0;
  uint32_t line_length = 0;  // bytes per row
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_pixel = 0;
  const char* dev = "/dev/fb0";
  // Panels mounted upside down (IsHwFlip): pixel (x, y) is written at (width-1-x, height-1-y).
  bool flip = false;
  // moveTo / lineTo.
  int cur_x = 0;
  int cur_y = 0;

  bool mapped() const { return map != nullptr; }
};

inline constexpr uint16_t kBlack = 0x0000;
inline constexpr uint16_t kWhite = 0xFFFF;
// In text drawing this colour is not drawn: the pixel keeps its value.
inline constexpr uint16_t kTransparent = 1;

// Panels of model 110 or 111 with board version 121 are mounted upside down.
bool IsHwFlip(int model, int board_version);

// Opens the device read-write, reads the screen information and maps memory length + offset bytes.
// A mapping left from an earlier open is unmapped first, so reopening never adds a mapping.
// 1, or 0 with "Error opening %s: %m. Check kernel config\n", "ioctl FBIOGET_VSCREENINFO",
// "ioctl FBIOGET_FSCREENINFO" or "mmap error! mem:%d offset:%d\n".
int fb_open(FbHandle& h);
// Closes the descriptor; the mapping stays, so the launcher may go on drawing.
void fb_close(FbHandle& h);
// Closes and unmaps (at the launcher's end and in tests).
void fb_release(FbHandle& h);

// The grey palettes of 4- and 8-bit panels ("PUT cmap error" when the request fails): 1 or 0.
int init_4bpp_grayscale_palette(int fd);
int init_8bpp_grayscale_palette(int fd);
// Entry i of the 16- or 256-level palette: {red, green, blue}.
std::array<uint16_t, 3> grayscale_palette_entry(int levels, int i);

// One pixel: 4 bits per pixel the nibble of byte x/2 (even x low, odd x high), 8 bits one byte,
// 16 bits two bytes little-endian; other depths and points outside the screen draw nothing.
void draw_dot(FbHandle& h, int x, int y, uint16_t colour);
void drawPoint(FbHandle& h, int x, int y, uint16_t colour);
// Lines include both end points; slanted ones step along the longer axis (Bresenham).
void drawHorizontalLine(FbHandle& h, int x1, int x2, int y, uint16_t colour);
void drawVerticalLine(FbHandle& h, int x, int y1, int y2, uint16_t colour);
void drawMongLine(FbHandle& h, int x1, int y1, int x2, int y2, uint16_t colour);
void drawLine(FbHandle& h, int x1, int y1, int x2, int y2, uint16_t colour);
void moveTo(FbHandle& h, int x, int y);
void lineTo(FbHandle& h, int x, int y, uint16_t colour);
// n points to the right of (x, y); h rows of w points from (x, y).
void fillinLine(FbHandle& h, int x, int y, int n, uint16_t colour);
void fillRect(FbHandle& h, int x, int y, int w, int hgt, uint16_t colour);
// Border from (x, y) to (x+w, y+h), then fillRect(x+1, y+1, w-1, h-1, fill).
void drawRect(FbHandle& h, int x, int y, int w, int hgt, uint16_t border, uint16_t fill);
// A horizontal and a vertical line of 2*size+1 points through the centre.
void draw_cross(FbHandle& h, int cx, int cy, int size, uint16_t colour);
// Every byte of the screen memory takes the low byte of the colour.
void clr_screen(FbHandle& h, uint16_t colour);

// The 8x8 font: 256 glyphs of one byte per row; column c of a row takes bit 8-c, so column 0 is
// always background. Codes 32-126 have glyphs, the others are blank.
extern const std::array<std::array<uint8_t, 8>, 256> fontdata_8x8;
// One character at (x, y); pixels at or beyond the screen's width or height are skipped, and
// kTransparent is not drawn.
void draw_defaut_asc(FbHandle& h, int x, int y, uint8_t ch, uint16_t fg, uint16_t bg);
// Character i at x + 8*(i+1): the first stands 8 pixels right of x.
void draw_str(FbHandle& h, int x, int y, std::string_view text, uint16_t fg, uint16_t bg);

}  // namespace servo
