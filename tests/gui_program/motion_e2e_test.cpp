// The demo's screen "Motion" end to end: servo boots the real datahub and gui on a board of model
// 100 with the demo project and the simulated PLC driver on device port 0, and the screen is opened
// through the base screen's MORE key and the screens menu. The bit scroll lamp's text runs left by
// steps of 4 pixels between two dumps of the frame buffer a second apart, and a bit set in the
// driver's memory brings the other state's text in from the right edge at once; the moving picture
// stands where LW 410 puts it and its old place shows the window's brush again; the animated
// picture stands on the point LW 411 chooses; the word set buttons and switches step their words.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace mo = demo::motion;
using namespace std::chrono_literals;
using test_support::waitFor;

using Rgb = std::array<uint8_t, 3>;

// A rectangle of the screen, edges inside.
struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};
std::string text(const Box& b) {
  return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) +
         ", " + std::to_string(b.bottom) + ")";
}
Box boxAt(int x, int y, int w, int h) { return {x, y, x + w - 1, y + h - 1}; }

class MotionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(mo::kWin, int(mo::kColour))) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }

  void tapAt(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  test_support::Picture dump(const std::string& name) {
    const std::string path = std::string(SCREEN_DUMP_DIR) + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(), path, &error)) << error;
    test_support::Picture p;
    EXPECT_TRUE(test_support::readPng(path, &p)) << path;
    return p;
  }
  // The box of the screen's pixels of one colour (empty while there are none).
  Box boxOf(uint16_t colour) const {
    const auto s = demo_.screen();
    Box b;
    for (int y = 0; y < demo::kScreenH && !s.empty(); ++y)
      for (int x = 0; x < demo::kScreenW; ++x)
        if (s[static_cast<size_t>(y * demo::kScreenW + x)] == colour) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  // Whether every pixel of b shows one colour.
  bool allOf(const Box& b, uint16_t colour) const {
    const auto s = demo_.screen();
    if (s.empty()) return false;
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x)
        if (s[static_cast<size_t>(y * demo::kScreenW + x)] != colour) return false;
    return true;
  }
  int lw(int n) { return demo_.panel->lw(n, 1)[0]; }

  DemoRun demo_;
};

// The bit scroll lamp's pixels in a dump, and the columns that carry its text (what is not the
// face's colour, which its top row shows).
struct Lamp {
  std::vector<Rgb> px;  // kLampW x kLampH
  std::vector<bool> ink;
  Rgb at(int c, int r) const { return px[static_cast<size_t>(r * mo::kLampW + c)]; }
  int firstInk() const {
    for (int c = 0; c < mo::kLampW; ++c)
      if (ink[static_cast<size_t>(c)]) return c;
    return -1;
  }
};
Lamp lampOf(const test_support::Picture& p) {
  Lamp l;
  for (int r = 0; r < mo::kLampH; ++r)
    for (int c = 0; c < mo::kLampW; ++c) l.px.push_back(p.at(mo::kLampX + c, mo::kLampY + r));
  const Rgb face = l.at(0, 0);
  l.ink.assign(mo::kLampW, false);
  for (int r = 0; r < mo::kLampH; ++r)
    for (int c = 0; c < mo::kLampW; ++c)
      if (l.at(c, r) != face) l.ink[static_cast<size_t>(c)] = true;
  return l;
}
// How far left b's picture stands of a's: the smallest d > 0 for which every column of b equals
// a's column d further right, with ink among them; none when no shift gives b.
std::optional<int> shiftLeft(const Lamp& a, const Lamp& b) {
  for (int d = 1; d < mo::kLampW; ++d) {
    bool same = true, inked = false;
    for (int c = 0; c + d < mo::kLampW && same; ++c) {
      inked = inked || b.ink[static_cast<size_t>(c)];
      for (int r = 0; r < mo::kLampH && same; ++r) same = b.at(c, r) == a.at(c + d, r);
    }
    if (same && inked) return d;
  }
  return std::nullopt;
}

