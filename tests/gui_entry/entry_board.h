// A board with the launcher's segment and semaphore, for the entry and the tick of gui.
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VLwObj.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace entry_test {

// An argument vector as main receives it (argv[argc] is null).
class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : args_(std::move(args)) {
    for (auto& a : args_) ptrs_.push_back(a.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(args_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> ptrs_;
};

// The segment is mapped into VLwObj as the command line would map it; the pid that the mapping
// records is cleared again, so that tests see who writes it.
class EntryBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    board_.seg().setGuiPid(0);
    resetTickState();
    glob_append_info.clear();
    VLwObj::mode = 0;
    std::filesystem::create_directories(board_.path("etc/init.d"));
  }
  void TearDown() override {
    VLwObj::mode = 0;
    RegcommBoard::TearDown();
  }

  Argv launcherArgs(int mode) const {
    return Argv(
        {"gui", std::to_string(mode), std::to_string(board_.shmid()), std::to_string(board_.semid())});
  }

  std::string rcsPath() const { return board_.path("etc/init.d/rcS"); }
  void writeFile(const std::string& path, const std::string& text, mode_t mode = 0755) const {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    ::chmod(path.c_str(), mode);
  }
  static std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<uint8_t> clockCopy() const {
    return sramBytes(SramMap::kClockCopy, SramMap::kClockCopyWords * 2);
  }
  void clearClockCopy() const {
    putSram(SramMap::kClockCopy, std::vector<uint8_t>(SramMap::kClockCopyWords * 2, 0));
  }
  static bool allZero(const std::vector<uint8_t>& b) {
    for (uint8_t x : b)
      if (x != 0) return false;
    return !b.empty();
  }

  void setMemFreeKb(uint64_t kb) const {
    std::ostringstream s;
    s << "MemTotal:         262144 kB\nMemFree:          " << kb << " kB\nCached:            8192 kB\n";
    writeFile(board_.path("proc/meminfo"), s.str(), 0644);
  }

  int attachCount() const {
    shmid_ds ds{};
    return shmctl(board_.shmid(), IPC_STAT, &ds) == 0 ? static_cast<int>(ds.shm_nattch) : -1;
  }
};

}  // namespace entry_test
