#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/bitblt.h"
#include "tests/gui_browse/browse_reference.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/testcard/testcard.h"

namespace {

using test_support::BoardDir;

// Runs the test card on the board folder; its exit status, or -1 when it did not end within 20 s.
int runTestCard(const std::string& board, const std::vector<std::string>& args) {
  std::vector<std::string> argv{TESTCARD_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> av;
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  std::string root = "PANEL_ROOT=" + board;
  char* envp[] = {root.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, av[0], nullptr, nullptr, av.data(), envp) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(5000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Frame {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  int bpp = 16;
  uint32_t at(int x, int y) const {
    if (bpp == 8) return bytes.at(static_cast<size_t>(y) * w + x);
    const size_t i = (static_cast<size_t>(y) * w + x) * 2;
    return bytes.at(i) | (bytes.at(i + 1) << 8);
  }
};

Frame readFrame(const std::string& board, int w, int h, int bpp = 16) {
  std::ifstream in(board + "/dev/fb0", std::ios::binary);
  Frame f{w, h, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bpp};
  return f;
}

constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0;

// The card drawn by the program on a fresh w x h x 16 board of model 100 (800 x 480 by default),
// and its frame.
void cardOnBoard(const BoardDir& dir, const std::vector<std::string>& args, Frame* f, int w = 800,
                 int h = 480) {
  ASSERT_TRUE(board_tool::makeBoard(dir / "board", 100, w, h, 16));
  ASSERT_EQ(runTestCard(dir / "board", args), 0);
  *f = readFrame(dir / "board", w, h);
  ASSERT_GE(f->bytes.size(), static_cast<size_t>(w) * h * 2);
}

// The board's frame buffer dumped as a PNG file beside it, for a person to look at; kept in the
// test's build folder when `keep` is set.
void expectPng(const BoardDir& dir, const std::string& name, bool keep = false) {
  const std::string png = keep ? std::string(TESTCARD_ARTEFACT_DIR) + "/" + name : (dir / name);
  std::string error;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(dir / "board", png, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST(TestCard, DrawsTheCardOnAnUprightBoard) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {}, &f));
  EXPECT_EQ(f.at(0, 0), kRed);      // marker of the card's top-left corner
  EXPECT_EQ(f.at(799, 0), kGreen);  // and of its top-right corner
  // The colour bars across the top quarter.
  const uint32_t bars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0001};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.at(50 + 100 * i, 60), bars[i]) << "bar " << i;
  // Blend strips keep 20, 40, ... percent of blue under white: the red part falls strip by strip.
  uint32_t lastRed = 0xFF;
  for (int k = 0; k < 5; ++k) {
    const uint32_t red = (f.at(400 + 80 * k + 40, 130) >> 11) & 0x1F;
    EXPECT_LT(red, lastRed) << "strip " << k;
    lastRed = red;
  }
  EXPECT_EQ(f.at(400 + 80 * 4 + 40, 130), 0x001Fu);  // code 100: the blue unchanged
  // The mask ramp: clear at its left end, the pen colour at its right end.
  EXPECT_EQ(f.at(0, 300), 0x2104u);
  EXPECT_EQ(f.at(399, 300), 0xFFE0u);

  expectPng(dir, "card.png");
}

TEST(TestCard, DrawingCardShowsPensPatternsGradientsAndPolygons) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--draw"}, &f));
  constexpr uint32_t kWhite = 0xFFFF, kYellow = 0xFFE0, kBlue = 0x001F, kGrey = 0x2104;
  // The thin solid star: its centre and a point of its rightward ray.
  EXPECT_EQ(f.at(26, 26), kWhite);
  EXPECT_EQ(f.at(36, 26), kWhite);
  EXPECT_EQ(f.at(36, 27), kGrey);
  // Swatch of style 21 (row 1, column 6): rows 3 and 7 mod 8 in the back colour.
  EXPECT_EQ(f.at(190, 267), kBlue);
  EXPECT_EQ(f.at(190, 264), kWhite);
  // The first gradient starts in the fore colour at its top-left corner.
  EXPECT_EQ(f.at(4, 298), kYellow);
  // The pentagram is filled in its arms and empty in its centre (even-odd).
  EXPECT_EQ(f.at(460, 245), kYellow);
  EXPECT_EQ(f.at(460, 262), kGrey);

