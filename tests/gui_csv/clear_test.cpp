// Clearing recorded data: the start-up request of LW 9904 (files, recipe words outside the kept
// ranges) and the run-time clearing of chosen disks.
#include <unistd.h>

#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VErwObj.h"
#include "gui/services/VClrLogInf.h"
#include "tests/gui_csv/csv_board.h"

namespace csv_test {
namespace {

constexpr size_t kSram = 131072;
constexpr int kRwWords = (kSram - 1024) / 2;

// The history and recipe files of one disk, relative to the disk root.
const std::vector<std::string> kEvtFiles = {"historystore/hevt0001.evt", "event/alarms/20270305.csv",
                                            "event/alarms/20270304.csv"};
const std::vector<std::string> kSampFiles = {"historystore/htrd0001.trd", "trend/temps/20270305.csv"};
const std::vector<std::string> kErwFiles = {"exmem/emi0.erp"};
const std::vector<std::string> kOtherFiles = {"log/ops/20270305.csv", "scr/shot0.bmp",
                                              "historystore/notes.txt"};

class ClearHistory : public CsvBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 24;
    return o;
  }
  void SetUp() override {
    CsvBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(VSysInfo::sysSramSize(), kSram);
    char* here = ::getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    oldCwd_ = here;
    std::free(here);
    // "frw0.frp" lies in the working directory.
    ASSERT_EQ(::chdir(board_.workDir().c_str()), 0);
  }
  void TearDown() override {
    if (!oldCwd_.empty()) {
      EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    }
    CsvBoard::TearDown();
  }

  void putAll(int disk, const std::vector<std::string>& files) {
    for (const std::string& f : files) put(diskRel(disk) + "/" + f, "x");
  }
  void putEverything(int disk) {
    for (const auto* set : {&kEvtFiles, &kSampFiles, &kErwFiles, &kOtherFiles}) putAll(disk, *set);
  }
  // Which of the files are still there.
  std::vector<bool> left(int disk, const std::vector<std::string>& files) const {
    std::vector<bool> out;
    for (const std::string& f : files) out.push_back(exists(diskRel(disk) + "/" + f));
    return out;
  }
  static std::vector<bool> all(size_t n, bool v) { return std::vector<bool>(n, v); }

  void fillRw(uint8_t v) { putSram(1024, std::vector<uint8_t>(kSram - 1024, v)); }
  // Words [from, to) of the RW space all hold v in both bytes.
  ::testing::AssertionResult rwIs(int from, int to, uint8_t v) {
    const std::vector<uint8_t> b =
        sramBytes(1024 + 2 * static_cast<size_t>(from), 2 * static_cast<size_t>(to - from));
    for (size_t i = 0; i < b.size(); ++i)
      if (b[i] != v) return ::testing::AssertionFailure() << "word " << from + static_cast<int>(i / 2);
    return ::testing::AssertionSuccess();
  }
  uint16_t lw9904() { return lw().readLwDat(sysreg::kLwClearHistory); }

  std::string oldCwd_;
};

