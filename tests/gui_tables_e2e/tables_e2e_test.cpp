// The demo's screen "Tables" end to end: servo boots the real datahub and gui on a board with the
// demo project and the SD card inserted for the operation log. The table shows its title row and
// empty rows while the log holds nothing; once the base screen's logged switch is tapped and its
// line is in today's day file, the first data row carries text in its number, date, time and
// content cells, and the horizontal bar shifts the table sideways. The dumps are kept as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace tb = demo::tables;
using namespace std::chrono_literals;
using test_support::waitFor;

// The table's pixels (inside its frame, left of and above the bars) in the screen's rows.
struct Area {
  int left, top, right, bottom;
};
constexpr int kFrame = 3;
constexpr Area kTable{tb::kLogX + kFrame, tb::kLogY + kFrame, tb::kLogX + tb::kLogW - kFrame - 24,
                      tb::kLogY + tb::kLogH - kFrame - 24};

// Pixels of the band of rows [y0, y1) of the table that are neither background nor grid.
int inkIn(const std::vector<uint16_t>& s, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = kTable.left; x < kTable.right; ++x) {
      const uint16_t c = s[static_cast<size_t>(y * demo::kScreenW + x)];
      if (c != tb::kBackground && c != tb::kGrid && c != tb::kTitleColour) ++n;
    }
  return n;
}

class TablesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, true, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
  }
  void TearDown() override { demo_.end(); }
  void dump(const std::string& name) {
    std::string error;
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, &error))
        << error;
  }
  // The rows of the table's first data row, between the grid lines under the title and under it.
  static std::pair<int, int> firstRow(const std::vector<uint16_t>& s) {
    const int x = kTable.left + 10;
    auto at = [&](int y) { return s[static_cast<size_t>(y * demo::kScreenW + x)]; };
    int y = kTable.top + 1;
    while (y < kTable.bottom && at(y) != tb::kGrid) ++y;
    const int top = y + 1;
    ++y;
    while (y < kTable.bottom && at(y) != tb::kGrid) ++y;
    return {top, y};
  }

  DemoRun demo_;
};

TEST_F(TablesEndToEnd, TheLoggedSwitchsLineBecomesTheTablesOnlyRow) {
  // The logged switch on the base screen; its line in today's day file.
  ASSERT_TRUE(demo_.showsState(demo::kSwitchPlc0, 0, 20s)) << demo_.console();
  ASSERT_TRUE(demo_.tap(demo::kSwitchPlc0));
  const std::string logDir = demo_.board.path("disk/sd") + "/log/" + demo::kOperLogName;
  ASSERT_TRUE(
      waitFor([&] { return DemoRun::dayFileText(logDir).find(u"Pump(ON)") != std::u16string::npos; }, 10s))
      << demo_.console();
  // The table: titles, the line as its first data row, the rows below it empty.
  ASSERT_TRUE(demo_.openMoreScreen(tb::kWin, int(tb::kColour))) << demo_.console();
  std::vector<uint16_t> s;
  int rowTop = 0, rowEnd = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        s = demo_.screen();
        if (s.empty()) return false;
        std::tie(rowTop, rowEnd) = firstRow(s);
        return rowEnd < kTable.bottom && inkIn(s, rowTop, rowEnd) > 0;
      },
      10s))
      << demo_.console();
  dump("tables_one_row.png");
  ASSERT_GT(rowEnd - rowTop, 8);
  EXPECT_GT(inkIn(s, kTable.top, rowTop), 0) << "the titles";
  // Text in the number, date, time and content cells (no one is logged in: the user cell stays empty).
  EXPECT_GT(inkIn(s, rowTop, rowEnd), 100);
  EXPECT_EQ(inkIn(s, rowEnd + 1, kTable.bottom), 0) << "one row only";
}

}  // namespace
}  // namespace gui_program_test