  expectPng(dir, "draw.png");
}

TEST(TestCard, TextCardShowsTheBitmapTexts) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--text"}, &f));
  constexpr uint32_t kYellow = 0xFFE0, kGrey = 0x2104, kWhite = 0xFFFF;
  // The frame of the centred field, and the first ink of "CENTRED" 53 pixels into it.
  EXPECT_EQ(f.at(4, 420), kYellow);
  EXPECT_EQ(f.at(6 + 52, 420 + 4), kGrey);
  int white = 0;
  for (int y = 420; y < 436; ++y) white += f.at(6 + 53, y) == kWhite;
  EXPECT_GT(white, 4);
  // The right column's 144-pixel 'Z' starts with a full top bar.
  EXPECT_EQ(f.at(560 + 48, 4 + 96 + 8 + 120 + 8 + 2 * 6), kYellow);

  expectPng(dir, "text.png");
}

TEST(TestCard, TreesCardShowsTheRowsWithTheirIcons) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--trees"}, &f));
  constexpr uint32_t kGrey = 0x2104, kWhite = 0xFFFF;
  EXPECT_EQ(f.at(0, 0), kRed);
  EXPECT_EQ(f.at(799, 0), kGreen);
  // Every row of the large tree: something drawn in its first icon square (indented one square per
  // level) and white text behind its last one.
  const int depth[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  const int icons[8] = {2, 2, 2, 2, 2, 2, 1, 1};
  const bool firstBlank[8] = {false, true, true, true, true, false, false, false};
  for (int row = 0; row < 8; ++row) {
    const int x0 = testcard::kTreeX + depth[row] * testcard::kTreeHeight;
    const int y0 = testcard::kTreeY + row * testcard::kTreePitch;
    int drawn = 0, white = 0;
    for (int y = y0; y < y0 + 32; ++y) {
      for (int x = x0; x < x0 + 32; ++x) drawn += f.at(x, y) != kGrey;
      for (int x = x0 + icons[row] * 32; x < x0 + icons[row] * 32 + 48; ++x) white += f.at(x, y) == kWhite;
    }
    EXPECT_EQ(drawn == 0, firstBlank[row]) << "row " << row;
    EXPECT_GT(white, 20) << "row " << row;
  }
  expectPng(dir, "trees.png");
}

TEST(TestCard, ShapesCardOnSixteenAndEightBitBoards) {
  // The card's inks: 565 colours at 16 bits, grey levels at 8.
  struct Case {
    int bpp;
    uint32_t ground, red, blue, sign;
  } cases[] = {{16, 0x2104, 0xF800, 0x001F, 0xF800}, {8, 32, 96, 64, 0xFF}};
  for (const Case& c : cases) {
    BoardDir dir;
    ASSERT_TRUE(board_tool::makeBoard(dir / "board", 100, 800, 480, c.bpp));
    ASSERT_EQ(runTestCard(dir / "board", {"--shapes"}), 0) << c.bpp;
    const Frame f = readFrame(dir / "board", 800, 480, c.bpp);
    ASSERT_GE(f.bytes.size(), 800u * 480 * c.bpp / 8);
    // The solid block at (10, 10, 70, 60) is red at its centre; the block drawn with a 2-pixel
    // white pen and a blue brush at (170, 10) is blue inside and white on its edge.
    EXPECT_EQ(f.at(45, 40), c.red) << c.bpp;
    EXPECT_EQ(f.at(205, 40), c.blue) << c.bpp;
    EXPECT_NE(f.at(171, 40), c.blue) << c.bpp;
    // The hollow thin circle in (140, 90, 100): centre (189, 139) untouched, leftmost point red.
    EXPECT_EQ(f.at(189, 139), c.ground) << c.bpp;
    EXPECT_EQ(f.at(140, 139), c.red) << c.bpp;
    EXPECT_EQ(f.at(141, 139), c.ground) << c.bpp;
    // The forbidden sign in (660, 225, 120, 120): its bar runs from (680, 245) down to the right in
    // the sign colour of the depth, the circle's centre region off the bar stays clear.
    EXPECT_EQ(f.at(700, 265), c.sign) << c.bpp;
    EXPECT_EQ(f.at(690, 300), c.ground) << c.bpp;
    // The graded frame rings the card: its corner is not the ground.
    EXPECT_NE(f.at(0, 0), c.ground) << c.bpp;
    EXPECT_EQ(f.at(5, 5), c.ground) << c.bpp;

    expectPng(dir, "shapes.png");
  }
}

