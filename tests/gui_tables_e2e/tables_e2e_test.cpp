// The demo's tables end to end: servo boots the real datahub and gui on a board with the demo
// project and the SD card inserted for the operation log. With admin logged in through the account
// words, the base screen's logged switch is tapped; once its line is in today's day file the
// operation-log table shows it first (newest first), every cell written, the log-in line under it,
// and the event-history table its titles only. The account table lists the project's two accounts
// and, once one is added through the account words, a third row marked as added at the panel. The
// dumps are kept as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/registers/VSysRegs.h"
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
constexpr Area kEvents{tb::kEventX + kFrame, tb::kEventY + kFrame, tb::kEventX + tb::kEventW - kFrame - 24,
                       tb::kEventY + tb::kEventH - kFrame - 24};
namespace ac = demo::accounts;
constexpr Area kAccounts{ac::kTableX + kFrame, ac::kTableY + kFrame, ac::kTableX + ac::kTableW - kFrame - 24,
                         ac::kTableY + ac::kTableH - kFrame - 24};

// Pixels of the band of rows [y0, y1) of a table that are neither background nor grid.
int inkIn(const std::vector<uint16_t>& s, int y0, int y1, const Area& a = kTable) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = a.left; x < a.right; ++x) {
      const uint16_t c = s[static_cast<size_t>(y * demo::kScreenW + x)];
      if (c != tb::kBackground && c != tb::kGrid && c != tb::kTitleColour) ++n;
    }
  return n;
}

// The grid's lines met going down from the table's top at x, and going right from its left at y.
std::vector<int> linesDown(const std::vector<uint16_t>& s, const Area& a, int x) {
  std::vector<int> out;
  for (int y = a.top; y < a.bottom; ++y)
    if (s[static_cast<size_t>(y * demo::kScreenW + x)] == ac::kGrid) out.push_back(y);
  return out;
}
std::vector<int> linesAcross(const std::vector<uint16_t>& s, const Area& a, int y) {
  std::vector<int> out;
  for (int x = a.left; x < a.right; ++x)
    if (s[static_cast<size_t>(y * demo::kScreenW + x)] == ac::kGrid) out.push_back(x);
  return out;
}

// The pixels of one cell (inside the grid lines) of the screen.
std::vector<uint16_t> cellPixels(const std::vector<uint16_t>& s, int x0, int x1, int y0, int y1) {
  std::vector<uint16_t> out;
  for (int y = y0 + 1; y < y1; ++y)
    for (int x = x0 + 1; x < x1; ++x) out.push_back(s[static_cast<size_t>(y * demo::kScreenW + x)]);
  return out;
}
int inkOf(const std::vector<uint16_t>& cell) {
  int n = 0;
  for (const uint16_t c : cell) n += c != ac::kBackground;
  return n;
}

// The segment's account words as an entry component would fill them, then the command bit.
void enterAccount(Panel& panel, const std::string& name, uint32_t password, uint32_t rights, uint32_t minutes,
                  int command) {
  for (int i = 0; i < 16; ++i) {
    const size_t k = static_cast<size_t>(2 * i);
    const uint16_t lo = k < name.size() ? uint8_t(name[k]) : 0,
                   hi = k + 1 < name.size() ? uint8_t(name[k + 1]) : 0;
    panel.setLw(sysreg::kLwUserName + i, uint16_t(lo | hi << 8));
  }
  auto two = [&](int at, uint32_t v) {
    panel.setLw(at, uint16_t(v & 0xFFFF));
    panel.setLw(at + 1, uint16_t(v >> 16));
  };
  two(sysreg::kLwUserPassword, password);
  two(sysreg::kLwPasswordConfirm, password);
  two(sysreg::kLwNewUserRights, rights);
  two(sysreg::kLwNewUserLogout, minutes);
  panel.setLb(command, true);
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
  // The rows of a table's first data row, between the grid lines under the title and under it.
  static std::pair<int, int> firstRow(const std::vector<uint16_t>& s, const Area& a = kTable) {
    const int x = a.left + 10;
    auto at = [&](int y) { return s[static_cast<size_t>(y * demo::kScreenW + x)]; };
    int y = a.top + 1;
    while (y < a.bottom && at(y) != tb::kGrid) ++y;
    const int top = y + 1;
    ++y;
    while (y < a.bottom && at(y) != tb::kGrid) ++y;
    return {top, y};
  }

  DemoRun demo_;
};

