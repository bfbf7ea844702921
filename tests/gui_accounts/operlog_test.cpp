// The operation-log lines of the account actions and of other callers of recOper, as the log
// thread takes them from operCsvList; a full queue; no password anywhere in the output.
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts_board.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSlab.h"
#include "gui/registers/VSysRegs.h"
#include "shared/csv_record.h"
#include "tests/support/zone_scope.h"

namespace accounts_test {
namespace {

using R = VAuthUserInf;

class OperLog : public AccountsBoard {
 protected:
  void SetUp() override {
    AccountsBoard::SetUp();
    if (HasFatalFailure()) return;
    startProject(accountsProject());
  }
  static std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  int recOper(const std::u16string& text, int length = -2) {
    std::vector<unsigned short> units(text.begin(), text.end());
    return auth().recOper(units.data(), length == -2 ? static_cast<int>(units.size()) : length);
  }
  static unsigned slabObjects(unsigned bytes) {
    VMutexLock lock(mutex_memalloc);
    return VCache::objCacheArr[VCache::classOf(bytes)].objectsInUse();
  }
};

TEST_F(OperLog, LinesUnitByUnit) {
  timeval before{};
  gettimeofday(&before, nullptr);
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  const std::vector<OperLine> first = OperRecorder::get().wait(1);
  timeval after{};
  gettimeofday(&after, nullptr);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text,
            (std::u16string{u'a', u'd', u'm', u'i', u'n', 0x0009, u'L', u'o', u'g', u' ', u'i', u'n'}));
  const int64_t at = int64_t{first[0].sec} * 1000000 + first[0].usec;
  EXPECT_GE(at, int64_t{before.tv_sec} * 1000000 + before.tv_usec);
  EXPECT_LE(at, int64_t{after.tv_sec} * 1000000 + after.tv_usec);
  EXPECT_LT(first[0].usec, 1000000u);

