// The launcher's frame-buffer drawing: pixels at every depth, the font's conventions, the flipped
// panel, the progress bar with numbers from the PC, and the mode screens (dumped to PNG files).
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/board.h"
#include "servo/fb.h"
#include "servo/screens.h"
#include "tests/servo_program/program_fixture.h"
#include "tools/board/board_tool.h"

namespace servo_program_test {
namespace {

using namespace servo;

// The tests draw with the launcher's own functions and read the result back from the mapped frame
// buffer, either byte by byte or as 16-bit pixels. Most clear the screen to a known colour first,
// so whatever differs from it was drawn by the call under test. The bounding box of those pixels
// then shows where a shape or text ended up. The bar and the mode screens take their position from
// the state, so its geometry has to be set before they are drawn.
class Fb : public ProgramBoard {
 protected:
  // A small frame of another depth than the board's.
  void reopenAs(const std::string& geometry) {
    // The old mapping goes first, then the settings change, and only then is the device opened, so
    // that the new mapping has the new size.
    fb_release(st_.fb);
    write("board.conf", "model=100\nfb=" + geometry + "\n");
    board::reload_settings();
    ASSERT_EQ(fb_open(st_.fb), 1);
  }
  // Computed on each call because reopening replaces the mapping; a pointer kept across it would
  // be stale.
  const uint8_t* frame() const { return st_.fb.map + st_.fb.offset; }
  // The rectangle of pixels (16 bpp) that differ from `background`.
  struct Box {
    // The start values are an empty box that any pixel narrows, so x1 still at -1 means nothing
    // was drawn. Both ends are inclusive.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  };
  Box inked(uint16_t background) const {
    Box b;
    for (int y = 0; y < int(st_.fb.height); ++y)
      for (int x = 0; x < int(st_.fb.width); ++x)
        if (pixel16(x, y) != background) {
          b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        }
    return b;
  }
};

TEST_F(Fb, DotsAtEachDepthWithTheNibbleOrder) {
  struct Case {
    const char* geometry;
    int x, y;
    uint16_t colour;
    // Counted from the start of the frame: a row of 8x2x16 is 16 bytes, so (3, 1) lies at 16 + 3 *
    // 2 = 22, low byte first.
    size_t byte;
    std::vector<uint8_t> want;  // bytes from `byte` on, after a fill with 0xAA
  } cases[] = {
      {"8x2x4", 0, 0, 0xF3, 0, {0xA3}},    // even x: low nibble, high one kept
      {"8x2x4", 1, 0, 0x0C, 0, {0xCA}},    // odd x: high nibble
      {"8x2x4", 5, 1, 0xFFFF, 6, {0xFA}},  // row 1 starts at byte 4
      {"8x2x8", 3, 1, 0x1234, 11, {0x34}}, {"8x2x16", 3, 1, 0x1234, 22, {0x34, 0x12}},
  };
  for (const auto& c : cases) {
    reopenAs(c.geometry);
    clr_screen(st_.fb, 0xAA);
    draw_dot(st_.fb, c.x, c.y, c.colour);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(frame()[c.byte + i], c.want[i]) << c.geometry;
    // The loop above checks the expected bytes; this count catches a stray write anywhere else in
    // the frame.
    size_t changed = 0;
    for (size_t i = 0; i < st_.fb.smem_len; ++i) changed += frame()[i] != 0xAA;
    EXPECT_LE(changed, c.want.size()) << c.geometry << ": one pixel only";
  }
  // Outside the screen, and at a depth without a rule, nothing is written.
  reopenAs("8x2x16");
  clr_screen(st_.fb, 0xAA);
  draw_dot(st_.fb, 8, 0, 0);
  draw_dot(st_.fb, 0, 2, 0);
  draw_dot(st_.fb, -1, 0, 0);
  reopenAs("8x2x32");
  clr_screen(st_.fb, 0xAA);
  draw_dot(st_.fb, 0, 0, 0);
  for (size_t i = 0; i < st_.fb.smem_len; ++i) ASSERT_EQ(frame()[i], 0xAA) << i;
}

TEST_F(Fb, TextStartsAtColumnEightAndColourOneIsTransparent) {
  // The fill differs from both text colours, so an untouched pixel can be told from a painted
  // background.
  clr_screen(st_.fb, 0x34);  // 0x3434 everywhere
  draw_str(st_.fb, 0, 0, "H", kBlack, kWhite);
  const std::string h_top = "#...#";  // the glyph's first row, in screen columns 9-13
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel16(x, 0), 0x3434) << "x " << x;
  EXPECT_EQ(pixel16(8, 0), kWhite) << "column 0 of the cell is background";
  for (int c = 0; c < 5; ++c) EXPECT_EQ(pixel16(9 + c, 0), h_top[c] == '#' ? kBlack : kWhite) << c;
  EXPECT_EQ(pixel16(16, 0), 0x3434) << "one cell only";