TEST(TestCard, VerticalBoardsTurnTheCardByTheirModel) {
  // The card is 480 x 800 (portrait); its top-left and top-right corners land on the frame buffer
  // a quarter turn one way on model 52 and the other way on model 100.
  struct Case {
    int model;
    int redX, redY, greenX, greenY;
  } cases[] = {{52, 0, 479, 0, 0}, {100, 799, 0, 799, 479}};
  for (const Case& c : cases) {
    BoardDir dir;
    ASSERT_TRUE(board_tool::makeBoard(dir / "board", c.model, 800, 480, 16));
    ASSERT_EQ(runTestCard(dir / "board", {"--vertical"}), 0);
    const Frame f = readFrame(dir / "board", 800, 480);
    ASSERT_GE(f.bytes.size(), 800u * 480 * 2);
    EXPECT_EQ(f.at(c.redX, c.redY), kRed) << "model " << c.model;
    EXPECT_EQ(f.at(c.greenX, c.greenY), kGreen) << "model " << c.model;
    // The card's top band (colour bars, 200 rows of the portrait card) runs along one short side.
    const int barX = c.model == 52 ? 100 : 699;
    EXPECT_EQ(f.at(barX, 240), c.model == 52 ? 0x07E0u : 0xF81Fu) << "model " << c.model;
  }
}

TEST(TestCard, FlippedBoardAndRefusals) {
  BoardDir dir;
  ASSERT_TRUE(board_tool::makeBoard(dir / "board", 100, 320, 240, 16));
  ASSERT_EQ(runTestCard(dir / "board", {"--flip"}), 0);
  const Frame f = readFrame(dir / "board", 320, 240);
  EXPECT_EQ(f.at(319, 239), kRed);
  EXPECT_EQ(f.at(0, 239), kGreen);
  EXPECT_EQ(runTestCard(dir / "board", {"--sideways"}), 2);

  BoardDir eight;
  ASSERT_TRUE(board_tool::makeBoard(eight / "board", 100, 320, 240, 8));
  EXPECT_EQ(runTestCard(eight / "board", {}), 1);  // the card is drawn at 16 bits only
}

