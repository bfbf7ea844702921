// A board with the launcher's segment mapped into VLwObj, its media and partition list written by
// the test, and the disk watcher given its clean start.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VFolderShare.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VUsbDev.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace storage_test {

namespace fs = std::filesystem;

inline constexpr const char* kPartHead = "major minor  #blocks  name\n\n";
// The rows of the end-to-end case: a card too small in partition 1, a sizable partition 5, a USB
// disk.
inline constexpr const char* kSdSmall = " 179     1        999 mmcblk0p1\n";
inline constexpr const char* kSdPart5 = " 179     5    7744512 mmcblk0p5\n";
inline constexpr const char* kUsb1 = "   8     1    3915744 sda1\n";
inline constexpr const char* kUsb2 = "   8    17    3915744 sdb1\n";

class StorageBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    VFolderShare::ChgDirOk = VFolderShare::kChgDirIdle;
    UsbDev.init();
  }

  std::string at(const std::string& rel) const { return board_.path(rel); }
  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
  }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void partitions(const std::string& rows) const { put("proc/partitions", std::string(kPartHead) + rows); }
  void medium(const std::string& name) const { fs::create_directories(at("media/" + name)); }
  bool exists(const std::string& rel) const {
    struct stat st {};
    return ::lstat(at(rel).c_str(), &st) == 0;
  }
  bool isLinkTo(const std::string& rel, const std::string& targetRel) const {
    std::error_code ec;
    return fs::is_symlink(at(rel), ec) && fs::read_symlink(at(rel), ec) == fs::path(at(targetRel));
  }
  int modeOf(const std::string& rel) const {
    struct stat st {};
    return ::stat(at(rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  // LB 9153-9155 as bits 0-2, read from the segment directly.
  int presentBits() {
    int bits = 0;
    for (int i = 0; i < 3; ++i) bits |= board_.seg().lb(sysreg::kLbSdPresent + i) ? 1 << i : 0;
    return bits;
  }
  // The mount attempts recorded since the last call (umount lines left out when only mounts are
  // asked for).
  std::vector<std::string> newMountLines(bool withUmount = true) {
    std::vector<std::string> all = logLines("mount.log");
    std::vector<std::string> out;
    for (size_t i = seenLines_; i < all.size(); ++i) {
      if (withUmount || all[i].rfind("mount ", 0) == 0) out.push_back(all[i]);
    }
    seenLines_ = all.size();
    return out;
  }
  void forgetMountLines() { seenLines_ = logLines("mount.log").size(); }
  // The model of the panel as the watcher sees it.
  static void setModel(int model) { eeHwInfo.setModelCode(static_cast<uint8_t>(model)); }

  size_t seenLines_ = 0;
};

}  // namespace storage_test