  // A component's line: the user, a tab and its text; length 0, a negative length and no text
  // give the user and the tab alone.
  EXPECT_EQ(recOper(u"Lamp 3(ON)"), 1);
  EXPECT_EQ(recOper(u"Lamp 3(ON)", 4), 1);
  EXPECT_EQ(recOper(u"ignored", 0), 1);
  EXPECT_EQ(recOper(u"ignored", -1), 1);
  EXPECT_EQ(auth().recOper(nullptr, 5), 1);
  auth().logout();
  // Nobody logged in: the line starts with the tab.
  ASSERT_EQ(addUser("a,b,", 5), R::kDone);
  // A comma in the name becomes a tab.
  ASSERT_EQ(login("a,b,", 5), R::kDone);
  // A name of the whole 32 bytes has no terminator in the field.
  const std::string full(32, 'x');
  ASSERT_EQ(addUser(full, 6), R::kDone);
  ASSERT_EQ(login(full, 6), R::kDone);
  EXPECT_EQ(OperRecorder::get().texts(12),
            (std::vector<std::u16string>{u"admin\tLog in", u"admin\tLamp 3(ON)", u"admin\tLamp", u"admin\t",
                                         u"admin\t", u"admin\t", u"admin\tLog out", u"\tAdd userinfo",
                                         u"a\tb\t\tLog in", u"a\tb\t\tAdd userinfo", u"a\tb\t\tLog out",
                                         u16(full) + u"\tLog in"}));
}

TEST_F(OperLog, AFullQueueDropsTheLineAndFreesIt) {
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  ASSERT_EQ(OperRecorder::get().wait(1).size(), 1u);
  ASSERT_TRUE(queueDrained());
  const std::u16string text = u"Set word 40";
  const unsigned bytes = static_cast<unsigned>(2 * (6 + text.size()));  // "admin", tab, text
  const unsigned before = slabObjects(bytes);
  // The writer holds the next line, so the queue behind it fills: 63 lines fit.
  OperRecorder::get().hold(true);
  ASSERT_EQ(recOper(text), 1);
  ASSERT_EQ(OperRecorder::get().wait(2).size(), 2u);
  int queued = 0;
  for (int i = 0; i < 70; ++i) queued += recOper(text);
  EXPECT_EQ(queued, kOperCsvSlots - 1);
  EXPECT_TRUE(operCsvList.full());
  EXPECT_EQ(slabObjects(bytes), before + 1 + kOperCsvSlots - 1) << "the dropped lines were freed";
  OperRecorder::get().hold(false);
  EXPECT_EQ(OperRecorder::get().wait(2 + kOperCsvSlots - 1).size(), 2u + kOperCsvSlots - 1);
  ASSERT_TRUE(queueDrained());
  // The writer thread frees each line after writing it.
  for (int i = 0; i < 500 && slabObjects(bytes) != before; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(slabObjects(bytes), before);
}

TEST_F(OperLog, WithoutAWriterLinesAreOnlyFreed) {
  VRecOper::Instance().setWriter(nullptr);
  const unsigned bytes = 2 * 13;  // tab and "Add userinfo"
  const unsigned before = slabObjects(bytes);
  ASSERT_EQ(addUser("night", 1), R::kDone);
  ASSERT_TRUE(queueDrained());
  for (int i = 0; i < 500 && slabObjects(bytes) != before; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(slabObjects(bytes), before);
  EXPECT_TRUE(OperRecorder::get().wait(1, 50ms).empty());
  EXPECT_EQ(isSlotBusy(kSlotOperCsv), 1);
}

TEST_F(OperLog, NoPasswordInTheConsoleOrTheLines) {
  const uint32_t secrets[] = {kAdminPassword, kAdminPassword + 1, 482913, 864209};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(login("admin", kAdminPassword + 1), R::kBadPassword);
  EXPECT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(addUser("night", 482913), R::kDone);
  EXPECT_EQ(login("night", 482913), R::kDone);
  enter("", 864209, 864209);
  EXPECT_EQ(auth().chgPswd(), R::kDone);
  EXPECT_EQ(delUser("night", 864209), R::kDone);
  const std::vector<std::u16string> lines = OperRecorder::get().texts(6);
  const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  for (uint32_t s : secrets) {
    char dec[16], hex[16];
    std::snprintf(dec, sizeof dec, "%u", s);
    std::snprintf(hex, sizeof hex, "%x", s);
    EXPECT_EQ(console.find(dec), std::string::npos) << dec;
    EXPECT_EQ(console.find(hex), std::string::npos) << hex;
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], u"night\tChange user password");
  for (const std::u16string& l : lines) {
    for (char16_t c : l) EXPECT_FALSE(c >= u'0' && c <= u'9') << std::string(l.begin(), l.end());
  }
  EXPECT_EQ(get2Lw(sysreg::kLwUserPassword), 0u);
  EXPECT_EQ(get2Lw(sysreg::kLwPasswordConfirm), 0u);
}

// With the project's log record the thread writes the lines into today's file on the SD card.
TEST_F(OperLog, LinesReachTheProjectsLogFile) {
  test_support::ZoneScope utc("UTC");
  pb::Project p = accountsProject();
  CsvSettingsRecord rec;
  rec.setName("ops");
  p.operLog = rec;
  p.operLogDisk = 1;
  startProject(p);
  ASSERT_FALSE(HasFatalFailure());
  std::filesystem::create_directories(board_.path("disk/sd/log"));
  setLb(sysreg::kLbSdPresent, true);
  VRecOper::Instance().init(glob_append_info.i32At(pb::settings::kOperLogRecord), 1);
  ASSERT_NE(VRecOper::Instance().csvLog(), nullptr);

  timeval now{};
  gettimeofday(&now, nullptr);
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(recOper(u"Lamp 3(ON)"), 1);
  std::tm t{};
  const time_t sec = now.tv_sec;
  gmtime_r(&sec, &t);
  char day[40];
  std::snprintf(day, sizeof day, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  const std::string file = board_.path(std::string("disk/sd/log/ops/") + day + ".csv");
  // Both lines, each "time TAB user TAB text TAB LF" in UTF-16 behind the title.
  std::string text;
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(text.begin(), text.end(), '\n') >= 3) break;
    std::this_thread::sleep_for(10ms);
  }
  std::string narrow;
  for (size_t i = 2; i + 1 < text.size(); i += 2) narrow.push_back(text[i]);
  ASSERT_EQ(text.substr(0, 2), "\xFF\xFE");
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::stringstream ss(narrow);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
  }();
  ASSERT_EQ(lines.size(), 3u) << narrow;
  EXPECT_EQ(lines[0], "TIME\tUSER\tCONTENT\t");
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_GT(lines[i].size(), 9u);
    EXPECT_EQ(lines[i][2], ':');
    EXPECT_EQ(lines[i][8], '\t');
  }
  EXPECT_EQ(lines[1].substr(9), "admin\tLog in\t");
  EXPECT_EQ(lines[2].substr(9), "admin\tLamp 3(ON)\t");
  ASSERT_TRUE(queueDrained());
  VRecOper::Instance().init(0, 0);
  VRecOper::Instance().setWriter(&OperRecorder::write);
}

}  // namespace
}  // namespace accounts_test
