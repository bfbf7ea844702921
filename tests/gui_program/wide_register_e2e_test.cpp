// The demo booted by the real programs with its numeric entry's register widened past the entry's
// 8-byte value (counts of 5, 110 and 32,767 words): gui refuses the entry as it builds the base
// screen, says so on its console, and the rest of the screen works: a PLC bit shows on its lamp and
// a tap on the switch reaches the PLC through one driver write. No sanitizer report, no second gui.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_panel.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;

// The count field of the main register: behind the rectangle, at byte 12 of the address.
constexpr size_t kCountAt = 8 + 12;

// The record that starts with the numeric entry's rectangle.
project_builder::RawRecord* numEntryRecord(std::vector<project_builder::RawRecord>& records) {
  uint8_t rect[8];
  byteio::put_u16le(rect, demo::kNumEntry.x);
  byteio::put_u16le(rect + 2, demo::kNumEntry.y);
  byteio::put_u16le(rect + 4, demo::kNumEntry.x + demo::kNumEntryW - 1);
  byteio::put_u16le(rect + 6, demo::kNumEntry.y + demo::kCmpH - 1);
  for (auto& r : records)
    if (r.bytes.size() > kCountAt + 2 && std::memcmp(r.bytes.data(), rect, sizeof rect) == 0) return &r;
  return nullptr;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(WideRegisterEndToEnd, ANumericEntryOnARegisterWiderThanItsValueIsRefusedAndTheScreenWorks) {
  for (int16_t words : {int16_t{5}, int16_t{110}, int16_t{32767}}) {
    SCOPED_TRACE(testing::Message() << words << " words");
    DemoRun demo;
    bool patched = false;
    demo.customizeRecords = [&](std::vector<project_builder::RawRecord>& records) {
      project_builder::RawRecord* r = numEntryRecord(records);
      if (r == nullptr) return;
      ASSERT_EQ(byteio::get_i16le(r->bytes.data() + kCountAt), 1);
      byteio::put_u16le(r->bytes.data() + kCountAt, static_cast<uint16_t>(words));
      patched = true;
    };
    std::string error;
    ASSERT_TRUE(
        demo.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(patched);
    const std::string refused = "gui: component 0x306 of window 1 (record at ";
    EXPECT_TRUE(demo.consoleHas(refused, 20s)) << demo.console();
    EXPECT_TRUE(
        demo.consoleHas("holds " + std::to_string(2 * words) + " bytes, the component reads at most 8", 1s))
        << demo.console();

    // The lamp and the switch beside the refused entry work.
    ASSERT_TRUE(demo.showsState(demo::kLampPlc0, 0, 20s)) << demo.console();
    ASSERT_TRUE(demo.setPlcBit(1, false));
    ASSERT_TRUE(demo.plc->clear_log(DemoRun::kPort));
    ASSERT_TRUE(demo.tap(demo::kSwitchPlc0, &error)) << error;
    EXPECT_TRUE(waitFor([&] { return demo.plcBit(0); }, 5s)) << demo.console();
    EXPECT_EQ(demo.bitWrites(0), std::vector<std::string>{"01"});
    EXPECT_TRUE(demo.showsState(demo::kLampPlc0, 1, 5s));

    std::filesystem::create_directories(SCREEN_DUMP_DIR);
    EXPECT_TRUE(board_tool::dumpFrameBuffer(
        demo.board.root(), std::string(SCREEN_DUMP_DIR) + "/wide_register_" + std::to_string(words) + ".png",
        &error))
        << error;
    const std::string c = demo.console();
    EXPECT_EQ(c.find("Sanitizer"), std::string::npos) << c;
    EXPECT_EQ(c.find("runtime error"), std::string::npos) << c;
    EXPECT_EQ(count(c, "./gui started"), 1u) << c;
    EXPECT_EQ(count(c, refused), 1u) << c;
    demo.end();
  }
}

}  // namespace
}  // namespace gui_program_test
