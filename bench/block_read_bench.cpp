// The main loop's cost of one block slice and turn: the request client's block read taking a
// stored answer of 240 one-word addresses into its records (find the item, copy the answer, check
// it, walk the offsets, convert, copy, PLC state per address), side by side with a plain copy of
// the same answer bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VTempHeap.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VSocketObj.h"
#include "shared/regpack.h"

namespace {

constexpr int kServerId = 1;
constexpr int kKey = 4;
constexpr int kAddrs = 240;

struct Slice {
  std::vector<VRegAddr> addrs;
  std::vector<uint8_t> answer;
  std::vector<uint8_t> records;
  VComBase* item = nullptr;

  Slice() {
    local_ip_info.ownId = kServerId;
    std::vector<std::vector<uint8_t>> data;
    std::vector<regpack::SubAnswer> subs;
    for (int i = 0; i < kAddrs; ++i) {
      VRegAddr a;
      a.serverId = kServerId;
      a.devicePort = 2;
      a.station = 1;
      a.addrUnit = 2;
      a.elemBytes = 2;
      a.regType = 3;
      a.address = static_cast<uint32_t>(i);
      a.count = 1;
      addrs.push_back(a);
      data.push_back({static_cast<uint8_t>(i), 0x12});
    }
    for (const auto& d : data) subs.push_back(regpack::SubAnswer::withData(d));
    answer = regpack::encodeAnswer(regpack::Answer::blockRead(std::move(subs)));
    records.assign(static_cast<size_t>(kAddrs) * 3, 0);
    // The first turn makes the item; the answer is stored as the block thread stores it.
    VSocketObj::Instance().recvBlockCommDat(addrs.data(), kAddrs, records.data(), kKey);
    item = VComBase::FindItem(kKey, 0, kServerId);
    if (item != nullptr) item->loadRecvBuf(answer.data(), static_cast<int>(answer.size()));
  }
  // Marks the stored answer new again, as a poll of the thread does.
  void rearm() const {
    VMutexLock l(VComBase::MutexComList);
    item->flags |= VComBase::kNewAnswer;
  }
};

Slice& slice() {
  static Slice s;
  return s;
}

void BM_recvBlockCommDat_240(benchmark::State& state) {
  Slice& s = slice();
  if (s.item == nullptr) {
    state.SkipWithError("no block item");
    return;
  }
  for (auto _ : state) {
    s.rearm();
    const int r = VSocketObj::Instance().recvBlockCommDat(s.addrs.data(), kAddrs, s.records.data(), kKey);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.answer.size()));
  state.SetLabel(s.records[0] == 1 ? "per slice" : "records not filled");
}

void BM_plainCopy_answer(benchmark::State& state) {
  Slice& s = slice();
  std::vector<uint8_t> out(s.answer.size());
  for (auto _ : state) {
    std::memcpy(out.data(), s.answer.data(), s.answer.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.answer.size()));
}

BENCHMARK(BM_recvBlockCommDat_240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plainCopy_answer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  VSysHeapRecord::init();
  VHashFrm::initHashArray();
  tempHeapObj.create(131072);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VComBase::FreeAllItems();
  tempHeapObj.destroy();
  return 0;
}
