// The poll's steps from the copy job on, one case each, checked after each turn. (The copy and
// move table on mounted disks and the account results against the project's users have test
// programs of their own in gui_regcomm_files.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrjRcpCpy.h"
#include "gui/services/VUsbDev.h"
#include "platform/gpio_sim.h"
#include "tests/gui_sysregs/poll_board.h"

namespace poll_test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using M = VPLCErrInfo;

// A text over `words` words from LW n, zero-padded, as the other process writes it.
std::vector<RegWrite> LWText(int n, int words, const std::string& s) {
  std::vector<RegWrite> out;
  for (int i = 0; i < words; ++i) {
    const size_t at = size_t(2 * i);
    const int lo = at < s.size() ? uint8_t(s[at]) : 0;
    const int hi = at + 1 < s.size() ? uint8_t(s[at + 1]) : 0;
    out.push_back(LW(n + i, lo | hi << 8));
  }
  return out;
}
std::vector<RegWrite> join(std::vector<RegWrite> a, const std::vector<RegWrite>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The disks of the partition rows mounted by the disk watcher (SD card partition 5, USB disk 1).
// (Lambdas rather than functions in the cases: a function reference binds to an odd address in
// Thumb code, which the undefined-behaviour checker reports.)
const std::function<void(PollBoard&)> mountDisks = [](PollBoard& b) {
  fs::create_directories(b.boardPath("proc"));
  std::ofstream(b.boardPath("proc/partitions")) << "major minor  #blocks  name\n\n"
                                                << " 179     5    7744512 mmcblk0p5\n"
                                                << "   8     1    3915744 sda1\n";
  fs::create_directories(b.boardPath("media/part5"));
  fs::create_directories(b.boardPath("media/sda1"));
  UsbDev.init();
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  FileCpyObj.init();
  VLwObj::forgetCopySource();
};
void putFile(PollBoard& b, const std::string& rel, const std::string& text) {
  fs::create_directories(fs::path(b.boardPath(rel)).parent_path());
  std::ofstream(b.boardPath(rel)) << text;
}
bool exists(PollBoard& b, const std::string& rel) { return fs::exists(b.boardPath(rel)); }
const std::function<void(PollBoard&)> waitJobEnd = [](PollBoard&) {
  for (int i = 0; i < 1000 && !FileCpyObj.isEnd(); ++i) ::usleep(5000);
  ASSERT_TRUE(FileCpyObj.isEnd());
};
std::vector<std::string> linesOf(PollBoard& b, const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : b.logLines(log))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
std::function<void(PollBoard&)> callsOf(const std::string& prefix, Calls want) {
  return [prefix, want](PollBoard&) { EXPECT_EQ(PollBoard::callsOf(prefix), want); };
}

// A model with SRAM enough for a recipe file.
constexpr int kSramModel = 110;

const std::vector<StepCase>& stepCases() {
  static const std::vector<StepCase> cases = {
      // A job that ends well closes the file browser; both ends go back to idle.
      {"CopyJobDoneClosesTheBrowser",
       {{join(join({LB(sysreg::kLbCopyFromLw9300, 1), LW(sysreg::kLwBrowserFunction, 4)},
                   LWText(sysreg::kLwUsbDir, 32, "/disk/usb1/")),
              join(LWText(sysreg::kLwUsbFile, 32, "r1"), {LB(sysreg::kLbCopyJob, 1)})),
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbCopyJob), 0);
           EXPECT_NE(FileCpyObj.state(), VPrjRcpCpy::kIdle);
           EXPECT_EQ(PollBoard::callsOf("close"), Calls{});
         }},
        {{},
         [](PollBoard& b) {
           EXPECT_EQ(PollBoard::callsOf("close"), Calls{"close file browser"});
           EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
           EXPECT_TRUE(exists(b, "media/sda1/r1.rcp"));
           EXPECT_FALSE(PollBoard::messageRaised(M::kMsgCopyFailed));
         },
         waitJobEnd}},
       mountDisks,
       kSramModel},
      {"CopyJobFailedRaises22",
       {{join(join({LB(sysreg::kLbCopyFromLw9300, 1), LW(sysreg::kLwBrowserFunction, 3)},
                   LWText(sysreg::kLwUsbDir, 32, "/disk/usb1/")),
              join(LWText(sysreg::kLwUsbFile, 32, "missing.rcp"), {LB(sysreg::kLbCopyJob, 1)})),
         [](PollBoard& b) { EXPECT_EQ(b.lb(sysreg::kLbCopyJob), 0); }},
        {{},
         [](PollBoard&) {
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgCopyFailed));
           EXPECT_EQ(PollBoard::callsOf("close"), Calls{});
           EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
         },
         waitJobEnd}},
       mountDisks,
       kSramModel},

      // A change rebuilds an open browser and clears its folder and file; no change, no call.
      {"FolderSwitchReopensTheBrowser",
       {{join(join(LWText(sysreg::kLwUsbDir, 32, "/disk/sd/"), LWText(sysreg::kLwUsbFile, 32, "a.txt")),
              {LB(sysreg::kLbFolderTree, 1)}),
         [](PollBoard& b) {
           EXPECT_EQ(PollBoard::callsOf("file browser"), Calls{"file browser 1"});
           EXPECT_EQ(b.lwv(sysreg::kLwUsbDir), 0);
           EXPECT_EQ(b.lwv(sysreg::kLwUsbFile), 0);
         },
         [](PollBoard&) { PollBoard::browserReopens = 1; }},
        {{}, callsOf("file browser", {})},
        {join(LWText(sysreg::kLwUsbDir, 32, "/disk/sd/"), {LB(sysreg::kLbFolderTree, 0)}),
         [](PollBoard& b) {
           EXPECT_EQ(PollBoard::callsOf("file browser"), Calls{"file browser 0"});
           EXPECT_NE(b.lwv(sysreg::kLwUsbDir), 0) << "no browser reopened: the folder stays";
         },
         [](PollBoard&) { PollBoard::browserReopens = 0; }}}},

      // A paste with nothing remembered only clears the command; a cut then a paste moves.
      {"FileCommandCutAndPaste",
       {{{LW(sysreg::kLwFileCommand, 3)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lwv(sysreg::kLwFileCommand), 0);
           EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
         }},
        {join(join(LWText(sysreg::kLwUsbDir, 32, "/disk/sd/"), LWText(sysreg::kLwUsbFile, 32, "a.txt")),
              {LW(sysreg::kLwFileCommand, 2)}),
         [](PollBoard& b) { EXPECT_EQ(b.lwv(sysreg::kLwFileCommand), 0); }},
        {join(join(LWText(sysreg::kLwUsbDir, 32, "/disk/usb1/"), LWText(sysreg::kLwUsbFile, 32, "")),
              {LW(sysreg::kLwFileCommand, 3)}),
         [](PollBoard& b) { EXPECT_EQ(b.lwv(sysreg::kLwFileCommand), 0); }},
        {{},
         [](PollBoard& b) {
           EXPECT_TRUE(exists(b, "media/sda1/a.txt"));
           EXPECT_FALSE(exists(b, "media/part5/a.txt"));
         },
         waitJobEnd}},
       [](PollBoard& b) {
         mountDisks(b);
         putFile(b, "media/part5/a.txt", "a");
       }},

      // 28, 29. The status values raise and withdraw messages 28 and 33 in every turn.
      {"StatusValuesRaiseAndWithdrawMessages",
       {{{LW(sysreg::kLwProfibus, 1), LW(sysreg::kLwPixrelayStatus, 3)},
         [](PollBoard&) {
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgProfibusError));
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgRtcDeviceError));
         }},
        {{LW(sysreg::kLwProfibus, 0), LW(sysreg::kLwPixrelayStatus, 127)},
         [](PollBoard&) {
           EXPECT_FALSE(PollBoard::messageRaised(M::kMsgProfibusError));
           EXPECT_FALSE(PollBoard::messageRaised(M::kMsgRtcDeviceError));
         }},
        {{LW(sysreg::kLwPixrelayStatus, 128)},
         [](PollBoard&) { EXPECT_TRUE(PollBoard::messageRaised(M::kMsgRtcDeviceError)); }},
        {{LW(sysreg::kLwPixrelayStatus, 5)},
         [](PollBoard&) { EXPECT_FALSE(PollBoard::messageRaised(M::kMsgRtcDeviceError)); }}}},

      // Three writes of LW 8000 before the turn: each shows once the previous one was taken.
      {"WatchedWordsShowOneByOne",
       {{{},
         [](PollBoard& b) {
           EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify), 8000);
           EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify + 1), 1);
           EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify + 2), 16);
         },
         [](PollBoard&) {
           for (int16_t v : {11, 12, 13}) VLwObj::Instance().writeLwDat(8000, &v);
         }},
        {{}, [](PollBoard&) { EXPECT_EQ(memWdInfList.count(), 2) << "not yet taken"; }},
        {{LW(sysreg::kLwWatchedNotify + 1, 0)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify + 1), 1);
           EXPECT_EQ(memWdInfList.count(), 1);
         }},
        {{LW(sysreg::kLwWatchedNotify + 1, 0)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify + 1), 1);
           EXPECT_EQ(memWdInfList.count(), 0);
         }},
        {{LW(sysreg::kLwWatchedNotify + 1, 0)},
         [](PollBoard& b) { EXPECT_EQ(b.lwv(sysreg::kLwWatchedNotify + 1), 0); }}}},

      // LB 9904 raises message 32 and is cleared.
      {"Lb9904RaisesMessage32",
       {{{LB(sysreg::kLbRaiseMsg32, 1)},
         [](PollBoard& b) {
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgHistoryNoResponse));
           EXPECT_EQ(b.lb(sysreg::kLbRaiseMsg32), 0);
         }}}},

      // A value: text alpha on in every turn it is 1; nothing turns it off here.
      {"TextAlphaOn",
       {{{}, callsOf("text alpha", {})},
        {{LB(sysreg::kLbTextAlpha, 1)}, callsOf("text alpha", {"text alpha"})},
        {{}, callsOf("text alpha", {"text alpha"})},
        {{LB(sysreg::kLbTextAlpha, 0)}, callsOf("text alpha", {})}}},

      // The flip follows LB 9163 once per change.
      {"ScreenTurnedOncePerChange",
       {{{LB(sysreg::kLbScreenTurn, 1)}, callsOf("flip", {"flip 1"})},
        {{}, callsOf("flip", {})},
        {{LB(sysreg::kLbScreenTurn, 0)}, callsOf("flip", {"flip 0"})}}},

      // The video standard on the decoder node, once per change; a missing node is passed over
      // and not retried.
      {"VideoStandardOncePerChange",
       {{{LB(sysreg::kLbVideoStandard, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/5150a"), Calls{"/dev/5150a 0x3 01000000"});
         }},
        {{}, [](PollBoard& b) { EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/5150a").size(), 1u); }},
        {{LB(sysreg::kLbVideoStandard, 0)},
         [](PollBoard& b) {
           EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/5150a"),
                     (Calls{"/dev/5150a 0x3 01000000", "/dev/5150a 0x3 00000000"}));
         }},
        {{LB(sysreg::kLbVideoStandard, 1)},
         [](PollBoard& b) { EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/5150a").size(), 2u); },
         [](PollBoard& b) { fs::remove(b.boardPath("dev/5150a")); }},
        {{}, [](PollBoard& b) { EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/").size(), 2u); },
         [](PollBoard& b) { std::ofstream(b.boardPath("dev/5150a")).flush(); }}},
       [](PollBoard& b) { std::ofstream(b.boardPath("dev/5150a")).flush(); }},
      {"VideoStandardOnTheQuadDecoder",
       {{{LB(sysreg::kLbVideoStandard, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(linesOf(b, "ioctl.log", "/dev/"), Calls{"/dev/tw2835 0x3 01000000"});
         }}},
       [](PollBoard& b) { std::ofstream(b.boardPath("dev/tw2835")).flush(); },
       33},

      // Inputs GPIO 0 and 57 onto LB 9905-9906; LB 9907 = 0 drives GPIO 54 low in the first
      // turn (the remembered level starts at 1), LB 9908 = 1 drives nothing; then once per change.
      {"BoardIo",
       {{{LB(sysreg::kLbGpioOut85, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbGpioIn0), 1);
           EXPECT_EQ(b.lb(sysreg::kLbGpioIn57), 0);
           EXPECT_EQ(linesOf(b, "gpio.log", "gpio 0.54"), Calls{"gpio 0.54 0"});
           EXPECT_EQ(linesOf(b, "gpio.log", "gpio 0.85"), Calls{});
         }},
        {{LB(sysreg::kLbGpioOut54, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbGpioIn0), 0);
           EXPECT_EQ(linesOf(b, "gpio.log", "gpio 0.54"), (Calls{"gpio 0.54 0", "gpio 0.54 1"}));
         },
         [](PollBoard&) { ASSERT_TRUE(board::sim::gpio_drive_line(0, 0, 0)); }},
        {{}, [](PollBoard& b) { EXPECT_EQ(linesOf(b, "gpio.log", "gpio 0.54").size(), 2u); }}},
       [](PollBoard&) { ASSERT_TRUE(board::sim::gpio_drive_line(0, 0, 1)); }},
      {"BoardIoNotOnModel112",
       {{{},
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbGpioIn0), 0);
           EXPECT_EQ(linesOf(b, "gpio.log", "gpio 1.54"), Calls{});
         }}},
       [](PollBoard&) { ASSERT_TRUE(board::sim::gpio_drive_line(1, 0, 1)); },
       112},

      // Each account bit is cleared after its command; an unknown name raises 34.
      {"AccountCommandsCleared",
       {{join(LWText(sysreg::kLwUserName, 16, "nobody"),
              {LB(sysreg::kLbLogin, 1), LB(sysreg::kLbLogout, 1), LB(sysreg::kLbDeleteUser, 1)}),
         [](PollBoard& b) {
           EXPECT_EQ(VLwObj::Instance().readLBDat(sysreg::kLbLogin, 5), 0);
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgInvalidUserName));
           EXPECT_EQ(b.lw32(sysreg::kLwUserRights), 0);
         }}}},

      // The chosen disks' history cleared by the worker of slot 27; the bits cleared at once.
      {"DiskClearingOfUsbDisk1",
       {{{LB(sysreg::kLbClearDiskFirst + 1, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(VLwObj::Instance().readLBDat(sysreg::kLbClearDiskFirst, 3), 0);
           for (int i = 0; i < 500 && !PollBoard::messageRaised(M::kMsgOperationComplete); ++i) ::usleep(10000);
           EXPECT_TRUE(PollBoard::messageRaised(M::kMsgOperationComplete));
           EXPECT_FALSE(exists(b, "media/sda1/historystore/b.evt"));
           EXPECT_TRUE(exists(b, "media/part5/historystore/a.evt"));
         }}},
       [](PollBoard& b) {
         mountDisks(b);
         putFile(b, "media/part5/historystore/a.evt", "x");
         putFile(b, "media/sda1/historystore/b.evt", "y");
       }},

      // The message mask from LW 9296-9299 in every turn.
      {"MessageMask",
       {{{LW(sysreg::kLwMsgMask, 0x0001), LW(sysreg::kLwMsgMask + 1, 0x8000), LW(sysreg::kLwMsgMask + 2, 0x0008)},
         [](PollBoard&) {
           EXPECT_EQ(M::maskCtrl[0].load(), 0x80000001u);
           EXPECT_EQ(M::maskCtrl[1].load(), 0x8u);
         }},
        {{LW(sysreg::kLwMsgMask, 0), LW(sysreg::kLwMsgMask + 1, 0), LW(sysreg::kLwMsgMask + 2, 0)},
         [](PollBoard&) {
           EXPECT_EQ(M::maskCtrl[0].load(), 0u);
           EXPECT_EQ(M::maskCtrl[1].load(), 0u);
         }}}},
  };
  return cases;
}

class PollStepsFiles : public PollStepBoard {
 protected:
  void TearDown() override {
    // No copy worker may outlive its board.
    for (int i = 0; i < 500 && FileCpyObj.isStart(); ++i) ::usleep(10000);
    FileCpyObj.init();
    VLwObj::forgetCopySource();
    PollStepBoard::TearDown();
  }
};

TEST_P(PollStepsFiles, ActsAsTheRegistersAskAfterOneTurn) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SecondHalf, PollStepsFiles, ::testing::ValuesIn(stepCases()), caseName);

}  // namespace
}  // namespace poll_test