TEST(TestCard, TtfCardShowsOneBitAndCoverageLinesAndAlignedLabels) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--ttf"}, &f));
  using namespace testcard;
  constexpr uint32_t kBack = 0x2104, kWhite = 0xFFFF, kYellow = 0xFFE0, kCyan = 0x07FF;
  auto count = [&f](int x, int y, int w, int h, auto pred) {
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) n += pred(f.at(xx, yy)) ? 1 : 0;
    return n;
  };
  auto is = [](uint32_t c) { return [c](uint32_t v) { return v == c; }; };
  // One bit a pixel: white ink and nothing between ink and background, on each of the three lines.
  for (int i = 0; i < 3; ++i) {
    const int y = kTtfMonoY + i * kTtfStep;
    EXPECT_GT(count(kTtfX, y, 400, 30, is(kWhite)), 200) << i;
    EXPECT_EQ(count(kTtfX, y, 400, 30, [](uint32_t v) { return v != kBack && v != kWhite; }), 0) << i;
  }
  // Coverage: full cyan and mixed edge pixels on both lines.
  for (int i = 0; i < 2; ++i) {
    const int y = kTtfAlphaY + i * kTtfAlphaH;
    EXPECT_GT(count(kTtfX, y, 400, kTtfAlphaH, is(kCyan)), 100) << i;
    EXPECT_GT(count(kTtfX, y, 400, kTtfAlphaH, [](uint32_t v) { return v != kBack && v != kCyan; }), 100)
        << i;
  }
  // Labels: the frame, and the ink at the side (or the middle) the alignment asks for.
  EXPECT_EQ(f.at(kTtfFrameX - 2, kTtfFrameY - 2), kYellow);
  const int side = 40;
  struct Case {
    int frame;
    bool left, middle, right;
  };
  for (const Case c :
       {Case{0, true, false, false}, Case{1, false, false, true}, Case{2, false, true, false}}) {
    const int x = kTtfFrameX + c.frame * kTtfFrameStep;
    const int mid = x + kTtfFrameW / 2 - side / 2;
    EXPECT_EQ(count(x, kTtfFrameY, side, kTtfFrameH, is(kWhite)) > 0, c.left) << c.frame;
    EXPECT_EQ(count(mid, kTtfFrameY, side, kTtfFrameH, is(kWhite)) > 0, c.middle) << c.frame;
    EXPECT_EQ(count(x + kTtfFrameW - side, kTtfFrameY, side, kTtfFrameH, is(kWhite)) > 0, c.right) << c.frame;
  }
  // The long label fills its frame to the edge and not a pixel beyond it.
  EXPECT_GT(count(kTtfFrameX + kTtfCutW - 20, kTtfCutY, 20, kTtfFrameH, is(kWhite)), 0);
  EXPECT_EQ(count(kTtfFrameX + kTtfCutW + 3, kTtfCutY - 4, 300, kTtfFrameH + 8,
                  [](uint32_t v) { return v != kBack; }),
            0);

  expectPng(dir, "ttf.png");
}

}  // namespace

// One 565 pixel of colour c laid over d through alpha a: each channel widened to eight bits (its
// bits at the top), d + (a (c - d) + 128) / 256 truncated toward zero, and cut back to its width;
// a = 255 takes c.
uint32_t alphaOver(uint32_t d, uint32_t c, int a) {
  if (a == 255) return c;
  auto ch = [&](int shift, int bits) {
    const int mask = (1 << bits) - 1, up = 8 - bits;
    const int dv = (static_cast<int>(d >> shift) & mask) << up, cv = (static_cast<int>(c >> shift) & mask)
                                                                     << up;
    return static_cast<uint32_t>((dv + (a * (cv - dv) + 128) / 256) >> up) << shift;
  };
  return ch(11, 5) | ch(5, 6) | ch(0, 5);
}

// A GIF map colour on a 16-bit panel (never 0, which would not be copied).
uint32_t gifColour(const uint8_t* rgb) {
  const uint32_t v = ((rgb[0] & 0xF8u) << 8) | ((rgb[1] & 0xFCu) << 3) | (rgb[2] >> 3);
  return v == 0 ? 1 : v;
}

