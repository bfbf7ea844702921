// Writes that fail part-way: a file-size limit set in a child process.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "gui/base/VMutex.h"
#include "gui/base/VSavFileInf.h"
#include "gui/services/VFileDat.h"
#include "tests/gui_prjfile/prjfile_board.h"

namespace prjfile_test {
namespace {

class WriteLimit : public PrjBoard {
 protected:
  // In the child: writes past `bytes` fail with EFBIG instead of ending the process.
  static void limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) std::_Exit(3);
  }
};

TEST_F(WriteLimit, SaveThatCannotWriteEveryByteRaisesCopyFailed) {
  const std::string target = at("disk/sd/cap.bmp");
  EXPECT_EXIT(
      {
        limitFileSize(1000);
        const uint64_t used = VSysHeapRecord::usedSize();
        void* buf = VMallocSysHeap2(4096);
        std::memset(buf, 'c', 4096);
        if (VSavFileInf::start(new VSavFileInf(target.c_str(), buf, 4096)) != 1) std::_Exit(4);
        for (int i = 0; i < 2500 && isSlotBusy(kSlotSaveFile); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (isSlotBusy(kSlotSaveFile)) std::_Exit(5);
        if (VSysHeapRecord::usedSize() != used) std::_Exit(6);
        if (VPLCErrInfo::isErrorInfo(21)) std::_Exit(7);
        std::_Exit(VPLCErrInfo::isErrorInfo(22) == 1 ? 0 : 8);
      },
      ::testing::ExitedWithCode(0), "");
  // The limit cut the file where the write failed.
  EXPECT_EQ(slurp(target).size(), 1000u);
}

TEST_F(WriteLimit, ReplaceWhoseWriteFailsGivesZero) {
  const std::string page = board::path("/var/index.html");
  put(page, std::string(900, ' ') + "hmi.jpg" + std::string(100, ' '));
  EXPECT_EXIT(
      {
        limitFileSize(500);
        std::_Exit(ReplaceFileDat(page.c_str(), "hmi.jpg", "hmi.gif") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(slurp(page).find("hmi.jpg"), std::string::npos);
}

}  // namespace
}  // namespace prjfile_test
