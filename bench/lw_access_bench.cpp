// One local word read and one write through VLwObj, side by side with what an access is made of: a
// bare P/V pair on the shared semaphore and a plain 2-byte copy. The system-register poll makes
// about eighty such accesses per 10 ms main-loop turn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace {

// A private segment and semaphore, as the launcher makes them, mapped into VLwObj.
struct Shared {
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> att;

  Shared() {
    shmid = ShareMemSeg::createSegment(0600);
    semid = ShareMemSem::create(0600);
    if (shmid < 0 || semid < 0) return;
    att = ShareMemAttach::attach(shmid);
    if (!att || !ShareMemSeg::format(att->bytes())) return;
    VLwObj::Instance().setSignal(new VSignal(semid));
    VLwObj::Instance().mapShareMem(att->bytes().data());
  }
  ~Shared() {
    VLwObj::Instance().mapShareMem(nullptr);
    att.reset();
    if (shmid >= 0) ShareMemSeg::removeSegment(shmid);
    if (semid >= 0) ShareMemSem::remove(semid);
  }
  bool ok() const { return VLwObj::Instance().mapped(); }
};

Shared& shared() {
  static Shared s;
  return s;
}

void BM_LwReadThroughVLwObj(benchmark::State& state) {
  if (!shared().ok()) return state.SkipWithError("no shared segment");
  VLwObj& lw = VLwObj::Instance();
  for (auto _ : state) benchmark::DoNotOptimize(lw.readLwDat(9034));
}

void BM_LwWriteThroughVLwObj(benchmark::State& state) {
  if (!shared().ok()) return state.SkipWithError("no shared segment");
  VLwObj& lw = VLwObj::Instance();
  int16_t v = 0;
  for (auto _ : state) {
    ++v;
    benchmark::DoNotOptimize(lw.writeLwDat(9034, &v));
  }
}

void BM_BarePV(benchmark::State& state) {
  if (!shared().ok()) return state.SkipWithError("no shared segment");
  VSignal* sem = VLwObj::Instance().signal();
  for (auto _ : state) {
    sem->wait();
    sem->release();
  }
}

void BM_Plain2ByteCopy(benchmark::State& state) {
  static uint8_t area[20000];
  uint8_t out[2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(area);
    std::memcpy(out, area + 2 * 9034, 2);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_LwReadThroughVLwObj);
BENCHMARK(BM_LwWriteThroughVLwObj);
BENCHMARK(BM_BarePV);
BENCHMARK(BM_Plain2ByteCopy);

}  // namespace
