// The poll's steps of status messages, watched words, alpha, flip, video standard, board I/O, disk
// clearing and the message mask, each run alone against the board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "platform/gpio_sim.h"
#include "tests/gui_regcomm_files/files_board.h"
#include "tests/support/wait.h"

namespace files_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the poll's steps one at a time: a test writes LW words or LB bits, calls a single step and
// reads the outcome from registers, raised messages, the recorder or a log. Several steps act on a
// change and remember the last value between calls, so the order of writes and calls matters, and
// repeating a value shows that nothing is done twice. The status and mask steps follow the current
// words instead.
class Steps : public FilesBoard {
 protected:
  static bool raised(int msg) { return VPLCErrInfo::isErrorInfo(msg) != 0; }
  // Keeps the lines that begin with prefix, in log order. It returns the whole log each time,
  // unlike newCommands(), so expected lists grow over a test.
  std::vector<std::string> lines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : logLines(log))
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(Steps, StatusValuesRaiseAndWithdrawMessages28And33) {
  struct Case {
    int lw9145, lw9146;
    bool msg28, msg33;
  };
  // The rows depend on their order: {1, 3} raises both messages and {0, 127} must withdraw them
  // again. {-1, 5} then raises 28 alone, so a negative word counts as an error too, and {0, 128}
  // raises 33 alone.
  for (const Case& c : {Case{0, 0, false, false}, Case{1, 3, true, true}, Case{0, 127, false, false},
                        Case{-1, 5, true, false}, Case{0, 128, false, true}, Case{0, 4, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.lw9145 << " " << c.lw9146);
    word(sysreg::kLwProfibus, c.lw9145);
    word(sysreg::kLwPixrelayStatus, c.lw9146);
    lw().disposeStatusMsgs();
    EXPECT_EQ(raised(VPLCErrInfo::kMsgProfibusError), c.msg28);
    EXPECT_EQ(raised(VPLCErrInfo::kMsgRtcDeviceError), c.msg33);
  }
}

TEST_F(Steps, ThreeWatchedWritesShowOneByOneEachAfterThePreviousWasTaken) {
  for (int v : {11, 12, 13}) word(8000, v);
  word(8002, 5);  // a fourth, to a different word
  auto shown = [&] {
    return std::vector<int>{lw().readLwDat(sysreg::kLwWatchedNotify),
                            lw().readLwDat(sysreg::kLwWatchedNotify + 1),
                            lw().readLwDat(sysreg::kLwWatchedNotify + 2)};
  };
  // A notice carries the address and not the written value, so the three writes to LW 8000 look
  // alike. Only their number shows that none was merged or lost; the write to LW 8002 comes last.
  const std::vector<std::vector<int>> want = {{8000, 1, 16}, {8000, 1, 16}, {8000, 1, 16}, {8002, 1, 16}};
  for (const auto& w : want) {
    lw().disposeMemWdInf();
    EXPECT_EQ(shown(), w);
    lw().disposeMemWdInf();  // not yet taken: stays
    EXPECT_EQ(shown(), w);
    word(sysreg::kLwWatchedNotify + 1, 0);  // taken
  }
  // The four notices have been taken, so this call finds nothing to show and leaves the word at 0.
  lw().disposeMemWdInf();
  EXPECT_EQ(lw().readLwDat(sysreg::kLwWatchedNotify + 1), 0) << "nothing left";
}

TEST_F(Steps, Lb9904RaisesMessage32AndIsCleared) {
  lw().disposeMsg32();
  EXPECT_FALSE(raised(VPLCErrInfo::kMsgHistoryNoResponse));
  bit(sysreg::kLbRaiseMsg32, 1);
  lw().disposeMsg32();
  EXPECT_TRUE(raised(VPLCErrInfo::kMsgHistoryNoResponse));
  // The step takes the bit back itself, so setting it once asks for the message once.
  EXPECT_EQ(lw().readLBDat(sysreg::kLbRaiseMsg32, 1), 0);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwClearHistory), 0) << "the word of the same number is another register";
}

TEST_F(Steps, TextAlphaIsTurnedOnAndNeverOffHere) {
  lw().disposeTxtAlpha();
  EXPECT_EQ(rec.alphaOns, 0);
  bit(sysreg::kLbTextAlpha, 1);
  lw().disposeTxtAlpha();
  bit(sysreg::kLbTextAlpha, 0);
  lw().disposeTxtAlpha();
  EXPECT_EQ(rec.alphaOns, 1);
}

TEST_F(Steps, TheFlipFollowsLb9163OncePerChange) {
  // The first 0 equals the remembered start value and does nothing. The second, fourth and sixth
  // values are changes, which gives 1, 0, 1.
  for (int v : {0, 1, 1, 0, 0, 1}) {
    bit(sysreg::kLbScreenTurn, v);
    lw().disposeScrFlip();
  }
  EXPECT_EQ(rec.flips, (std::vector<int>{1, 0, 1}));
}

TEST_F(Steps, TheVideoStandardGoesToTheDecoderOncePerChange) {
  // The node has to exist before the first change, since a missing one is passed over.
  put("dev/5150a", "");
  for (int v : {0, 1, 1, 0}) {
    bit(sysreg::kLbVideoStandard, v);
    lw().disposeVideoMode();
  }
  // The last field is the value as four bytes, lowest first: 1 is logged as 01000000. Of 0, 1, 1,
  // 0 only the second and the fourth are changes.
  EXPECT_EQ(lines("ioctl.log", "/dev/"),
            (std::vector<std::string>{"/dev/5150a 0x3 01000000", "/dev/5150a 0x3 00000000"}));
  // A quad-view model's node; a missing node is passed over and not retried.
  setModel(33);
  bit(sysreg::kLbVideoStandard, 1);
  lw().disposeVideoMode();
  lw().disposeVideoMode();
  EXPECT_EQ(lines("ioctl.log", "/dev/").size(), 2u);
  put("dev/tw2835", "");
  // The 1 reached no decoder but was still remembered. Otherwise this 0 would equal the old value
  // and no line would be logged for the new node.
  bit(sysreg::kLbVideoStandard, 0);
  lw().disposeVideoMode();
  EXPECT_EQ(lines("ioctl.log", "/dev/tw2835"), (std::vector<std::string>{"/dev/tw2835 0x3 00000000"}));
}