TEST_F(TablesEndToEnd, TheLoggedSwitchsLineIsTheFirstRowWithItsUser) {
  // admin logs in through the account words; its rights in LW 9504 say it is in.
  enterAccount(*demo_.panel, "admin", ac::kAdminPassword, 0, 0, sysreg::kLbLogin);
  ASSERT_TRUE(waitFor(
      [&] {
        const auto w = demo_.panel->lw(sysreg::kLwUserRights, 2);
        return (uint32_t(w[0]) | uint32_t(w[1]) << 16) == ac::kAdminRights;
      },
      10s))
      << demo_.console();
  // The logged switch on the base screen; its line, with the user, in today's day file.
  ASSERT_TRUE(demo_.showsState(demo::kSwitchPlc0, 0, 20s)) << demo_.console();
  ASSERT_TRUE(demo_.tap(demo::kSwitchPlc0));
  const std::string logDir = demo_.board.path("disk/sd") + "/log/" + demo::kOperLogName;
  ASSERT_TRUE(waitFor(
      [&] { return DemoRun::dayFileText(logDir).find(u"admin\tPump(ON)") != std::u16string::npos; }, 10s))
      << demo_.console();
  // The table: titles, the line as its first data row (newest first).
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
  dump("tables_rows.png");
  ASSERT_GT(rowEnd - rowTop, 8);
  EXPECT_GT(inkIn(s, kTable.top, rowTop), 0) << "the titles";
  EXPECT_GT(inkIn(s, rowTop, rowEnd), 100);
  // Under it, the older line of the log-in; no more.
  const int secondEnd = rowEnd + (rowEnd - rowTop + 1);
  EXPECT_GT(inkIn(s, rowEnd + 1, secondEnd), 100) << "the log-in";
  EXPECT_EQ(inkIn(s, secondEnd + 1, kTable.bottom), 0) << "two rows only";
  // Every cell of the row written: number, date, time, the user and the operation.
  const std::vector<int> cols = linesAcross(s, kTable, (kTable.top + rowTop) / 2);
  ASSERT_GE(cols.size(), 5u);
  for (size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GT(inkOf(cellPixels(s, cols[c], cols[c + 1], rowTop - 1, rowEnd)), 0);
  }
  EXPECT_GT(inkOf(cellPixels(s, cols[4], kTable.right, rowTop - 1, rowEnd)), 0) << "the operation";
  // The event table: its titles only, as no event store writes CSV files.
  const auto [eventTop, eventEnd] = firstRow(s, kEvents);
  EXPECT_LT(eventEnd, kEvents.bottom);
  EXPECT_GT(inkIn(s, kEvents.top, eventTop, kEvents), 0) << "the event table's titles";
  EXPECT_EQ(inkIn(s, eventTop, kEvents.bottom, kEvents), 0) << "no events";
}

TEST_F(TablesEndToEnd, TheAccountTableListsTheProjectsAccountsAndOneAddedAtThePanel) {
  ASSERT_TRUE(demo_.openMoreScreen(ac::kWin, int(ac::kColour))) << demo_.console();
  // The rows between the horizontal lines at the number column, the columns between the vertical
  // lines in the title row.
  std::vector<uint16_t> s;
  std::vector<int> rows, cols;
  auto layout = [&] {
    s = demo_.screen();
    if (s.empty()) return false;
    rows = linesDown(s, kAccounts, kAccounts.left + 4);
    if (rows.size() < 5) return false;
    cols = linesAcross(s, kAccounts, (rows[0] + rows[1]) / 2);
    return cols.size() == 6;
  };
  auto cell = [&](int row, int col) {
    return cellPixels(s, cols[col], cols[col + 1], rows[row], rows[row + 1]);
  };
  // The frame may be copied while the rows are still being written: waited for until both are whole.
  auto bothWritten = [&] {
    if (!layout()) return false;
    for (int col = 0; col < 5; ++col)
      if (inkOf(cell(1, col)) == 0 || inkOf(cell(2, col)) == 0) return false;
    return true;
  };
  ASSERT_TRUE(waitFor(bothWritten, 10s)) << demo_.console();
  dump("accounts_two.png");
  // admin and op: every cell written, the names and rights differ, both are the project's ("NO").
  for (int col = 0; col < 5; ++col) {
    SCOPED_TRACE(col);
    EXPECT_GT(inkOf(cell(1, col)), 0);
    EXPECT_GT(inkOf(cell(2, col)), 0);
  }
  EXPECT_NE(cell(1, 1), cell(2, 1)) << "the names";
  EXPECT_NE(cell(1, 2), cell(2, 2)) << "the rights";
  EXPECT_EQ(cell(1, 4), cell(2, 4)) << "both from the project";
  EXPECT_EQ(inkOf(cell(3, 1)), 0) << "two accounts only";
  // An account added at the panel: a third row, marked otherwise than the project's.
  enterAccount(*demo_.panel, "guest", 555, 5, 3, sysreg::kLbAddUser);
  ASSERT_TRUE(waitFor([&] { return layout() && inkOf(cell(3, 1)) > 0 && inkOf(cell(3, 4)) > 0; }, 10s))
      << demo_.console();
  dump("accounts_added.png");
  EXPECT_GT(inkOf(cell(3, 4)), 0);
  EXPECT_NE(cell(3, 4), cell(1, 4)) << "added at the panel";
  EXPECT_EQ(cell(1, 4), cell(2, 4));
}

}  // namespace
}  // namespace gui_program_test