  clr_screen(st_.fb, 0x34);
  draw_str(st_.fb, 0, 0, "H", kBlack, kTransparent);
  EXPECT_EQ(pixel16(8, 0), 0x3434);
  EXPECT_EQ(pixel16(9, 0), kBlack);
  EXPECT_EQ(pixel16(10, 0), 0x3434);
  clr_screen(st_.fb, 0x34);
  draw_str(st_.fb, 0, 0, "H", kTransparent, kWhite);
  EXPECT_EQ(pixel16(9, 0), 0x3434);
  EXPECT_EQ(pixel16(10, 0), kWhite);

  // Text running off the screen is cut, not wrapped or written past the frame.
  clr_screen(st_.fb, kWhite);
  // Text starts 8 columns right of the given x, so only 4 columns and 3 rows of the first cell are
  // on the screen and the second cell is wholly outside. With both colours black the entire
  // visible part is inked, which makes the box exact: on 800 columns it begins at 796.
  draw_str(st_.fb, int(st_.fb.width) - 12, int(st_.fb.height) - 3, "WW", kBlack, kBlack);
  const Box b = inked(kWhite);
  EXPECT_EQ(b.x1, int(st_.fb.width) - 1);
  EXPECT_EQ(b.y1, int(st_.fb.height) - 1);
  EXPECT_EQ(b.x0, int(st_.fb.width) - 4);
}

TEST_F(Fb, FontHasOurGlyphsForPrintableCodesOnly) {
  for (int code = 0; code < 256; ++code) {
    bool ink = false;
    for (uint8_t row : fontdata_8x8[size_t(code)]) {
      EXPECT_EQ(row & 1u, 0u) << "bit 0 never shows, code " << code;
      ink = ink || row != 0;
    }
    // Space (32) and 127 are blank like the control codes and the upper half, so ink is expected
    // from 33 to 126.
    EXPECT_EQ(ink, code > 32 && code < 127) << "code " << code;
  }
}

TEST_F(Fb, FlippedPanelReadsRightWhenTurned) {
  EXPECT_TRUE(IsHwFlip(110, 121));
  EXPECT_TRUE(IsHwFlip(111, 121));
  EXPECT_FALSE(IsHwFlip(110, 120));
  EXPECT_FALSE(IsHwFlip(112, 121));

  const int W = int(st_.fb.width), H = int(st_.fb.height);
  clr_screen(st_.fb, kWhite);
  draw_str(st_.fb, 30, 40, "Pq7", kBlack, kWhite);
  drawLine(st_.fb, 5, 7, 60, 22, kBlack);
  // The upright picture is kept as the reference, since the flipped one is drawn over it in the
  // same frame.
  std::vector<uint16_t> upright(size_t(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) upright[size_t(y * W + x)] = pixel16(x, y);

  st_.fb.flip = true;
  clr_screen(st_.fb, kWhite);
  draw_str(st_.fb, 30, 40, "Pq7", kBlack, kWhite);
  drawLine(st_.fb, 5, 7, 60, 22, kBlack);
  int differ = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differ += pixel16(W - 1 - x, H - 1 - y) != upright[size_t(y * W + x)];
  EXPECT_EQ(differ, 0);
  // The start of the line is looked up by itself, because two blank screens would also compare
  // equal. On 800x480, (5, 7) lands on (794, 472).
  EXPECT_EQ(pixel16(W - 1 - 5, H - 1 - 7), kBlack);
}

TEST_F(Fb, LinesIncludeBothEnds) {
  clr_screen(st_.fb, kWhite);
  drawLine(st_.fb, 10, 10, 20, 14, kBlack);  // slanted, x the longer axis
  EXPECT_EQ(pixel16(10, 10), kBlack);
  EXPECT_EQ(pixel16(20, 14), kBlack);
  int points = 0;
  // The window reaches one pixel past both ends, so a line that overshoots raises the count above
  // the 11 columns from 10 to 20.
  for (int x = 9; x <= 21; ++x)
    for (int y = 9; y <= 15; ++y) points += pixel16(x, y) == kBlack;
  EXPECT_EQ(points, 11) << "one point per column";
  clr_screen(st_.fb, kWhite);
  // The far corner is at x + width and y + height and belongs to the outline, so this rectangle
  // covers 11 by 6 pixels, with the fill from (101, 101) to (109, 104).
  drawRect(st_.fb, 100, 100, 10, 5, kBlack, 0x1111);
  EXPECT_EQ(pixel16(110, 105), kBlack);
  EXPECT_EQ(pixel16(101, 101), 0x1111);
  EXPECT_EQ(pixel16(109, 104), 0x1111);
  EXPECT_EQ(pixel16(111, 105), kWhite);
  clr_screen(st_.fb, kWhite);
  draw_cross(st_.fb, 50, 60, 10, kBlack);
  const Box b = inked(kWhite);
  EXPECT_EQ(b.x0, 40);
  EXPECT_EQ(b.x1, 60);
  EXPECT_EQ(b.y0, 50);
  EXPECT_EQ(b.y1, 70);
}

TEST_F(Fb, LoadBarAbove100FillsTheInsideWidth) {
  set_progress_bar_geometry(st_);
  EXPECT_EQ(st_.bar_left, 50);
  EXPECT_EQ(st_.bar_top, 240);
  EXPECT_EQ(st_.bar_width, 700);
  EXPECT_EQ(st_.bar_height, 60);
  clr_screen(st_.fb, kWhite);
  DrawLoadPrjBar(st_, 0);
  DrawLoadPrjBar(st_, 150);
  const int l = st_.bar_left, t = st_.bar_top, w = st_.bar_width, h = st_.bar_height;
  for (int y = t + 1; y < t + h; ++y) {
    // The inside is w - 2 = 698 columns wide, from 51 to 748. A value of 150 must stop there,
    // leaving 749 white before the border at 750.
    EXPECT_EQ(pixel16(l + w - 2, y), kBlack) << y;
    EXPECT_EQ(pixel16(l + w - 1, y), kWhite) << y;
  }
  const Box b = inked(kWhite);
  EXPECT_EQ(b.x0, l);
  EXPECT_EQ(b.x1, l + w);
  EXPECT_EQ(b.y0, t);
  EXPECT_EQ(b.y1, t + h);
  // 50 percent: half the inside.
  clr_screen(st_.fb, kWhite);
  DrawLoadPrjBar(st_, 0);
  DrawLoadPrjBar(st_, 50);
  // 698 * 50 / 100 = 349 columns, so the last black one is 50 + 349 = 399.
  EXPECT_EQ(pixel16(l + (w - 2) / 2, t + h / 2), kBlack);
  EXPECT_EQ(pixel16(l + (w - 2) / 2 + 1, t + h / 2), kWhite);
}

TEST_F(Fb, DownloadBarStaysInsideForAnyPacketNumbers) {
  set_progress_bar_geometry(st_);
  const int l = st_.bar_left, t = st_.bar_top, w = st_.bar_width, h = st_.bar_height;
  struct Case {
    int p, n;
    bool full;
  } cases[] = {{0, 2, true}, {1, 1, true}, {3, 0, true}, {-4, -1, true}, {500, 10, true}, {4, 10, false}};
  for (const auto& c : cases) {
    clr_screen(st_.fb, kWhite);
    download_bar_start(st_);
    download_bar_packet(st_, c.p, c.n);
    const Box b = inked(kWhite);
    EXPECT_GE(b.x0, l);
    EXPECT_LE(b.x1, l + w) << c.p << "/" << c.n;
    EXPECT_GE(b.y0, t);
    EXPECT_LE(b.y1, t + h);
    // A full download bar reaches column l + w - 1, one further than the load bar, so this single
    // pixel tells full from partial.
    EXPECT_EQ(pixel16(l + w - 1, t + h / 2) == kBlack, c.full) << c.p << "/" << c.n;
  }
  // Packets fill forward only; the write phase fills by blocks.
  clr_screen(st_.fb, kWhite);
  download_bar_start(st_);
  download_bar_packet(st_, 4, 10);
  // The divisor is the packet count less two: 4 * 698 / 8 = 349, plus the left edge 50, gives 399.
  // The white check two columns on leaves room for one column of rounding.
  const int at = 4 * (w - 2) / 8 + l;
  EXPECT_EQ(pixel16(at, t + h / 2), kBlack);
  EXPECT_EQ(pixel16(at + 2, t + h / 2), kWhite);
  download_bar_packet(st_, 2, 10);
  EXPECT_EQ(pixel16(at + 2, t + h / 2), kWhite);
  // A second number of 0 must not be divided by; the bar ends full instead.
  download_bar_block(st_, 3, 0);
  EXPECT_EQ(pixel16(l + w - 1, t + h / 2), kBlack);
  // While gui owns the screen the bar is not drawn.
  clr_screen(st_.fb, kWhite);
  st_.gui_running = 1;
  download_bar_start(st_);
  download_bar_packet(st_, 9, 10);
  EXPECT_EQ(inked(kWhite).x1, -1);
}

TEST_F(Fb, ReopeningKeepsOneMapping) {
  auto mappings = [] {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    // The kernel lists one line per mapping, so a reopening that forgot to unmap would raise the
    // count.
    for (std::string line; std::getline(maps, line);) n += line.find("/dev/fb0") != std::string::npos;
    return n;
  };
  for (int i = 0; i < 6; ++i) ASSERT_EQ(fb_open(st_.fb), 1);
  EXPECT_EQ(mappings(), 1);
  fb_close(st_.fb);
  EXPECT_TRUE(st_.fb.mapped()) << "closing keeps the mapping for drawing";
  EXPECT_EQ(st_.fb.fd, -1);
  fb_release(st_.fb);
  EXPECT_EQ(mappings(), 0);
}

TEST_F(Fb, GreyPalettes) {
  // The top level is full scale in 5, 6 and 5 bits: 31, 63 and 31.
  EXPECT_EQ(grayscale_palette_entry(16, 15), (std::array<uint16_t, 3>{0x1F, 0x3F, 0x1F}));
  EXPECT_EQ(grayscale_palette_entry(16, 1), (std::array<uint16_t, 3>{0x02, 0x08, 0x11}));
  EXPECT_EQ(grayscale_palette_entry(256, 0x80), (std::array<uint16_t, 3>{0x10, 0x04, 0x00}));
  // Without this, requests logged by earlier use of the device could satisfy the search.
  clearLog("ioctl.log");
  EXPECT_EQ(init_8bpp_grayscale_palette(st_.fb.fd), 1);
  EXPECT_NE(text("log/ioctl.log").find("/dev/fb0 0x4605"), std::string::npos) << "FBIOPUTCMAP";
}

// The screens a person sees, as PNG files in the build folder, and where their texts stand.
TEST_F(Fb, ModeScreensDumpedForAPerson) {
  set_progress_bar_geometry(st_);
  const std::string out = SCREEN_DUMP_DIR;
  std::filesystem::create_directories(out);
  struct Screen {
    const char* name;
    void (*draw)(servo::ServoState&);
    int text_rows;  // 1: the line at bar top - 20; 2: also at bar top - 40
  } screens[] = {
      {"download", enter_downloading_mode, 1},
      {"simulation", enter_simulation_mode, 1},
      {"version_too_low", enter_version_illegal_mode, 2},
      {"straight", enter_straight_mode, 1},
      {"load_ok", [](servo::ServoState& st) { CheckLoadResult(st, 0); }, 1},
      {"load_error",
       [](servo::ServoState& st) {
         CheckLoadResult(st, -3);
         DrawLoadPrjBar(st, 0);
         DrawLoadPrjBar(st, 40);
       },
       1},
  };
  for (const auto& s : screens) {
    // Nothing is cleared between screens, so each must wipe the one before: text left at bar top -
    // 40 by the two-line screen would fail the next one.
    console([&] { s.draw(st_); });
    const Box b = inked(kWhite);
    // The topmost ink is the first row of the upper text line: with the bar at 240 that is 220, or
    // 200 for two lines.
    EXPECT_EQ(b.y0, st_.bar_top - (s.text_rows == 2 ? 40 : 20)) << s.name;
    const std::string png = out + "/" + s.name + ".png";
    std::string error;
    ASSERT_TRUE(board_tool::dumpFrameBuffer(board_.root(), png, &error)) << error;
    EXPECT_GT(std::filesystem::file_size(png), 100u) << png;
  }
}

}  // namespace
}  // namespace servo_program_test
