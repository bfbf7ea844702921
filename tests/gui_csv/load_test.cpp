// The project load with the run time's own hooks: the launcher's clear request in LW 9904 carried
// out once, and the operation log written to the disk the project names.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VGlobData.h"
#include "gui/services/VRecOper.h"
#include "tests/gui_screen/project_board.h"
#include "tests/support/zone_scope.h"
#include "tools/projectbuilder/project_builder.h"

namespace csv_test {
namespace {

namespace fs = std::filesystem;
namespace pb = project_builder;

// Runs a project load on a test board and checks what it leaves on the disks. A test places files,
// sets registers, builds a project and opens it; readGlobalData then carries out the pending clear
// request and sets up the operation log, after which a queued line can be stored. The log writer
// lives in the VRecOper singleton and would outlast the test, so TearDown drops it with init(0, 0)
// before the base class takes the board down.
class ProjectLoad : public screen_test::ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    // A fatal check in the base SetUp returns only from that function, so the failure has to be
    // asked for here.
    if (HasFatalFailure()) return;
    system_info = VSysInfo{800, 480, 16, 800 * 480 * 2};
  }
  void TearDown() override {
    VRecOper::Instance().init(0, 0);
    ProjectBoard::TearDown();
  }
  std::string at(const std::string& rel) const { return board_.path(rel); }
  void touch(const std::string& rel, const std::string& text = "x") const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
  }
  bool exists(const std::string& rel) const { return fs::exists(at(rel)); }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void setLw(int addr, uint16_t v) {
    uint8_t b[2];
    byteio::put_u16le(b, v);
    ASSERT_EQ(lw().writeLwDat(addr, b), 1);
  }
};

// Widens plain ASCII to little-endian UTF-16 with a zero after each byte; the byte order mark is
// left to the caller.
std::string u16(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST_F(ProjectLoad, CarriesOutTheClearRequestOnceAndWritesTheLog) {
  const std::vector<std::string> cleared = {"historystore/hevt0001.evt", "historystore/htrd0001.trd",
                                            "event/alarms/20270305.csv", "trend/temps/20270305.csv"};
  const std::vector<std::string> kept = {"exmem/emi0.erp", "log/ops/20270304.csv", "scr/shot0.bmp"};
  for (const char* disk : {"disk/sd/", "disk/usb1/"}) {
    for (const std::string& f : cleared) touch(disk + f);
    for (const std::string& f : kept) touch(disk + f);
  }
  touch("work/frw0.frp");
  lw().setLBDat(sysreg::kLbSdPresent, 1);
  // Has to be in the register before readGlobalData, which acts on it during the load.
  setLw(sysreg::kLwClearHistory, 6);

  pb::Project p;
  // The log writer is made only for formats above 25.
  p.formatVersion = 26;
  CsvSettingsRecord log;
  log.setName("ops");
  p.operLog = log;
  p.operLogDisk = 1;
  auto f = p.build();
  ASSERT_TRUE(f.has_value());
  openProject(*f);
  ASSERT_EQ(readGlobalData(), 1);

  for (const char* disk : {"disk/sd/", "disk/usb1/"}) {
    for (const std::string& file : cleared) EXPECT_FALSE(exists(disk + file)) << disk << file;
    for (const std::string& file : kept) EXPECT_TRUE(exists(disk + file)) << disk << file;
  }
  EXPECT_TRUE(exists("work/frw0.frp"));
  // The load sets the word back to 0, which keeps the second load below from clearing again.
  EXPECT_EQ(lwWord(sysreg::kLwClearHistory), 0);

  // A line queued as the accounts queue it, taken by the writer.
  ASSERT_NE(VRecOper::Instance().csvLog(), nullptr);
  const std::u16string text = u"op\tLog in";
  OperCsvItem item;
  item.sec = 1804234502;  // 2027-03-05 08:15:02 UTC
  // The text is 9 units, 18 bytes, without a terminator, so this length is what marks its end.
  item.length = static_cast<int32_t>(text.size());
  item.text = static_cast<unsigned short*>(VMallocSysHeap(static_cast<unsigned>(2 * text.size())));
  ASSERT_NE(item.text, nullptr);
  std::memcpy(item.text, text.data(), 2 * text.size());
  ASSERT_EQ(operCsvList.post(item), 1);
  // Has to be in place before storeQueued: the seconds become a local day and time, which would
  // otherwise depend on the machine's zone.
  test_support::ZoneScope utc("UTC");
  EXPECT_EQ(VRecOper::Instance().storeQueued(), 1);
  EXPECT_EQ(slurp("disk/sd/log/ops/20270305.csv"),
            "\xFF\xFE" + u16("TIME\tUSER\tCONTENT\t\n08:15:02\top\tLog in\t\n"));

  // The next load finds no request.
  touch("disk/sd/event/alarms/20270306.csv");
  openProject(*f);
  ASSERT_EQ(readGlobalData(), 1);
  EXPECT_TRUE(exists("disk/sd/event/alarms/20270306.csv"));
}

}  // namespace
}  // namespace csv_test
