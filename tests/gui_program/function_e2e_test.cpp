// The demo's function keys end to end: servo boots the real datahub and gui on a board of model
// 44 with the demo project, USB disk 1 and a USB keyboard. Switches to the graded settings screen
// are refused at grade 0 (LB 9046) and go through after the grade-3 password; the pop-up opens and
// closes from its keys; the capture key's BMP on the USB disk is the frame buffer as its PNG dump
// shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_function_keys.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::waitFor;

// A point of the base screen that no component covers, and one inside the pop-up.
constexpr int kFreeX = 600, kFreeY = 400;
constexpr int kPopX = demo::kPopUpX + 20, kPopY = demo::kPopUpY + demo::kPopUpH - 20;

class FunctionKeysEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_.model = 44;
    demo_.usbDisk = true;
    demo_.keyboard = true;
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    fs::create_directories(SCREEN_DUMP_DIR);
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
  }
  void TearDown() override { demo_.end(); }

  void tap(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }
  void tap(const demo::KeyPlace& k, int dx = 0, int dy = 0) { tap(k.cx() + dx, k.cy() + dy); }
  bool lb(int n) { return demo_.panel->lb(n); }
  bool shows(int x, int y, uint16_t colour, std::chrono::milliseconds within) {
    return waitFor([&] { return demo_.pixel(x, y) == colour; }, within);
  }
  // A refused switch: LB 9046 rises and the base screen stays.
  void expectRefused(const demo::KeyPlace& k, const char* what) {
    SCOPED_TRACE(what);
    demo_.panel->setLb(sysreg::kLbGradeRefused, false);
    const int before = demo_.pixel(kFreeX, kFreeY);
    tap(k);
    EXPECT_TRUE(waitFor([&] { return lb(sysreg::kLbGradeRefused); }, 3s)) << demo_.console();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(demo_.pixel(kFreeX, kFreeY), before);
  }
  std::string dump(const std::string& name) {
    const std::string path = std::string(SCREEN_DUMP_DIR) + "/function_" + name + ".png";
    std::string error;
    EXPECT_TRUE(board_tool::dumpFrameBuffer(demo_.board.root(), path, &error)) << error;
    return path;
  }

  DemoRun demo_;
};

// The capture's pixels as a picture of the PNG dump's form (rows top-down, 8-bit channels).
bool readCapture(const std::string& path, test_support::Picture* out) {
  std::ifstream in(path, std::ios::binary);
  const std::string f((std::istreambuf_iterator<char>(in)), {});
  if (f.size() < 66) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  const int w = static_cast<int32_t>(byteio::get_u32le(b + 18)),
            h = static_cast<int32_t>(byteio::get_u32le(b + 22));
  const uint32_t at = byteio::get_u32le(b + 10);
  const size_t stride = (static_cast<size_t>(w) * 2 + 3) / 4 * 4;
  if (byteio::get_u16le(b + 28) != 16 || w <= 0 || h <= 0 || f.size() < at + stride * h) return false;
  out->width = w;
  out->height = h;
  out->rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned v = byteio::get_u16le(b + at + (h - 1 - y) * stride + 2 * x);
      const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, bl = v & 0x1F;
      uint8_t* p = out->rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
      p[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      p[2] = static_cast<uint8_t>((bl << 3) | (bl >> 2));
    }
  return true;
}

