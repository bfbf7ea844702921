// The launcher's segment of a running panel as another program sees it, for the tests that run the
// real programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/sharemem.h"
#include "shared/system_registers.h"
#include "tests/support/wait.h"

namespace gui_program_test {

// The segment as another program of the panel sees it, read and written under the semaphore.
class Panel {
 public:
  Panel(int shmid, int semid) : att_(ShareMemAttach::attach(shmid)), sem_(semid) {
    if (att_) seg_ = ShareMemSeg::open(att_->bytes());
  }
  bool ok() const { return seg_.has_value(); }
  uint32_t heartbeat() {
    ShareMemLock lock(sem_);
    return seg_->read2Lw(sysreg::kLwHeartbeat);
  }
  uint32_t guiPid() {
    ShareMemLock lock(sem_);
    return seg_->guiPid();
  }
  uint32_t datahubPid() {
    ShareMemLock lock(sem_);
    return seg_->datahubPid();
  }
  void setLb(int n, bool on) {
    ShareMemLock lock(sem_);
    seg_->setLb(n, on);
  }
  void setLw(int n, uint16_t v) {
    ShareMemLock lock(sem_);
    seg_->setLw(n, v);
  }
  bool lb(int n) {
    ShareMemLock lock(sem_);
    return seg_->lb(n);
  }
  std::vector<uint16_t> lw(int first, int n) {
    ShareMemLock lock(sem_);
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(seg_->lw(first + i));
    return out;
  }
  // Detaches: a segment that servo removed lives on while it is attached.
  void close() {
    seg_.reset();
    att_.reset();
  }
  void watchGui() {
    ShareMemLock lock(sem_);
    seg_->setLb(sysreg::kLbWatchdogEnable, true);
  }
  // Whether the heartbeat moves within `timeout`.
  bool beating(std::chrono::milliseconds timeout) {
    const uint32_t h = heartbeat();
    return test_support::waitFor([&] { return heartbeat() != h; }, timeout);
  }

 private:
  std::optional<ShareMemAttach> att_;
  std::optional<ShareMemSeg> seg_;
  ShareMemSem sem_;
};

}  // namespace gui_program_test
