// The print thread with the project's printer plug-in: the order it takes the queues in, and each
// way a job fails (message 7, LB 9016) while leaving the port closed, the plug-in unloaded and the
// heap as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/gui_history_print/print_board.h"
#include "tests/support/wait.h"

namespace print_pipeline_test {
namespace {

using namespace std::chrono_literals;
using PrintThread = PrintBoard;

TEST_F(PrintThread, MainQueueJobsPrintBeforeChartJobsQueuedEarlier) {
  VPrintItem job;
  for (const char* t : {"c1 ", "c2 "}) {
    textJob(job, t);
    ASSERT_TRUE(queue(job, VPrintItem::kChartQueue));
  }
  for (const char* t : {"m1 ", "m2 ", "m3 "}) {
    textJob(job, t);
    ASSERT_TRUE(queue(job, VPrintItem::kMainQueue));
  }
  // Without the pipeline no thread ran; the thread then finds all five waiting.
  EXPECT_EQ(isSlotBusy(kSlotPrint), 0);
  installPrintThread();
  ASSERT_EQ(createSlotThread(kSlotPrint, VPrintItem::printThread, nullptr, 0), 1);
  const std::string want = "m1 m2 m3 c1 c2 ";
  EXPECT_TRUE(test_support::waitFor([&] { return port() == want; }, 10s)) << port();
  // The plug-in's call is recorded after its text reached the port.
  EXPECT_TRUE(test_support::waitFor([&] { return calls().size() == 5u; }, 10s)) << calls().size();
  EXPECT_FALSE(lb(sysreg::kLbPrintError));
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgPrintError), 0);

  // Idle, the thread waits for work; a later request wakes it.
  textJob(job, "c3 ");
  ASSERT_TRUE(queue(job, VPrintItem::kChartQueue));
  EXPECT_TRUE(test_support::waitFor([&] { return port() == want + "c3 "; }, 10s)) << port();
  EXPECT_EQ(isSlotBusy(kSlotPrint), 1);
}

// The first job into an empty queue starts the installed thread; it then runs on.
TEST_F(PrintThread, TheFirstAcceptedRequestStartsTheThread) {
  installPrintThread();
  EXPECT_EQ(isSlotBusy(kSlotPrint), 0);
  VPrintItem job;
  textJob(job, "one ");
  ASSERT_TRUE(queue(job, VPrintItem::kMainQueue));
  EXPECT_EQ(isSlotBusy(kSlotPrint), 1);
  const uint32_t started = slotStartNumber(kSlotPrint);
  EXPECT_TRUE(test_support::waitFor([&] { return port() == "one "; }, 10s)) << port();
  textJob(job, "two ");
  ASSERT_TRUE(queue(job, VPrintItem::kChartQueue));
  EXPECT_TRUE(test_support::waitFor([&] { return port() == "one two "; }, 10s)) << port();
  EXPECT_EQ(slotStartNumber(kSlotPrint), started);
}

TEST_F(PrintThread, EveryFailureRaisesPrintErrorAndReleasesPortAndPlugin) {
  struct Case {
    const char* what;
    std::string conf;
    int32_t port;
    std::vector<std::string> calls;  // what reached the plug-in
  } cases[] = {
      {"another model", "id=6\n", 0, {}},
      {"feed before gives 0", "id=5\nfeed=0\n", 0, {"feed 0"}},
      {"no print routine", "id=5\nprint=none\n", 0, {"feed 1", "feed 1"}},
      {"print gives 0", "id=5\nprint=0\n", 0, {"feed 1", "print 2 0 0 3 0", "feed 1"}},
      {"port 5", "id=5\n", 5, {}},
      {"port -1", "id=5\n", -1, {}},
      {"no device", "id=5\n", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printer(c.conf);
    setPort(c.port);
    fs::remove(board_.path("log/printer.log"));
    setLb(sysreg::kLbPrintError, false);
    VSysMsg::clearErrorInfo(VSysMsg::kMsgPrintError);
    const int fds = openFds();
    const uint64_t used = VSysHeapRecord::usedSize();
    VPrintItem job;
    textJob(job, "abc", 1 | 4);
    EXPECT_FALSE(printOneJob(job));
    EXPECT_EQ(job.printDat, nullptr);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgPrintError), 1);
    EXPECT_TRUE(lb(sysreg::kLbPrintError));
    EXPECT_FALSE(lb(sysreg::kLbPrinting));
    EXPECT_EQ(openFds(), fds);
    EXPECT_FALSE(pluginLoaded());
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
    EXPECT_EQ(port(), "");
  }

  // A later good job clears LB 9016; message 7 stays until its display time ends.
  printer("id=5\n");
  setPort(0);
  VPrintItem job;
  textJob(job, "ok");
  EXPECT_TRUE(printOneJob(job));
  EXPECT_FALSE(lb(sysreg::kLbPrintError));
  EXPECT_EQ(port(), "ok");
}

