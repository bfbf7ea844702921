// The accounted heap against the system allocator, and the LRU hash table against
// std::unordered_map. The large-block path publishes its figures into a private shared segment
// under its semaphore, as on the panel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace {

// Measures allocate-and-free batches and hash lookups, each beside its standard counterpart under
// the same load. The heap cases allocate a whole batch before freeing it, and the lookup cases
// fill a table with one key set and probe it with present or absent keys. The process-wide state
// is prepared in main before the benchmarks start: the shared segment and semaphore, then the heap
// records and hash arrays. It is also main that removes the segment and semaphore at the end.
constexpr int kBatch = 32;  // blocks held at once per thread

void BM_VMallocSysHeap(benchmark::State& state) {
  const auto size = static_cast<unsigned>(state.range(0));
  void* p[kBatch];
  for (auto _ : state) {
    for (void*& b : p) b = VMallocSysHeap(size);
    benchmark::DoNotOptimize(p);
    // The free call is given the size again, so it has to be the one used for the allocation.
    for (void* b : p) VFreeSysHeap(b, size);
  }
  // One item is an allocation together with its free, 32 per iteration.
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_malloc(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  void* p[kBatch];
  for (auto _ : state) {
    for (void*& b : p) b = std::malloc(size);
    benchmark::DoNotOptimize(p);
    for (void* b : p) std::free(b);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_VMallocSysHeap)->Arg(16)->Arg(64)->Arg(512)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();

// The same without publishing the used size: what the two local words under the semaphore cost
// each page and large block.
VHeapFigureSink g_saved;
// setFigureSink hands back the sink it replaces. It is kept in g_saved so that republish can
// restore it; the two must stay paired, or later cases would run unpublished. The library calls
// them once per run, outside the benchmark threads.
void unpublish(const benchmark::State&) { g_saved = VSysHeapRecord::setFigureSink({}); }
void republish(const benchmark::State&) { VSysHeapRecord::setFigureSink(g_saved); }
BENCHMARK(BM_VMallocSysHeap)
    ->Name("BM_VMallocSysHeap_unpublished")
    ->Arg(512)
    ->Arg(4096)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Setup(unpublish)
    ->Teardown(republish);
BENCHMARK(BM_malloc)->Arg(16)->Arg(64)->Arg(512)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();

// A table of 1,000 items keyed like the heap records (block addresses).
struct Keys {
  std::vector<uintptr_t> present;
  std::vector<uintptr_t> absent;
  Keys() {
    // The fixed seed gives both tables the same keys in every run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
      // Clearing the low four bits makes each key a multiple of 16, like an aligned address: one
      // ending in 0x37 becomes 0x30. Even turns go to `present` and odd ones to `absent`, 1,000
      // each.
      const uintptr_t k = static_cast<uintptr_t>(rng()) & ~uintptr_t{15};
      (i % 2 == 0 ? present : absent).push_back(k);
    }
  }
};
const Keys& keys() {
  static Keys k;
  return k;
}

// Argument 1 probes the inserted keys and 0 the absent ones. Items are taken out one by one
// through leastRecent() until it returns null, after timing and before the table is destroyed.
void BM_VHashFrm_lookUp(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  VHashFrm table(169);
  static int data;
  for (uintptr_t k : keys().present) table.insItem(k, &data);
  const std::vector<uintptr_t>& probe = hit ? keys().present : keys().absent;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.lookUp(probe[i]));
    // Wraps by comparison, which keeps a division out of the measured loop.
    if (++i == probe.size()) i = 0;
  }
  while (VHashItem* item = table.leastRecent()) table.rmItem(item);
  state.SetLabel(hit ? "hit" : "miss");
}

void BM_unordered_map_find(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  std::unordered_map<uintptr_t, void*> map;
  static int data;
  for (uintptr_t k : keys().present) map.emplace(k, &data);
  const std::vector<uintptr_t>& probe = hit ? keys().present : keys().absent;
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(probe[i]);
    benchmark::DoNotOptimize(it);
    if (++i == probe.size()) i = 0;
  }
  state.SetLabel(hit ? "hit" : "miss");
}

BENCHMARK(BM_VHashFrm_lookUp)->Arg(1)->Arg(0);
BENCHMARK(BM_unordered_map_find)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  // System V segments and semaphores outlive the process, hence the explicit removal at the end.
  // Mode 0600 limits them to the current user.
  const int shmid = ShareMemSeg::createSegment(0600);
  const int semid = ShareMemSem::create(0600);
  std::optional<ShareMemAttach> seg;
  if (shmid >= 0 && semid >= 0) seg = ShareMemAttach::attach(shmid);
  if (seg && ShareMemSeg::format(seg->bytes())) {
    VLwObj::Instance().setSignal(new VSignal(semid));
    VLwObj::Instance().mapShareMem(seg->bytes().data());
  }
  VSysHeapRecord::init();
  VHashFrm::initHashArray();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Detaches the segment before it is removed; nothing may use the mapping given to VLwObj after
  // this.
  seg.reset();
  if (shmid >= 0) ShareMemSeg::removeSegment(shmid);
  if (semid >= 0) ShareMemSem::remove(semid);
  return 0;
}
