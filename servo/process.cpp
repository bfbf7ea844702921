/*
 * Starts, watches and ends the child programs gui, datahub and pixrelay, together with the FIFOs
 * and the video window that go with gui. Each started pid is kept in st.child_pid by slot and in
 * st.children, and signals go by these records, not by the pids in shared memory. TestGui compares
 * the gui's heartbeat register between checks and, when it stands still, kills and launches gui
 * again. A killed child is reaped at once, while reap_children picks up those that ended by
 * themselves.
 */
#include "servo/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/board.h"
#include "platform/device_record.h"
#include "servo/share_mem.h"
#include "shared/byteio.h"
#include "shared/fifo_msg.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"

namespace servo {
namespace {

constexpr uint64_t kFifoRetryPauseUs = 10000;
constexpr int kFifoTries = 9;
constexpr uint64_t kRestartPauseUs = 1000;
constexpr int64_t kWatchdogIntervalSeconds = 4;
constexpr unsigned long kVideoWindowRequest = 0;
constexpr size_t kVideoWindowRecord = 12;

// An unknown offset gives -1, which kill_process treats as a child that was never started.
int slot_of_offset(int offset) {
  switch (offset) {
    case kGuiPidOffset:
      return kChildGui;
    case kDatahubPidOffset:
      return kChildDatahub;
    case kPixrelayPidOffset:
      return kChildPixrelay;
    default:
      return -1;
  }
}

// The default branch stands for pixrelay, so the slot must be a valid one; kill_process gets here
// only after it found a pid under that slot.
uint32_t read_slot(const ShareMemSeg& seg, int slot) {
  switch (slot) {
    case kChildGui:
      return seg.guiPid();
    case kChildDatahub:
      return seg.datahubPid();
    default:
      return seg.pixrelayPid();
  }
}

void clear_slot(ShareMemSeg& seg, int slot) {
  switch (slot) {
    case kChildGui:
      seg.setGuiPid(0);
      break;
    case kChildDatahub:
      seg.setDatahubPid(0);
      break;
    default:
      seg.setPixrelayPid(0);
      break;
  }
}

// Both records must lose the pid together, because the system may give the number to another
// process, which a later kill would then hit.
void forget(ServoState& st, pid_t pid) {
  st.children.erase(std::remove(st.children.begin(), st.children.end(), pid), st.children.end());
  for (pid_t& p : st.child_pid)
    if (p == pid) p = -1;
}

// Waits for a child that was just killed, so that its pid is never signalled again.
void reap(ServoState& st, pid_t pid) {
  int status = 0;
  // Only an interrupted wait is repeated. Any other failure, such as a child already reaped, also
  // ends with the pid forgotten.
  while (st.ops.wait(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forget(st, pid);
}

// Starts ./<program>: the shell-like status (0 started, -1 not).
int start_program(ServoState& st, const char* program, int mode, int slot) {
  const auto argv = launch_argv(st, program, mode);
  const pid_t pid = st.ops.spawn(argv);
  if (pid <= 0) {
    console("%s: cannot start (%s)\n", argv[0].c_str(), std::strerror(errno));
    return -1;
  }
  // A pid still in the slot is overwritten, but it stays in st.children, where reap_children and
  // kill_all_children can still find it.
  st.child_pid[size_t(slot)] = pid;
  st.children.push_back(pid);
  console("%s started, pid=%d\n", argv[0].c_str(), int(pid));
  return 0;
}

bool uses_fifos(const ServoState& st) { return FifoMsg::usedByModel(st.model); }

}  // namespace

// With mode 0, shared memory id 5 and semaphore id 7, gui is started as ./gui 0 5 7. The path is
// relative, so the launcher's working directory decides which program runs.
std::vector<std::string> launch_argv(const ServoState& st, const char* program, int mode) {
  return {std::string("./") + program, std::to_string(mode), std::to_string(st.shmid),
          std::to_string(st.semid)};
}

void launch_gui_process(ServoState& st, int mode) {
  closeFifo(st);
  // The FIFOs are made before gui starts, so that it finds them, and are opened on this side only
  // afterwards.
  newFifo(st);
  const int rc = start_program(st, "gui", mode, kChildGui);
  console("launch gui %d,%d, sysRet = %d\n", st.shmid, st.semid, rc);
  // Set even when the start failed, so that TestGui goes on watching and can try again while the
  // watchdog is enabled.
  st.gui_running = 1;
  openFifo(st);
}

void launch_datahub_process(ServoState& st, int mode) {
  int rc = start_program(st, "datahub", mode, kChildDatahub);
  st.datahub_running = 1;
  console("launch datahub %d,%d, sysRet = %d\n", st.shmid, st.semid, rc);
  rc = start_program(st, "pixrelay", mode, kChildPixrelay);
  console("launch pixrelay %d,%d, sysRet = %d\n", st.shmid, st.semid, rc);
}

int kill_gui_process(ServoState& st) {
  st.gui_running = 0;
  const int rc = kill_process(st, kGuiPidOffset);
  // SIGKILL leaves gui no chance to close its video window, so it is done here, whatever the kill
  // returned.
  closeVideo(st);
  return rc;
}

int kill_datahub_process(ServoState& st) {
  st.datahub_running = 0;
  // Ended in the reverse order of the start; only the result for datahub is returned.
  kill_process(st, kPixrelayPidOffset);
  return kill_process(st, kDatahubPidOffset);
}

int kill_process(ServoState& st, int offset) {
  if (!st.seg) return 0;
  const int slot = slot_of_offset(offset);
  // Only a child this launcher started is signalled, whatever the slot holds.
  const pid_t pid = slot >= 0 ? st.child_pid[size_t(slot)] : -1;
  // To the kill call -1 means every process it may signal, 0 the launcher's own group and 1 is
  // init, so none of them may pass.
  if (pid <= 1) {
    console("process id not find\n");
    return 0;
  }
  console("pid=%d\n", int(pid));
  // Killed and reaped before the lock is taken: a program that hangs while it holds the semaphore
  // gives it back only when it ends (SEM_UNDO), so waiting for the lock first would wait for ever.
  if (st.ops.signal(pid, SIGKILL) != 0) {
    console("kill the process failed\n");
    return 0;
  }
  reap(st, pid);
  // Returning 1 needs the lock as well: without it the child is dead and forgotten, but its slot
  // keeps the old pid and the result is 0.
  ShareMemLock lock{ShareMemSem(st.semid)};
  if (!lock.held()) {
    console_error("semop");
    return 0;
  }
  const uint32_t recorded = read_slot(*st.seg, slot);
  if (recorded != uint32_t(pid)) console("pid slot holds %u\n", unsigned(recorded));
  clear_slot(*st.seg, slot);
  return 1;
}

void reap_children(ServoState& st) {
  // A copy is walked because forget removes entries from st.children. The wait does not block, and
  // a child still running gives 0 and is kept.
  const std::vector<pid_t> now = st.children;
  for (pid_t pid : now) {
    int status = 0;
    const pid_t r = st.ops.wait(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) forget(st, pid);
  }
}

void newFifo(const ServoState& st) {
  if (!uses_fifos(st)) return;
  for (const char* name : {FifoMsg::kToLauncher, FifoMsg::kToGui}) {
    ::unlink(name);
    if (::mkfifo(name, 0644) != 0) console_error(name);
  }
}

void openFifo(ServoState& st) {
  if (!uses_fifos(st)) return;
  int t = kFifoTries;
  // Nine tries with 10 ms before each make at most about 90 ms. A descriptor that is already open
  // is left as it is.
  while ((st.FifoRd < 0 || st.FifoWr < 0) && t > 0) {
    --t;
    st.ops.sleep_us(kFifoRetryPauseUs);
    if (st.FifoRd < 0) st.FifoRd = ::open(FifoMsg::kToLauncher, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_RDWR lets the open succeed on Linux before gui reads; a non-blocking write-only open fails
    // while the FIFO has no reader.
    if (st.FifoWr < 0) st.FifoWr = ::open(FifoMsg::kToGui, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  console("*********t:%d, FifoRd:%d, FifoWr:%d\n", t, st.FifoRd, st.FifoWr);
}

void closeFifo(ServoState& st) {
  if (!uses_fifos(st)) return;
  for (int* fd : {&st.FifoRd, &st.FifoWr}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  ::unlink(FifoMsg::kToLauncher);
  ::unlink(FifoMsg::kToGui);
}

const char* video_device(int model) {
  const bool tw2835 = model == 230 || model == 231 || (model >= 32 && model <= 35);
  return tw2835 ? "/dev/tw2835" : "/dev/5150a";
}

std::vector<uint8_t> close_video_record(const ServoState& st) {
  std::vector<uint8_t> rec(kVideoWindowRecord + SramMap::kHwInfoSize);
  const int16_t window[6] = {-1, -1, 1, 1, 30, 10};  // top, left, bottom, right, then 30 and 10
  // Six little-endian 16-bit values fill the first 12 bytes: the 30 at i = 4 lands in bytes 8 and
  // 9 as 1E 00. The hardware info follows from byte 12.
  for (size_t i = 0; i < 6; ++i) byteio::put_i16le(rec.data() + 2 * i, window[i]);
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kHwInfo, SramMap::kHwInfoSize,
              rec.begin() + kVideoWindowRecord);
  return rec;
}

int closeVideo(const ServoState& st) {
  const char* dev = video_device(st.model);
  const int fd = board::open_device(dev, O_RDWR);
  if (fd < 0) return 0;
  auto rec = close_video_record(st);
  const int rc = board::device_ioctl_bytes(fd, dev, kVideoWindowRequest, rec.data(), rec.size());
  board::close_device(fd);
  return rc == 0 ? 1 : 0;
}

int TestGui(ServoState& st) { return TestGui(st, st.ops.monotonic_seconds()); }

int TestGui(ServoState& st, int64_t now_seconds) {
  if (!st.gui_running || !ReadLB(st, sysreg::kLbWatchdogEnable)) return 1;
  // With the last check at 100 s, a call at 104 s returns early and one at 105 s compares. The
  // first call has no earlier time and compares at once.
  if (st.watchdog_time && now_seconds - *st.watchdog_time <= kWatchdogIntervalSeconds) return 1;
  const int64_t beat = Read2LW(st, sysreg::kLwHeartbeat);
  int result = 1;
  if (beat == st.testVal) {
    console("gui heartbeat stopped at %lld, restarting gui\n", static_cast<long long>(beat));
    kill_gui_process(st);
    st.ops.sleep_us(kRestartPauseUs);
    launch_gui_process(st, 0);
    result = 0;
  }
  // After a restart this still holds the old beat, so the new gui must have changed the register
  // by the next check or it is restarted again.
  st.testVal = beat;
  st.watchdog_time = now_seconds;
  return result;
}

void kill_all_children(ServoState& st) {
  if (st.child_pid[kChildGui] > 1) kill_gui_process(st);
  if (st.child_pid[kChildPixrelay] > 1) kill_process(st, kPixrelayPidOffset);
  if (st.child_pid[kChildDatahub] > 1) kill_process(st, kDatahubPidOffset);
  st.gui_running = st.datahub_running = 0;
  // Ends what the calls above left: pids replaced in their slot, and every child when there is no
  // shared memory, where kill_process returns without a signal.
  const std::vector<pid_t> rest = st.children;
  for (pid_t pid : rest) {
    if (pid > 1) st.ops.signal(pid, SIGKILL);
    reap(st, pid);
  }
}

}  // namespace servo