TEST_F(FunctionKeysEndToEnd, GradedScreenPopUpAndCapture) {
  // 513 and 517 to the grade-3 settings screen at grade 0.
  expectRefused(demo::kKeySettings, "513");
  expectRefused(demo::kKeySettingsPopUp, "517");
  dump("refused");

  // The grade-3 password typed on the keyboard into its entry: both switch now.
  tap(demo::kPasswordEntry);
  std::this_thread::sleep_for(300ms);
  std::string error;
  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), std::to_string(demo::kGrade3Password), &error))
      << error;
  std::this_thread::sleep_for(300ms);
  dump("typing");
  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "\r", &error)) << error;
  std::this_thread::sleep_for(300ms);
  demo_.panel->setLb(sysreg::kLbGradeRefused, false);
  tap(demo::kKeySettings);
  EXPECT_TRUE(shows(kFreeX, kFreeY, demo::kSettingsColour, 3s)) << demo_.console();
  EXPECT_EQ(demo_.panel->lw(sysreg::kLwGrade, 1)[0], 3);
  dump("settings");
  tap(demo::kKeyBack);
  EXPECT_TRUE(waitFor([&] { return demo_.pixel(kFreeX, kFreeY) != demo::kSettingsColour; }, 3s));
  tap(demo::kKeySettingsPopUp);
  EXPECT_TRUE(shows(kFreeX, kFreeY, demo::kSettingsColour, 3s)) << demo_.console();
  tap(demo::kKeyCloseSettings);
  EXPECT_TRUE(waitFor([&] { return demo_.pixel(kFreeX, kFreeY) != demo::kSettingsColour; }, 3s));
  EXPECT_FALSE(lb(sysreg::kLbGradeRefused));

  // The pop-up opens from its key and closes from its own.
  tap(demo::kKeyPopUp);
  EXPECT_TRUE(shows(kPopX, kPopY, demo::kPopUpColour, 3s)) << demo_.console();
  tap(demo::kPopUpX + demo::kKeyClosePopUp.cx(), demo::kPopUpY + demo::kKeyClosePopUp.cy());
  EXPECT_TRUE(waitFor([&] { return demo_.pixel(kPopX, kPopY) != demo::kPopUpColour; }, 3s));

  // The capture: a BMP in disk/usb1/scr/ that shows the screen as its PNG dump does. The screen
  // moves (lamps blink, the simulated PLC's bits and words change), each part on its own, so every
  // 20 x 20 tile of the capture must equal that tile in one of the dumps that follow.
  ASSERT_TRUE(waitFor([&] { return fs::exists(demo_.board.path("disk/usb1/scr")); }, 5s)) << demo_.console();
  // The screen came back from the settings screen: its PLC components are drawn once their first
  // values are in, which a busy machine delays; the capture is to show them.
  for (const demo::Place& at : {demo::kLampPlc0, demo::kSwitchPlc0, demo::kSetPlc2, demo::kLampPlc2})
    ASSERT_TRUE(demo_.showsState(at, 0, 10s)) << at.x << ", " << at.y << demo_.console();
  ASSERT_TRUE(waitFor(
      [&] {
        const int c = demo_.colourAt(demo::kLampPlc1);
        return c == demo_.stateColour(0) || c == demo_.stateColour(1);
      },
      10s));
  ASSERT_TRUE(waitFor(
      [&] {
        return demo_.inkMiddleX({demo::kNumEntry.x + demo::kCmpW, demo::kNumEntry.y}) >= 0;
      },
      10s))
      << "the number entry shows its value";
  tap(demo::kKeyCapture);
  std::string bmp;
  ASSERT_TRUE(waitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(demo_.board.path("disk/usb1/scr"), ec))
          if (e.path().extension() == ".bmp") bmp = e.path().string();
        return !bmp.empty();
      },
      5s))
      << demo_.console();
  test_support::Picture shot;
  ASSERT_TRUE(waitFor([&] { return readCapture(bmp, &shot); }, 5s)) << bmp;
  EXPECT_EQ(shot.width, demo::kScreenW);
  EXPECT_EQ(shot.height, demo::kScreenH);
  constexpr int kTile = 20;
  const int cols = (shot.width + kTile - 1) / kTile, rows = (shot.height + kTile - 1) / kTile;
  std::vector<bool> seen(static_cast<size_t>(cols) * rows, false);
  const auto tileEqual = [&](const test_support::Picture& png, int tx, int ty) {
    for (int y = ty * kTile; y < std::min((ty + 1) * kTile, shot.height); ++y) {
      const size_t from = (static_cast<size_t>(y) * shot.width + tx * kTile) * 3;
      const size_t n = static_cast<size_t>(std::min(kTile, shot.width - tx * kTile)) * 3;
      if (!std::equal(shot.rgb.begin() + from, shot.rgb.begin() + from + n, png.rgb.begin() + from))
        return false;
    }
    return true;
  };
  size_t left = seen.size();
  waitFor(
      [&] {
        test_support::Picture png;
        if (!test_support::readPng(dump("capture"), &png) || png.width != shot.width ||
            png.height != shot.height)
          return false;
        for (int ty = 0; ty < rows; ++ty)
          for (int tx = 0; tx < cols; ++tx) {
            const size_t k = static_cast<size_t>(ty) * cols + tx;
            if (!seen[k] && tileEqual(png, tx, ty)) {
              seen[k] = true;
              --left;
            }
          }
        return left == 0;
      },
      30s);
  std::string unseen;
  for (size_t k = 0; k < seen.size() && unseen.size() < 200; ++k)
    if (!seen[k])
      unseen += " (" + std::to_string(k % cols * kTile) + ", " + std::to_string(k / cols * kTile) + ")";
  EXPECT_EQ(left, 0u) << bmp << ": tiles no dump showed:" << unseen;
}

}  // namespace
}  // namespace gui_program_test

namespace gui_program_test {
namespace {

// "12.5" and Enter into the numeric entry on PLC word 10, once typed on the keyboard and once
// tapped on its keypad window: 1250 in the driver's memory each time.
TEST_F(FunctionKeysEndToEnd, NumericEntryTypedAndTappedWritesThePlcWord) {
  auto word = [&] {
    const auto w = demo_.plc->read_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                         static_cast<int>(demo::kNumEntryWord), 1);
    return w && !w->empty() ? static_cast<int>((*w)[0]) : -1;
  };
  // The keypad window pops up centred.
  const int left = 399 - demo::kNumKeypadW / 2, top = 239 - demo::kNumKeypadH / 2;
  auto keypadShown = [&] {
    return demo_.pixel(left + 2, top + 2) == static_cast<int>(demo::kNumKeypadColour);
  };
  std::string error;
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed" : "tapped");
    ASSERT_TRUE(demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType,
                                       static_cast<int>(demo::kNumEntryWord), {0}));
    tap(demo::kNumEntry.cx(), demo::kNumEntry.cy());
    ASSERT_TRUE(waitFor(keypadShown, 3s)) << demo_.console();
    if (typed) {
      ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "12.5", &error)) << error;
      std::this_thread::sleep_for(300ms);
      dump("entry_typed");
      ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "\r", &error)) << error;
    } else {
      for (const char c : std::string("12.5\r")) {
        const demo::KeyPlace k = demo::keypadKey(c);
        tap(left + k.x + demo::kKeypadKeyW / 2, top + k.y + demo::kKeypadKeyH / 2);
        std::this_thread::sleep_for(150ms);
        if (c == '5') dump("entry_tapped");
      }
    }
    EXPECT_TRUE(waitFor([&] { return word() == 1250; }, 3s)) << word() << "\n" << demo_.console();
    EXPECT_TRUE(waitFor([&] { return !keypadShown(); }, 3s)) << "the keypad window closes with Enter";
  }
}

}  // namespace
}  // namespace gui_program_test