TEST_F(Steps, BoardInputsShowInLbAndOutputsAreDrivenOnChange) {
  const int unit = board::sim::gpio_unit_for_model(kModel);
  ASSERT_TRUE(board::sim::gpio_drive_line(unit, 0, 1));
  ASSERT_TRUE(board::sim::gpio_drive_line(unit, 57, 0));
  bit(sysreg::kLbGpioOut54, 0);
  bit(sysreg::kLbGpioOut85, 1);
  lw().disposeBoardIo();
  EXPECT_EQ(lw().readLBDat(sysreg::kLbGpioIn0, 1), 1);
  EXPECT_EQ(lw().readLBDat(sysreg::kLbGpioIn57, 1), 0);
  const std::string u = "gpio " + std::to_string(unit) + ".";
  // The remembered levels start at 1: GPIO 54 is driven low in the first turn, GPIO 85 is not.
  EXPECT_EQ(lines("gpio.log", u + "54"), (std::vector<std::string>{u + "54 0"}));
  EXPECT_TRUE(lines("gpio.log", u + "85").empty());
  ASSERT_TRUE(board::sim::gpio_drive_line(unit, 0, 0));
  bit(sysreg::kLbGpioOut54, 1);
  // The first of these turns drives GPIO 54 to 1; the second finds the level unchanged and must
  // log nothing.
  lw().disposeBoardIo();
  lw().disposeBoardIo();
  EXPECT_EQ(lw().readLBDat(sysreg::kLbGpioIn0, 1), 0);
  EXPECT_EQ(lines("gpio.log", u + "54"), (std::vector<std::string>{u + "54 0", u + "54 1"}));
}

TEST_F(Steps, BoardIoIsLeftAloneOnModels112And113) {
  for (int model : {112, 113}) {
    SCOPED_TRACE(model);
    setModel(model);
    VLwObj::resetFileStepStatics();
    const int unit = board::sim::gpio_unit_for_model(model);
    ASSERT_TRUE(board::sim::gpio_drive_line(unit, 0, 1));
    bit(sysreg::kLbGpioOut54, 0);
    lw().disposeBoardIo();
    EXPECT_EQ(lw().readLBDat(sysreg::kLbGpioIn0, 1), 0);
    EXPECT_TRUE(lines("gpio.log", "gpio").empty());
  }
}

TEST_F(Steps, DiskClearingRunsOnTheChosenDisksAndClearsItsBits) {
  put("media/part5/historystore/a.evt", "x");
  put("media/sda1/historystore/b.evt", "y");
  put("media/sda1/trend/c.csv", "z");
  // No bit is set yet, so nothing may be cleared. A step that ignored the bits would also delete
  // the file on the SD card, which is checked at the end.
  lw().disposeClrDisk();
  bit(sysreg::kLbClearDiskFirst + 1, 1);  // USB disk 1 only
  lw().disposeClrDisk();
  EXPECT_EQ(lw().readLBDat(sysreg::kLbClearDiskFirst, 3), 0);
  // The files are looked at only after the completion message, because the clearing may still be
  // going on when the step returns.
  EXPECT_TRUE(test_support::waitFor([&] { return raised(VPLCErrInfo::kMsgOperationComplete); }, 5s));
  EXPECT_FALSE(exists("media/sda1/historystore/b.evt"));
  EXPECT_FALSE(exists("media/sda1/trend/c.csv"));
  EXPECT_TRUE(exists("media/part5/historystore/a.evt"));
}

TEST_F(Steps, TheMessageMaskComesFromLw9296To9299EveryTurn) {
  const uint16_t w[4] = {0x0001, 0x8000, 0x0008, 0x0000};
  for (int i = 0; i < 4; ++i) word(sysreg::kLwMsgMask + i, int16_t(w[i]));
  lw().disposeMsgMask();
  // Two words make one mask, the lower address in the low half: 0x0001 and 0x8000 give 0x80000001,
  // and 0x0008 and 0x0000 give 0x8.
  EXPECT_EQ(VPLCErrInfo::maskCtrl[0].load(), 0x80000001u);
  EXPECT_EQ(VPLCErrInfo::maskCtrl[1].load(), 0x8u);
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgOperationComplete);  // bit 35: held off
  // Bit 35 is bit 3 of the second mask, the 0x8 set above. Message 22 falls in the first mask,
  // where only bits 0 and 31 are set, so it passes.
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgCopyFailed);
  EXPECT_FALSE(raised(VPLCErrInfo::kMsgOperationComplete));
  EXPECT_TRUE(raised(VPLCErrInfo::kMsgCopyFailed));
  for (int i = 0; i < 4; ++i) word(sysreg::kLwMsgMask + i, 0);
  // The masks are static and change only when the step runs, so zeroing the words needs another
  // call to lift them.
  lw().disposeMsgMask();
  EXPECT_EQ(VPLCErrInfo::maskCtrl[0].load(), 0u);
  EXPECT_EQ(VPLCErrInfo::maskCtrl[1].load(), 0u);
}

}  // namespace
}  // namespace files_test