TEST_F(PrintThread, FeedsFollowTheFlagsAndTheFeedAfterDoesNotFailTheJob) {
  struct Case {
    const char* what;
    std::string conf;
    uint8_t flags;
    bool printed;
    std::vector<std::string> calls;
  } cases[] = {
      {"no flags", "id=5\n", 0, true, {"print 2 0 0 2 1"}},
      {"before", "id=5\n", 1, true, {"feed 1", "print 2 0 0 2 1"}},
      {"after", "id=5\n", 4, true, {"print 2 0 0 2 1", "feed 1"}},
      {"after gives 0", "id=5\nfeed=1,0\n", 1 | 4, true, {"feed 1", "print 2 0 0 2 1", "feed 0"}},
      {"turned only (the producer's bit)", "id=5\n", 2, true, {"print 2 0 0 2 1"}},
      {"no feed routine", "id=5\nfeed=none\n", 1 | 4, true, {"print 2 0 0 2 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printer(c.conf);
    fs::remove(board_.path("log/printer.log"));
    put(board_.path("dev/lp0"), std::string());
    setLb(sysreg::kLbPrintError, true);
    VPrintItem job;
    textJob(job, "ab", c.flags);
    EXPECT_EQ(printOneJob(job), c.printed);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(lb(sysreg::kLbPrintError), !c.printed);
    EXPECT_EQ(port(), "ab");
  }
}

// A plug-in that gives no driver block cannot be the configured printer: the job fails, nothing is
// read through the null block.
TEST_F(PrintThread, APluginWithoutABlockFailsTheJob) {
  installPlugin(LPT_NOBLOCK_PLUGIN);
  const int fds = openFds();
  VPrintItem job;
  textJob(job, "abc", 1);
  EXPECT_FALSE(printOneJob(job));
  EXPECT_TRUE(lb(sysreg::kLbPrintError));
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgPrintError), 1);
  EXPECT_EQ(openFds(), fds);
  EXPECT_FALSE(pluginLoaded());
}

// The driver block is read with the plug-in's layout: eight words, the two routines first.
static_assert(offsetof(PrinterDriverInfo, _pFPrint) == offsetof(lpt_sim::DriverBlock, print));
static_assert(offsetof(PrinterDriverInfo, _pFPaperFeed) == offsetof(lpt_sim::DriverBlock, feed));
static_assert(offsetof(PrinterDriverInfo, _id) == offsetof(lpt_sim::DriverBlock, id));
static_assert(offsetof(PrinterDriverInfo, _wAmplifies) == offsetof(lpt_sim::DriverBlock, wAmplifies));
static_assert(offsetof(PrinterDriverInfo, _hAmplifies) == offsetof(lpt_sim::DriverBlock, hAmplifies));
static_assert(offsetof(PrinterDriverInfo, _printMode) == offsetof(lpt_sim::DriverBlock, printMode));
static_assert(offsetof(PrinterDriverInfo, _wDivisor) == offsetof(lpt_sim::DriverBlock, wDivisor));
static_assert(offsetof(PrinterDriverInfo, _hDivisor) == offsetof(lpt_sim::DriverBlock, hDivisor));
static_assert(sizeof(PrinterDriverInfo) == sizeof(lpt_sim::DriverBlock));

// Projects before format version 23 have no port word: the job goes to port 0.
TEST_F(PrintThread, OlderProjectsPrintOnPortZero) {
  setPort(3);
  glob_start_area.words[2] = 22;
  EXPECT_EQ(printPortOfProject(), 0);
  VPrintItem job;
  textJob(job, "old");
  EXPECT_TRUE(printOneJob(job));
  EXPECT_EQ(port(), "old");
  glob_start_area.words[2] = 23;
  EXPECT_EQ(printPortOfProject(), 3);
}

// The fixed block the plug-in gives without a configuration is another model than 5.
TEST_F(PrintThread, TheUnconfiguredPluginIsItsOwnModel) {
  fs::remove(work(lpt_sim::kConfName));
  glob_append_info.setU32(4 * kPrinterModelWord, lpt_sim::kPrinterId);
  VPrintItem job;
  textJob(job, "hi", 1);
  EXPECT_TRUE(printOneJob(job));
  EXPECT_EQ(port(), std::string(lpt_sim::kFeedLine) + lpt_sim::kPrintHead + " 2 0 0 2\nhi");
}

}  // namespace
}  // namespace print_pipeline_test