TEST_F(MotionEndToEnd, TheScrollLampsTextRunsLeftAndABitBringsTheOtherTextAtOnce) {
  if (!fs::exists(DemoRun::kFont)) GTEST_SKIP() << "no " << DemoRun::kFont << ": the lamp's texts stay blank";
  // Well into the lamp: ink in its left half.
  ASSERT_TRUE(waitFor(
      [&] {
        const auto s = demo_.screen();
        if (s.empty()) return false;
        const uint16_t face = s[static_cast<size_t>(mo::kLampY * demo::kScreenW + mo::kLampX)];
        for (int y = mo::kLampY; y < mo::kLampY + mo::kLampH; ++y)
          for (int x = mo::kLampX; x < mo::kLampX + mo::kLampW / 2; ++x)
            if (s[static_cast<size_t>(y * demo::kScreenW + x)] != face) return true;
        return false;
      },
      30s))
      << demo_.console();
  // Two dumps a second apart: the second is the first moved left by a multiple of 4 pixels. A dump
  // may meet the screen half copied: a few pairs are tried.
  std::optional<int> d;
  for (int attempt = 0; attempt < 5 && !d; ++attempt) {
    const Lamp a = lampOf(dump("motion_scroll_1"));
    std::this_thread::sleep_for(1s);
    const Lamp b = lampOf(dump("motion_scroll_2"));
    d = shiftLeft(a, b);
  }
  ASSERT_TRUE(d.has_value()) << "the second dump is not the first moved left";
  EXPECT_GT(*d, 0);
  EXPECT_EQ(*d % 4, 0) << *d;
  // PLC bit 0 on: the lamp's other face, the old text gone at once, the new one entering at the right.
  // First the text in the lamp's left half: it scrolls round, so it comes there again.
  Lamp before;
  ASSERT_TRUE(waitFor(
      [&] {
        before = lampOf(dump("motion_scroll_stopped"));
        return before.firstInk() >= 0 && before.firstInk() < mo::kLampW / 2;
      },
      30s))
      << "ink from column " << before.firstInk();
  ASSERT_TRUE(demo_.setPlcBit(0, true));
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(mo::kLampX, mo::kLampY) == mo::kLampFaces[1]; }, 5s))
      << demo_.console();
  const Lamp running = lampOf(dump("motion_scroll_running"));
  EXPECT_NE(running.at(0, 0), before.at(0, 0));
  const int first = running.firstInk();
  EXPECT_TRUE(first < 0 || first >= mo::kLampW / 2) << "ink from column " << first;
  // It then runs on from there.
  ASSERT_TRUE(waitFor([&] { return lampOf(dump("motion_scroll_running_on")).firstInk() >= 0; }, 10s));
  std::optional<int> on;
  for (int attempt = 0; attempt < 5 && !on; ++attempt) {
    const Lamp a = lampOf(dump("motion_scroll_running_1"));
    std::this_thread::sleep_for(500ms);
    on = shiftLeft(a, lampOf(dump("motion_scroll_running_2")));
  }
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(*on % 4, 0) << *on;
}

TEST_F(MotionEndToEnd, PicturesStandWhereTheirWordsPutThem) {
  const Box origin = boxAt(mo::kMoveX, mo::kMoveY, mo::kMoveW, mo::kMoveH);
  ASSERT_TRUE(waitFor([&] { return boxOf(mo::kMoveColour) == origin; }, 10s)) << text(boxOf(mo::kMoveColour));
  // LW 410 = 50 of 0-100: 300 of 600 pixels right, the old place in the window's brush again.
  demo_.panel->setLw(mo::kMoveLw, 50);
  const Box moved = boxAt(mo::kMoveX + 300, mo::kMoveY, mo::kMoveW, mo::kMoveH);
  EXPECT_TRUE(waitFor([&] { return boxOf(mo::kMoveColour) == moved; }, 10s)) << text(boxOf(mo::kMoveColour));
  dump("motion_moved");
  EXPECT_TRUE(allOf(origin, mo::kColour));
  // LW 411 = 9 of four points: the last one.
  const Box first = boxAt(mo::kPathX[0], mo::kPathY, mo::kAnimW, mo::kAnimH);
  EXPECT_TRUE(allOf(first, mo::kAnimColour));
  demo_.panel->setLw(mo::kPointLw, 9);
  const Box last = boxAt(mo::kPathX[3], mo::kPathY, mo::kAnimW, mo::kAnimH);
  EXPECT_TRUE(waitFor([&] { return boxOf(mo::kAnimColour) == last; }, 10s)) << text(boxOf(mo::kAnimColour));
  dump("motion_point_3");
  EXPECT_TRUE(allOf(first, mo::kColour));
  // The buttons: +10 twice, -10 once, each step in LW 410 and in the picture's place.
  for (const auto& [x, want] : {std::pair{mo::kAddX, 60}, {mo::kAddX, 70}, {mo::kSubX, 60}}) {
    tapAt(x + mo::kKeyW / 2, mo::kKeysY + mo::kKeyH / 2);
    EXPECT_TRUE(waitFor([&] { return lw(int(mo::kMoveLw)) == want; }, 5s)) << want;
    const Box b = boxAt(mo::kMoveX + 6 * want, mo::kMoveY, mo::kMoveW, mo::kMoveH);
    EXPECT_TRUE(waitFor([&] { return boxOf(mo::kMoveColour) == b; }, 5s)) << text(boxOf(mo::kMoveColour));
    std::this_thread::sleep_for(300ms);
  }
  // The switch steps LW 411 from a value of its table: 0 -> 1, the picture on point 1.
  demo_.panel->setLw(mo::kPointLw, 0);
  EXPECT_TRUE(waitFor([&] { return boxOf(mo::kAnimColour) == first; }, 10s));
  std::this_thread::sleep_for(300ms);
  tapAt(mo::kPointSwitchX + mo::kKeyW / 2, mo::kPathY + mo::kKeyH / 2);
  EXPECT_TRUE(waitFor([&] { return lw(int(mo::kPointLw)) == 1; }, 5s));
  EXPECT_TRUE(waitFor(
      [&] { return boxOf(mo::kAnimColour) == boxAt(mo::kPathX[1], mo::kPathY, mo::kAnimW, mo::kAnimH); },
      5s));
  // And the word scroll lamp follows LW 400 as its switch steps it: state 1's face.
  tapAt(mo::kStateSwitchX + mo::kKeyW / 2, mo::kKeysY + mo::kKeyH / 2);
  EXPECT_TRUE(waitFor([&] { return lw(int(mo::kStateLw)) == 1; }, 5s));
  EXPECT_TRUE(waitFor([&] { return demo_.pixel(mo::kWordLampX, mo::kLampY) == mo::kStateFaces[1]; }, 5s));
  dump("motion_buttons");
}

}  // namespace
}  // namespace gui_program_test