TEST_F(ClearHistory, TheRequestDeletesWhatItsBitsName) {
  struct Case {
    uint16_t request;
    bool evt, samp, erw, frw;
  };
  const std::vector<Case> cases = {
      {6, true, true, false, false},  {8, false, false, true, false},  {16, false, false, false, true},
      {2, true, false, false, false}, {0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    unmount(3);  // a disk that is not mounted has no folders to clear: it is skipped
    fs::remove_all(path("disk/usb2"));
    for (int d = 1; d <= 2; ++d) putEverything(d);
    put("work/frw0.frp", "frw");
    fillRw(0xEE);
    setLw(sysreg::kLwClearHistory, c.request);

    VClrLogInf* req = VClrLogInf::Instance();
    ASSERT_NE(req, nullptr);
    req->init();
    EXPECT_EQ(req->isClrEvt(), c.evt ? 1 : 0);
    EXPECT_EQ(req->isClrSamp(), c.samp ? 1 : 0);
    EXPECT_EQ(req->isClrErw(), c.erw ? 1 : 0);
    EXPECT_EQ(req->isClrFrw(), c.frw ? 1 : 0);
    EXPECT_EQ(req->isClrRw(), 0);
    EXPECT_EQ(req->add2(0, 10), 0);  // no recipe clearing asked: nothing to keep
    for (int d = 1; d <= 2; ++d) {
      SCOPED_TRACE(d);
      EXPECT_EQ(left(d, kEvtFiles), all(kEvtFiles.size(), !c.evt));
      EXPECT_EQ(left(d, kSampFiles), all(kSampFiles.size(), !c.samp));
      EXPECT_EQ(left(d, kErwFiles), all(kErwFiles.size(), !c.erw));
      EXPECT_EQ(left(d, kOtherFiles), all(kOtherFiles.size(), true));
    }
    EXPECT_EQ(exists("work/frw0.frp"), !c.frw);
    req->finish();
    EXPECT_EQ(lw9904(), 0);
    EXPECT_TRUE(rwIs(0, kRwWords, 0xEE));
  }
}

TEST_F(ClearHistory, KeptRangesMergeAndSurviveTheRecipeClearing) {
  fillRw(0xEE);
  setLw(sysreg::kLwClearHistory, 1);
  VClrLogInf* req = VClrLogInf::Instance();
  ASSERT_NE(req, nullptr);
  req->init();
  ASSERT_EQ(req->isClrRw(), 1);
  EXPECT_EQ(req->add2(100, 50), 1);
  EXPECT_EQ(req->add2(120, 100), 1);
  ASSERT_EQ(req->count, 1);
  EXPECT_EQ(req->ranges[0][0], 100);
  EXPECT_EQ(req->ranges[0][1], 120);
  req->finish();
  EXPECT_TRUE(rwIs(0, 100, 0));
  EXPECT_TRUE(rwIs(100, 220, 0xEE));
  EXPECT_TRUE(rwIs(220, kRwWords, 0));
  EXPECT_EQ(lw9904(), 0);
  EXPECT_EQ(sramBytes(kSram - 2, 2), std::vector<uint8_t>(2, 0));
}

TEST_F(ClearHistory, TheRangeListStaysSortedAndDisjoint) {
  setLw(sysreg::kLwClearHistory, 1);
  VClrLogInf* req = VClrLogInf::Instance();
  ASSERT_NE(req, nullptr);
  req->init();
  auto list = [&] {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < req->count; ++i) out.emplace_back(req->ranges[i][0], req->ranges[i][1]);
    return out;
  };
  using L = std::vector<std::pair<int, int>>;
  req->add2(500, 10);
  req->add2(600, 10);
  req->add2(50, 5);
  EXPECT_EQ(list(), (L{{50, 5}, {500, 10}, {600, 10}}));
  // A range reaching over two later ones takes them in.
  req->add2(400, 300);
  EXPECT_EQ(list(), (L{{50, 5}, {400, 300}}));
  // Touching is no overlap; a range inside another changes nothing but the span.
  req->add2(55, 5);
  req->add2(450, 10);
  EXPECT_EQ(list(), (L{{50, 5}, {55, 5}, {400, 300}}));
  // One range joining two neighbours.
  req->add2(58, 400);
  EXPECT_EQ(list(), (L{{50, 5}, {55, 645}}));
  EXPECT_EQ(req->add2(-1, 5), 0);
  EXPECT_EQ(req->add2(5, 0), 0);
  EXPECT_EQ(VClrLogInf::isCross(req->ranges[0], req->ranges[1]), 0);
  // A full list takes no further range, but still merges into what it holds.
  req->count = 0;
  for (int i = 0; i < VClrLogInf::kMaxRanges; ++i) ASSERT_EQ(req->add2(10 * i, 5), 1) << i;
  EXPECT_EQ(req->add2(10 * VClrLogInf::kMaxRanges, 5), 0);
  EXPECT_EQ(req->count, VClrLogInf::kMaxRanges);
  EXPECT_EQ(req->add2(3, 10), 1);
  EXPECT_EQ(req->count, VClrLogInf::kMaxRanges - 1);
  EXPECT_EQ(req->ranges[0][0], 0);
  EXPECT_EQ(req->ranges[0][1], 15);
  req->count = 0;
  req->finish();
}

TEST_F(ClearHistory, WithoutAKeptRangeEveryRecipeWordIsCleared) {
  fillRw(0xEE);
  setLw(sysreg::kLwClearHistory, 1 | 4);
  putEverything(1);
  VClrLogInf* req = VClrLogInf::Instance();
  ASSERT_NE(req, nullptr);
  req->init();
  // The recipe words go only at the end of the load, after the stores have named theirs.
  EXPECT_TRUE(rwIs(0, kRwWords, 0xEE));
  EXPECT_EQ(left(1, kSampFiles), all(kSampFiles.size(), false));
  req->finish();
  EXPECT_TRUE(rwIs(0, kRwWords, 0));
  EXPECT_EQ(lw9904(), 0);
  // The object went with finish: the next load starts afresh.
  VClrLogInf* next = VClrLogInf::Instance();
  ASSERT_NE(next, nullptr);
  next->init();
  EXPECT_EQ(next->flags, 0u);
  next->finish();
}

TEST_F(ClearHistory, ClrDiskTouchesOnlyTheChosenDisks) {
  for (int d = 1; d <= 3; ++d) putEverything(d);
  ASSERT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgOperationComplete), 0);
  EXPECT_EQ(VClrLogInf::ClrDisk(reinterpret_cast<void*>(uintptr_t{VClrLogInf::kDiskUsb1})), nullptr);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgOperationComplete), 1);
  for (int d : {1, 3}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(left(d, kEvtFiles), all(kEvtFiles.size(), true));
    EXPECT_EQ(left(d, kOtherFiles), all(kOtherFiles.size(), true));
  }
  EXPECT_EQ(left(2, kEvtFiles), all(kEvtFiles.size(), false));
  EXPECT_EQ(left(2, kSampFiles), all(kSampFiles.size(), false));
  EXPECT_EQ(left(2, kOtherFiles), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(left(2, kErwFiles), all(kErwFiles.size(), true));
  // The folders stay for the writers.
  EXPECT_TRUE(exists("disk/usb1/event/alarms"));

  // SD card and USB disk 2 together; a disk without folders is skipped.
  fs::remove_all(path("disk/usb2"));
  VClrLogInf::ClrDisk(reinterpret_cast<void*>(uintptr_t{VClrLogInf::kDiskSd | VClrLogInf::kDiskUsb2}));
  EXPECT_EQ(left(1, kEvtFiles), all(kEvtFiles.size(), false));
}

}  // namespace
}  // namespace csv_test
