// Plays gui for the figures test: started like gui ("mode shmid semid"), it maps the shared
// segment, sets the heap up and walks through its steps. It shows each step in LW 100 and waits
// until the test acknowledges it in LW 101.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace {

constexpr int kStepLw = 100;
constexpr int kAckLw = 101;
constexpr int kReleaseBuildLw = 102;

bool step(int n) {
  const uint8_t v[2] = {static_cast<uint8_t>(n), 0};
  if (VLwObj::Instance().writeLwDat(kStepLw, v) != 1) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (VLwObj::Instance().readLwDat(kAckLw) == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int shmid = std::atoi(argv[2]);
  const int semid = std::atoi(argv[3]);
  std::optional<ShareMemAttach> seg = ShareMemAttach::attach(shmid);
  if (!seg) return 3;
  VLwObj& lw = VLwObj::Instance();
  lw.setSignal(new VSignal(semid));
  if (lw.mapShareMem(seg->bytes().data()) != 1) return 4;

  VSysHeapRecord::init();
  VHashFrm::initHashArray();
  if (!step(1)) return 10;

  void* block = VMallocSysHeap(513);
  if (block == nullptr) return 5;
  if (!step(2)) return 11;

  VFreeSysHeap(block, 513);
  if (!step(3)) return 12;

#ifdef NDEBUG
  // An allocation while this thread holds the semaphore must not wait for it: the publication
  // is left to the next change.
  const uint8_t one[2] = {1, 0};
  lw.writeLwDat(kReleaseBuildLw, one);
  void* held = nullptr;
  {
    VSignalLock lock(*lw.signal());
    if (!lock.held()) return 6;
    held = VMallocSysHeap2(600);
  }
  if (held == nullptr) return 7;
  if (!step(4)) return 13;
  VFreeSysHeap2(held);
#else
  if (!step(4)) return 13;
#endif

  if (VSysHeapRecord::CheckMem() != 1) return 8;
  if (!step(5)) return 14;
  return 0;
}