// The windows card against a reference composed from the rules: each window's layer (its graded
// frame rings, its brush inside them), laid bottom-up, the see-through child blended at half; the
// base's components: the alpha picture mixed into the pattern, the GIF's first frame and the
// anti-aliased label, whose glyph coverage only FreeType knows: there every pixel lies between
// the pattern and the label's colour.
TEST(TestCard, WindowsCardShowsEachWindowClippedByWhatLiesAbove) {
  constexpr int W = 320, H = 240;
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--windows"}, &f, W, H));

  glob_append_info.setU32(0, 16);  // a colour project grades the rings in colour
  auto layer = [](const VRect& r, int rings, uint32_t fore, uint32_t back, uint32_t style) {
    VMemory m(r.width(), r.height(), 16);
    VDraw d;
    d.curMem = &m;
    d.pen = VPen(1, 1, testcard::kWinCardFrame);
    drawFrame(d, m.width, m.height, rings);
    d.brush = VBrush(style, fore, back);
    fillRect(d, rings, rings, m.width - 2 * rings, m.height - 2 * rings, VRect::Zero());
    return m;
  };
  const testcard::WindowsCardLayout l = testcard::windowsCardLayout(W, H);
  VMemory ref = layer(l.base, testcard::kWinCardFrameWidth, testcard::kWinCardFore, testcard::kWinCardBack,
                      testcard::kWinCardBrush);
  const VMemory child = layer(l.child, 1, testcard::kWinCardChild, testcard::kWinCardChild, 1);
  const VMemory seeThrough = layer(l.seeThrough, 0, testcard::kWinCardSeeThrough, 0, 1);
  const VMemory sibling = layer(l.sibling, 2, testcard::kWinCardSibling, testcard::kWinCardSibling, 1);
  // The base's two components: their image, the focus frame (dashed, width 2, 0x0001 at the card's
  // tick) and the forbid sign (7/8 of the shorter edge, centred, in the project's colour).
  auto component = [](const VRect& r) {
    VMemory m(r.width(), r.height(), 16);
    for (int y = 0; y < m.height; ++y) m.setMemPixel(0, y, testcard::kWinCardCmp, m.width);
    return m;
  };
  VMemory focused = component(l.focused);
  {
    system_info.colorBits = 16;
    VDraw::initPenTemplate();  // the broad pen's stamps
    VDraw d;
    d.curMem = &focused;
    d.pen = VPen(2, 2, 0x0001);
    d.brush = VBrush(0, 0, 0);
    drawRect(d, 0, 0, focused.width, focused.height);
  }
  VMemory disabled = component(l.disabled);
  {
    glob_start_area.words[2] = 26;
    glob_append_info.setU32(testcard::kWinCardForbidSetting, testcard::kWinCardForbid);
    VDraw d;
    d.curMem = &disabled;
    drawForbidSign(d, VCmpBase::forbidSignRect(disabled.width, disabled.height));
  }
  bitBlt(focused, ref, {0, 0}, l.focused.topLeft(), focused.width, focused.height, RopCopy, nullptr);
  bitBlt(disabled, ref, {0, 0}, l.disabled.topLeft(), disabled.width, disabled.height, RopCopy, nullptr);
  const VMemory pattern = ref;  // the base as it lies under its pictures and label
  for (int y = 0; y < l.alphaPic.height(); ++y)
    for (int x = 0; x < l.alphaPic.width(); ++x) {
      const int px = l.alphaPic.left + x, py = l.alphaPic.top + y;
      ref.setMemPixel(px, py,
                      alphaOver(static_cast<uint32_t>(pattern.getMemPixel(px, py)),
                                testcard::kWinCardAlphaColour, testcard::windowsCardAlpha(x)));
    }
  for (int y = 0; y < l.gif.height(); ++y)
    for (int x = 0; x < l.gif.width(); ++x)
      ref.setMemPixel(l.gif.left + x, l.gif.top + y,
                      gifColour(testcard::kWinCardGifMap[testcard::windowsCardGifIndex(0, x, y)]));
  bitBlt(child, ref, {0, 0}, l.child.topLeft(), child.width, child.height, RopCopy, nullptr);
  bitBlt(seeThrough, ref, {0, 0}, l.seeThrough.topLeft(), seeThrough.width, seeThrough.height,
         testcard::kWinCardBlend, nullptr);
  bitBlt(sibling, ref, {0, 0}, l.sibling.topLeft(), sibling.width, sibling.height, RopCopy, nullptr);

  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!l.label.contains(VPoint(x, y)) && f.at(x, y) != static_cast<uint32_t>(ref.getMemPixel(x, y)) &&
          ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << f.at(x, y) << " for "
                      << static_cast<uint32_t>(ref.getMemPixel(x, y));
  EXPECT_EQ(wrong, 0);

  // Markers a person would look for.
  const VPoint childMid((l.child.left + l.child.right) / 2, (l.child.top + l.child.bottom) / 2);
  EXPECT_EQ(f.at(childMid.x, childMid.y), testcard::kWinCardChild);
  const int seeX = l.seeThrough.left + 4, seeY = l.seeThrough.top + 4;  // the base shows through
  EXPECT_NE(f.at(seeX, seeY), testcard::kWinCardSeeThrough);
  EXPECT_NE(f.at(seeX, seeY) & 0x1F, 0u);
  EXPECT_EQ(f.at(l.seeThrough.right, l.seeThrough.bottom), testcard::kWinCardSibling);  // under the sibling
  EXPECT_EQ(f.at(l.sibling.right - 3, l.sibling.bottom - 3), testcard::kWinCardSibling);
  EXPECT_NE(f.at(0, 0), 0u);  // the base's outer ring
  EXPECT_EQ(f.at(l.focused.left + 10, l.focused.top + 10), testcard::kWinCardCmp);
  int forbid = 0;
  for (int y = l.disabled.top; y <= l.disabled.bottom; ++y)
    for (int x = l.disabled.left; x <= l.disabled.right; ++x)
      forbid += f.at(x, y) == testcard::kWinCardForbid;
  EXPECT_GT(forbid, 17);

  // The alpha picture: the pattern at its clear column, its own colour at the opaque one, and the
  // middle column mixed by half; a person sees magenta rise from left to right.
  for (int y = l.alphaPic.top; y <= l.alphaPic.bottom; y += 5) {
    const auto under = [&](int x) { return static_cast<uint32_t>(pattern.getMemPixel(x, y)); };
    EXPECT_EQ(f.at(l.alphaPic.left, y), under(l.alphaPic.left)) << y;
    EXPECT_EQ(f.at(l.alphaPic.right, y), testcard::kWinCardAlphaColour) << y;
    const int mid = l.alphaPic.left + 16;
    EXPECT_EQ(f.at(mid, y), alphaOver(under(mid), testcard::kWinCardAlphaColour, 128)) << y;
    EXPECT_NE(f.at(mid, y), under(mid)) << y;
  }
  // The animation shows its first frame: red and blue quarters, no green of the second frame.
  EXPECT_EQ(f.at(l.gif.left + 2, l.gif.top + 2), 0xF800u);
  EXPECT_EQ(f.at(l.gif.left + 12, l.gif.top + 2), 0x001Fu);
  EXPECT_EQ(f.at(l.gif.left + 2, l.gif.top + 12), 0x001Fu);
  EXPECT_EQ(f.at(l.gif.right - 1, l.gif.bottom - 1), 0xF800u);
  // The label: white stems, grey edges between the pattern and white, the pattern elsewhere.
  int full = 0, between = 0, off = 0;
  for (int y = l.label.top; y <= l.label.bottom; ++y)
    for (int x = l.label.left; x <= l.label.right; ++x) {
      const uint32_t v = f.at(x, y), d = static_cast<uint32_t>(ref.getMemPixel(x, y));
      if (v == d) continue;
      if (v == testcard::kWinCardLabelColour) {
        ++full;
      } else if ((v >> 11) >= (d >> 11) && ((v >> 5) & 63) >= ((d >> 5) & 63) && (v & 31) >= (d & 31)) {
        ++between;
      } else if (++off <= 5) {
        ADD_FAILURE() << "label pixel " << x << "," << y << ": " << v << " over " << d;
      }
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(between, 40) << "no anti-aliased edges";
  EXPECT_EQ(off, 0);

  expectPng(dir, "windows_card.png", true);
}

// The vector card: the map of the six kinds at its design size and laid out for twice it. Markers
// inside each filled shape at both sizes (design points, and twice them below), the parts that stay
// black (the arc's middle, the quarter the pie leaves out), and the polyline's middle vertex.
TEST(TestCard, VectorCardShowsTheMapAtItsDesignSizeAndAtTwiceIt) {
  constexpr int W = 320, H = 240;
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--vector"}, &f, W, H));
  struct Marker {
    int x, y;  // in the 100 x 50 design
    uint32_t colour;
  } markers[] = {
      {82, 12, testcard::kVecCardEllipse},
      {16, 37, testcard::kVecCardRect},
      {50, 40, testcard::kVecCardPolyg},
      {76, 41, testcard::kVecCardPie},
      {90, 31, 0},
      {49, 12, 0},
      {1, 26, 0},  // the rounded rectangle's corner
  };
  for (const Marker& k : markers) {
    EXPECT_EQ(f.at(testcard::kVecCardX + k.x, testcard::kVecCardY + k.y), k.colour) << k.x << "," << k.y;
    EXPECT_EQ(f.at(testcard::kVecCardX + 2 * k.x, testcard::kVecCardY2 + 2 * k.y), k.colour)
        << "twice " << k.x << "," << k.y;
  }
  // The vertex (16, 4); laid out for 200 x 100 it maps to ((16 x 199 + 49) / 99, (4 x 99 + 24) / 49).
  EXPECT_EQ(f.at(testcard::kVecCardX + 16, testcard::kVecCardY + 4), testcard::kVecCardPen);
  EXPECT_EQ(f.at(testcard::kVecCardX + 32, testcard::kVecCardY2 + 8), testcard::kVecCardPen);
  // Nothing outside the two drawings.
  EXPECT_EQ(f.at(testcard::kVecCardX + 150, testcard::kVecCardY + 25), 0u);
  EXPECT_EQ(f.at(testcard::kVecCardX + 250, testcard::kVecCardY2 + 50), 0u);

  expectPng(dir, "vector_card.png", true);
}

// The bars card: each owner's bars and arrows as the drawing rules give them for its view and its
// press (left alone, vertical thumb grabbed, both tracks paged forward, down arrow held).
TEST(TestCard, BarsCardShowsIdleGrabbedPagingAndAPressedArrow) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--bars"}, &f));
  EXPECT_EQ(f.at(0, 0), kRed);
  EXPECT_EQ(f.at(799, 0), kGreen);
  EXPECT_EQ(f.at(400, 400), testcard::kBarsCardWindow);
  using browse_test::BarLook;
  constexpr int W = testcard::kBarsBarW;
  struct Owner {
    int x, y;  // the view after the press
    BarLook h, v;
    bool downPressed;
  };
  const int pageX = testcard::kBarsViewX + testcard::kBarsOwnerSide;
  const int pageY = testcard::kBarsViewY + testcard::kBarsOwnerSide;
  const Owner owners[4] = {
      {testcard::kBarsViewX, testcard::kBarsViewY, BarLook::kIdle, BarLook::kIdle, false},
      {testcard::kBarsViewX, testcard::kBarsViewY, BarLook::kIdle, BarLook::kGrabbed, false},
      {pageX, pageY, BarLook::kPagingForward, BarLook::kPagingForward, false},
      {testcard::kBarsViewX, testcard::kBarsViewY + testcard::kBarsStep, BarLook::kIdle, BarLook::kIdle,
       true},
  };
  VMemory ref(800, 480, 16);
  std::vector<VRect> drawn;
  for (int i = 0; i < 4; ++i) {
    const Owner& o = owners[i];
    const VRect r = testcard::barsCardOwner(i);
    const VRect h(r.left + W, r.bottom + 1, r.width() - 2 * W, W),
        v(r.right + 1, r.top + W, W, r.height() - 2 * W);
    browse_test::drawBarReference(
        ref, h, true, browse_test::thumbRule(true, r.width(), h.width(), testcard::kBarsContentW, o.x, W),
        o.h);
    browse_test::drawBarReference(
        ref, v, false, browse_test::thumbRule(false, r.height(), v.height(), testcard::kBarsContentH, o.y, W),
        o.v);
    const VRect left(r.left, h.top, W, W), right(h.right + 1, h.top, W, W), up(v.left, r.top, W, W),
        down(v.left, v.bottom + 1, W, W);
    browse_test::drawArrowReference(ref, left, -1, 0, false);
    browse_test::drawArrowReference(ref, right, 1, 0, false);
    browse_test::drawArrowReference(ref, up, 0, -1, false);
    browse_test::drawArrowReference(ref, down, 0, 1, o.downPressed);
    for (int y = r.top; y <= r.bottom; ++y) ref.setMemPixel(r.left, y, testcard::kBarsCardOwner, r.width());
    drawn.insert(drawn.end(), {r, h, v, left, right, up, down});
  }
  int wrong = 0;
  for (const VRect& r : drawn)
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        if (f.at(x, y) != static_cast<uint32_t>(ref.getMemPixel(x, y)) && wrong++ == 0)
          ADD_FAILURE() << "first at (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0);
  expectPng(dir, "bars_card.png", true);
}

