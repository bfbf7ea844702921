// The disk watcher in real time: a child process plays gui's start-up (the clean start, the one
// poll of the start-up) and runs the real tick thread; this process plays the operator and a
// second program that reads the present bits from the shared segment, while disks come and go.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "shared/sharemem.h"
#include "tests/gui_storage/storage_board.h"

namespace storage_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A poll runs every ten ticks (0.95 s): two polls fit, with room for a loaded machine.
constexpr auto kWithin = 3s;

class WatcherInTime : public StorageBoard {
 protected:
  void TearDown() override {
    if (gui_ > 0) {
      ::kill(gui_, SIGKILL);
      ::waitpid(gui_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
    StorageBoard::TearDown();
  }

  // Starts the child: the watcher's clean start and first poll as the start-up makes them, then the
  // tick thread; it writes one byte to the pipe when "SD Card Full" is raised.
  void startGui() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    gui_ = ::fork();
    ASSERT_GE(gui_, 0);
    if (gui_ == 0) {
      ::close(fds[0]);
      blockTickSignal();
      resetTickState();
      UsbDev.init();
      UsbDev.checkBlkStore();
      if (createSlotThread(kSlotTimer, Timer, nullptr, 0) != 1) ::_exit(2);
      bool told = false;
      for (;;) {
        if (!told && VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSdFull)) {
          told = ::write(fds[1], "F", 1) == 1;
        }
        ::usleep(20000);
      }
    }
    ::close(fds[1]);
    report_ = fds[0];
  }

  // Waits up to kWithin for cond.
  static bool within(const std::function<bool()>& cond) {
    const auto end = Clock::now() + kWithin;
    while (!cond()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // LB n as a program of its own attachment sees it.
  bool lbSeen(int n) {
    if (!observer_) {
      observer_ = ShareMemAttach::attach(board_.shmid());
      if (!observer_) return false;
    }
    auto seg = ShareMemSeg::open(observer_->bytes());
    return seg && seg->lb(n);
  }

  pid_t gui_ = -1;
  int report_ = -1;
  std::optional<ShareMemAttach> observer_;
};

TEST_F(WatcherInTime, DisksComeAndGoWhileTheTickPolls) {
  ASSERT_EQ(panelModel(), 100);
  partitions(std::string(kSdSmall) + kSdPart5);
  medium("part5");
  medium("sda1");
  put("media/part5.statfs", "7744512 154890 512\n");  // 2 % free
  forgetMountLines();
  startGui();

  // The card, mounted by the start-up's poll; the USB disk inserted now, mounted by the tick's.
  ASSERT_TRUE(within([&] { return isLinkTo("disk/sd", "media/part5"); }));
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  ASSERT_TRUE(within([&] { return lbSeen(sysreg::kLbSdPresent) && lbSeen(sysreg::kLbUsb1Present); }));
  EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
  EXPECT_FALSE(lbSeen(sysreg::kLbUsb2Present));
  for (const char* disk : {"part5", "sda1"}) {
    for (const char* sub : {"historystore", "trend", "event", "exmem", "log", "scr"}) {
      EXPECT_EQ(modeOf("media/" + std::string(disk) + "/" + sub), 0700) << disk << "/" << sub;
    }
  }
  EXPECT_EQ(newMountLines(false),
            (std::vector<std::string>{"mount /dev/mmc/blk0/part5 /disk/sd vfat 0x10 iocharset=cp936 ok",
                                      "mount /dev/sda1 /disk/usb1 vfat 0x10 iocharset=cp936 ok"}));

  // The card at 2 % free: "SD Card Full" is raised.
  pollfd p{report_, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWithin).count())), 1);

  // The USB disk pulled: unmounted at the next poll.
  partitions(std::string(kSdSmall) + kSdPart5);
  ASSERT_TRUE(within([&] { return !lbSeen(sysreg::kLbUsb1Present); }));
  EXPECT_FALSE(exists("disk/usb1"));
  EXPECT_EQ(newMountLines(), (std::vector<std::string>{"umount /disk/usb1 ok"}));
  EXPECT_TRUE(lbSeen(sysreg::kLbSdPresent));

  // Back, then pulled while a file on it is open: the bit stays until the file is closed.
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  ASSERT_TRUE(within([&] { return lbSeen(sysreg::kLbUsb1Present); }));
  put("media/sda1.busy", "");
  partitions(std::string(kSdSmall) + kSdPart5);
  ASSERT_TRUE(within([&] {
    for (const std::string& l : logLines("mount.log"))
      if (l == "umount /disk/usb1 refused") return true;
    return false;
  }));
  std::this_thread::sleep_for(1200ms);  // one more poll
  EXPECT_TRUE(lbSeen(sysreg::kLbUsb1Present));
  EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
  fs::remove(at("media/sda1.busy"));
  EXPECT_TRUE(within([&] { return !lbSeen(sysreg::kLbUsb1Present); }));
  EXPECT_FALSE(exists("disk/usb1"));

  // The child is still alive: nothing crashed on the tick thread.
  EXPECT_EQ(::waitpid(gui_, nullptr, WNOHANG), 0);
}

}  // namespace
}  // namespace storage_test
