// A board with the SD card (partition 5) and USB disk 1 mounted by the disk watcher, 128 KiB of
// SRAM, and the poll's file browser rows recording what they were asked.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/screen/VPollTargets.h"
#include "gui/services/VPrjRcpCpy.h"
#include "tests/gui_storage/storage_board.h"

namespace files_test {

inline constexpr int kModel = 110;

// What the file browser rows were asked.
struct TargetRecord {
  int reopenResult = 1;
  int closes = 0;
  std::vector<int> reopens;  // the tree argument of each
};
inline TargetRecord rec;

class FilesBoard : public storage_test::StorageBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = kModel;
    return o;
  }
  void SetUp() override {
    StorageBoard::SetUp();
    if (HasFatalFailure()) return;
    FileCpyObj.init();
    VLwObj::forgetCopySource();
    VLwObj::pollState = VPollState{};
    rec = TargetRecord{};
    pollTargets = PollTargets{};
    pollTargets.closeFileBrowser = [] { ++rec.closes; };
    pollTargets.reopenFileBrowser = [](int tree) {
      rec.reopens.push_back(tree);
      return rec.reopenResult;
    };
    partitions(std::string(storage_test::kSdPart5) + storage_test::kUsb1);
    medium("part5");
    medium("sda1");
    ASSERT_EQ(UsbDev.checkBlkStore(), 1);
    ASSERT_TRUE(exists("disk/sd"));
    ASSERT_TRUE(exists("disk/usb1"));
  }
  void TearDown() override {
    // No worker of a test may outlive its board.
    for (int i = 0; i < 500 && FileCpyObj.isStart(); ++i) ::usleep(10000);
    pollTargets = defaultPollTargets();
    VLwObj::pollState = VPollState{};
    VPLCErrInfo::maskCtrl[0] = 0;
    VPLCErrInfo::maskCtrl[1] = 0;
    StorageBoard::TearDown();
  }

  void word(int addr, int v) {
    const int16_t w = int16_t(v);
    ASSERT_EQ(lw().writeLwDat(addr, &w), 1);
  }
  void bit(int addr, int v) {
    const uint8_t b = uint8_t(v);
    ASSERT_EQ(lw().writeLBDat(addr, &b, 1), 1);
  }
  // The browser's current folder and file (LW 9300 and LW 9332).
  void browser(const std::string& folder, const std::string& file) {
    char dir[64] = {}, name[64] = {};
    std::memcpy(dir, folder.data(), std::min<size_t>(folder.size(), 64));
    std::memcpy(name, file.data(), std::min<size_t>(file.size(), 64));
    ASSERT_GT(lw().writeCurUsbDir(dir), 0);
    ASSERT_GT(lw().writeCurUsbFile(name), 0);
  }
  // The copy steps of one poll turn, in the poll's order.
  void turn() {
    lw().disposeCopyJob();
    lw().disposeFileBrws();
    lw().CpMvFiles();
  }
  bool waitEnd(int ms = 10000) {
    for (int i = 0; i < ms / 5 && !FileCpyObj.isEnd(); ++i) ::usleep(5000);
    return FileCpyObj.isEnd();
  }
  // A command through one turn, its job waited for and watched to its end in the next turn.
  void command(int cmd) {
    word(sysreg::kLwFileCommand, cmd);
    turn();
    EXPECT_EQ(lw().readLwDat(sysreg::kLwFileCommand), 0);
    if (FileCpyObj.state() != VPrjRcpCpy::kIdle) {
      ASSERT_TRUE(waitEnd());
      lastEnd_ = FileCpyObj.state();
      turn();
      EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
    }
  }
  // Lines of log/commands.log since the last call.
  std::vector<std::string> newCommands() {
    std::vector<std::string> all = logLines("commands.log");
    std::vector<std::string> out(all.begin() + std::ptrdiff_t(std::min(seenCmds_, all.size())), all.end());
    seenCmds_ = all.size();
    return out;
  }

  size_t seenCmds_ = 0;
  int lastEnd_ = -1;
};

}  // namespace files_test
