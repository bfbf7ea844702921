// Deferred file writes: a finished heap buffer saved to a file on thread slot 26.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "gui/base/VMutex.h"
#include "gui/base/VSavFileInf.h"
#include "tests/gui_prjfile/prjfile_board.h"
#include "tests/support/wait.h"

namespace prjfile_test {
namespace {

constexpr int kCopying = 21;
constexpr int kCopyFailed = 22;

// Waits (bounded) until cond holds.
template <class Cond>
bool waitFor(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  return test_support::waitFor(cond, limit, std::chrono::milliseconds(2));
}

class SavFile : public PrjBoard {
 protected:
  // A job for `target` with n pattern bytes from the accounted heap.
  static VSavFileInf* job(const std::string& target, int n, std::string* pattern) {
    auto* buf = static_cast<char*>(VMallocSysHeap2(static_cast<unsigned>(n)));
    for (int i = 0; i < n; ++i) buf[i] = static_cast<char>('a' + i % 26);
    if (pattern) pattern->assign(buf, static_cast<size_t>(n));
    return new VSavFileInf(target.c_str(), buf, n);
  }
  static bool slotDone() {
    return waitFor([] { return isSlotBusy(kSlotSaveFile) == 0; });
  }
};

TEST_F(SavFile, WritesExactlyTheBufferOnItsThreadAndGivesTheBufferBack) {
  const uint64_t used = VSysHeapRecord::usedSize();
  const int records = VSysHeapRecord::recordsInUse();
  const std::string fresh = at("disk/usb1/cap1.bmp"), older = at("disk/usb1/cap2.bmp");
  put(older, std::string(20000, 'X'));  // a longer old capture
  ::chmod(older.c_str(), 0600);

  for (const std::string& target : {fresh, older}) {
    std::string pattern;
    VSavFileInf* j = job(target, 5000, &pattern);
    EXPECT_GT(VSysHeapRecord::usedSize(), used);
    {
      // Holding the heap lock stops the writer where it gives the buffer back: the file is written
      // and message 21 still stands.
      VMutexLock hold(mutex_sysheap);
      ASSERT_EQ(VSavFileInf::start(j), 1);
      EXPECT_TRUE(waitFor([] { return VPLCErrInfo::isErrorInfo(kCopying) == 1; }));
      EXPECT_EQ(isSlotBusy(kSlotSaveFile), 1);
    }
    ASSERT_TRUE(slotDone());
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(kCopying), 0);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(kCopyFailed), 0);
    EXPECT_EQ(slurp(target), pattern) << target;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
    EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
  }
}

TEST_F(SavFile, TargetThatCannotBeMadeRaisesCopyFailed) {
  const uint64_t used = VSysHeapRecord::usedSize();
  const std::string tooLong = at("disk/usb1/") + std::string(300, 'n');
  for (const std::string& target : {at("disk/nosuchdisk/cap.bmp"), tooLong, std::string()}) {
    VPLCErrInfo::clearErrorInfo(kCopyFailed);
    ASSERT_EQ(VSavFileInf::start(job(target, 1000, nullptr)), 1);
    ASSERT_TRUE(slotDone());
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(kCopyFailed), 1) << target;
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(kCopying), 0);
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  }
  // The long name was not cut to a shorter file's name.
  EXPECT_FALSE(std::filesystem::exists(tooLong.substr(0, VSavFileInf::kNameSize - 1)));
}

TEST_F(SavFile, JobThatNeverRanStillGivesTheBufferBack) {
  const uint64_t used = VSysHeapRecord::usedSize();
  delete job(at("disk/sd/x"), 4096, nullptr);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
}

}  // namespace
}  // namespace prjfile_test