// The early displays card: every display of the format-7 project shows its words as the text
// primitive draws the format's text in the project's font, ink on the window's paper, and nothing
// else is drawn.
TEST(TestCard, EarlyCardShowsTheDisplaysOfAFormatSevenProjectAsTheirTexts) {
  BoardDir dir;
  Frame f;
  ASSERT_NO_FATAL_FAILURE(cardOnBoard(dir, {"--early"}, &f));
  // The references in the builder's demo font library, opened as the run time opens a project's.
  project_builder::Project fonts;
  project_builder::setFontLibrary(fonts, project_builder::demoFontLibrary());
  std::string error;
  ASSERT_TRUE(fonts.writeFile(dir / "fonts.hmi", &error)) << error;
  ASSERT_TRUE(testcard::openProjectFonts(dir / "fonts.hmi", &error)) << error;
  constexpr int kCell = testcard::kEarlyCell, kH = testcard::kEarlyH;
  VMemory ref(800, 480, 16);
  for (int y = 0; y < 480; ++y) ref.setMemPixel(0, y, testcard::kEarlyPaper, 800);
  for (const testcard::EarlyCardRow& row : testcard::earlyCardRows()) {
    const int w = row.cells * kCell;
    VMemory text(w, kH + 4, 16);
    text.clrMemory();
    drawObj.curMem = &text;
    std::vector<uint8_t> t(row.shown, row.shown + std::strlen(row.shown));
    t.resize(64, 0);
    dispOneLineString(drawObj, t.data(), VFont(testcard::kEarlyInk, 0, kH), VRect(0, 0, w, kH), row.cells,
                      row.text ? kTxtAddGap : 0);
    drawObj.curMem = nullptr;
    int ink = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < w; ++x)
        if (text.getMemPixel(x, y) != 0) {
          ref.setMemPixel(testcard::kEarlyX + x, row.y + y, testcard::kEarlyInk, 1);
          ++ink;
        }
    EXPECT_GT(ink, 0) << row.shown;
  }
  testcard::unloadDemoFonts();
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x)
      if (f.at(x, y) != static_cast<uint32_t>(ref.getMemPixel(x, y)) && wrong++ == 0)
        ADD_FAILURE() << "first at (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0);
  expectPng(dir, "early_card.png", true);
}
