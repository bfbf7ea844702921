// The cost of trend sampling per tick: one sampler's updateDatBuf on a due tick over 1, 16, 64 and
// 256 local-word channels (the read through VLwObj, the pack into the store, the sample closed),
// beside the floor of the same words read through VLwObj and copied into an image slot; the same
// sampler over PLC words from the tests' loopback server; and a tick pass of the sampling thread
// over 32 samplers with nothing due, beside a bare loop of 32 countdowns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tools/projectbuilder/samplers.h"

namespace {

namespace pb = project_builder;

// The two ids must differ: Board makes kOwnId this panel's own and gives kRemoteId the one row of
// the address table, so the id in a block decides whether its words are local or come from the
// loopback server.
constexpr int kOwnId = 1;
constexpr int kRemoteId = 2;
constexpr uint32_t kLw = 2600;

// A private segment and semaphore mapped into VLwObj, a loopback server for the PLC words.
struct Board {
  // Negative until created, which is how the destructor knows what there is to remove.
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> att;
  client_test::FakeServer fake;
  bool plc = false;

  // Each step returns early on failure and leaves the later members at their defaults, so ok() and
  // plc tell the cases how far the setup got.
  Board() {
    shmid = ShareMemSeg::createSegment(0600);
    semid = ShareMemSem::create(0600);
    if (shmid < 0 || semid < 0) return;
    att = ShareMemAttach::attach(shmid);
    if (!att || !ShareMemSeg::format(att->bytes())) return;
    VLwObj::Instance().setSignal(new VSignal(semid));
    VLwObj::Instance().mapShareMem(att->bytes().data());
    local_ip_info.ownId = kOwnId;
    glob_start_area.words[2] = 26;
    ComPortRecord r = ComPortRecord::launcherDefault(2);
    r.driverNo = 7;
    r.maxWords = 512;
    glob_com_info.push_back(VComInfo(r));
    fake.responder.keepRequests(false);
    // A server that does not start leaves plc false, but the segment is already mapped, so the
    // local-word cases still run.
    if (!fake.start()) return;
    // The table is a 32-bit row count followed by the rows, here a count of 1 and one row.
    std::vector<uint8_t> seg(4 + IpMapFileRow::kSize);
    byteio::put_u32le(seg.data(), 1);
    IpMapFileRow row;
    row.serverId = kRemoteId;
    row.port = fake.port();
    row.ipv4 = 0x7F000001;
    row.encode(seg.data() + 4);
    plc = VIpMapTable::loadTable(seg) == 1;
  }
  // Takes things down against their use: the samplers go before the file they were built from, and
  // VLwObj lets go of the segment before it is detached and removed.
  ~Board() {
    VDiagramObj::freeBkGraphList();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VIpMapTable::freeTable();
    fake.stop();
    VLwObj::Instance().mapShareMem(nullptr);
    att.reset();
    if (shmid >= 0) ShareMemSeg::removeSegment(shmid);
    if (semid >= 0) ShareMemSem::remove(semid);
  }
  bool ok() const { return VLwObj::Instance().mapped(); }
};

// Built on the first call and shared by the cases, so the port record is added to glob_com_info
// only once.
Board& board() {
  static Board b;
  return b;
}

VRegAddr lwBlock(int16_t n) {
  VRegAddr a = ownLwAddr(kLw, n);
  a.serverId = kOwnId;
  return a;
}
VRegAddr plcBlock(int16_t n) {
  VRegAddr a;
  a.serverId = kRemoteId;
  a.devicePort = 2;
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = 100;
  a.count = n;
  return a;
}

// Gives the sampler one channel per word of the block, so a block of 16 words makes 16 channels.
pb::SamplerDesc sampler(const VRegAddr& block, uint32_t cycle, uint16_t flags) {
  pb::SamplerDesc d;
  d.block = block;
  d.cycle = cycle;
  d.flags = flags;
  d.dots = 1000;
  d.channels.assign(static_cast<size_t>(block.count), pb::GraphChannelDesc{});
  return d;
}

// The samplers written into a file of their records alone (the reader needs nothing else) and
// built as the background list.
bool buildList(const std::vector<pb::SamplerDesc>& samplers) {
  VDiagramObj::freeBkGraphList();
  if (pfile != nullptr) std::fclose(pfile);
  pb::RecordPlacer p{64, {}};
  std::vector<int32_t> offsets;
  for (const pb::SamplerDesc& d : samplers) offsets.push_back(pb::placeSampler(p, d, 26));
  // A 32-bit count, then one 32-bit offset per sampler: 32 samplers take 4 + 4 * 32 = 132 bytes.
  std::vector<uint8_t> list(4 + 4 * offsets.size());
  byteio::put_u32le(list.data(), static_cast<uint32_t>(offsets.size()));
  for (size_t i = 0; i < offsets.size(); ++i)
    byteio::put_u32le(list.data() + 4 + 4 * i, static_cast<uint32_t>(offsets[i]));
  const int32_t at = p.place(list);
  // Starts zero-filled, so bytes that no record covers read as zeros.
  std::vector<uint8_t> file(p.next);
  for (const pb::RawRecord& r : p.out) std::memcpy(file.data() + r.offset, r.bytes.data(), r.bytes.size());
  pfile = std::tmpfile();
  if (pfile == nullptr || std::fwrite(file.data(), 1, file.size(), pfile) != file.size()) return false;
  // The stream goes from writing to reading, which C allows only after a flush or a reposition.
  std::fflush(pfile);
  VDiagramObj::initBkGraphList(at, 0);
  return VDiagramObj::BkGraphItems == static_cast<int>(samplers.size());
}

// With a cycle of 1 tick and 1 tick passed on each call, every call is due; any result but 1 ends
// the case, so no turn without a sample is timed.
void sampleEveryTick(benchmark::State& state, const VRegAddr& block) {
  if (!buildList({sampler(block, 1, pb::kSampCycleInTicks)})) return state.SkipWithError("no sampler");
  VDiagramObj& s = *VDiagramObj::BkGraphObjList[0];
  for (auto _ : state)
    if (s.updateDatBuf(1, VComObj::kChanSampling, 1) != 1) return state.SkipWithError("no sample");
  if (s.curDots() == 0) state.SkipWithError("nothing stored");
  state.counters["channels"] = static_cast<double>(block.count);
  // Items are words, not samples: 10 iterations over 64 channels count as 640.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block.count);
}

void BM_UpdateDatBuf(benchmark::State& state) {
  if (!board().ok()) return state.SkipWithError("no shared segment");
  sampleEveryTick(state, lwBlock(static_cast<int16_t>(state.range(0))));
}

void BM_UpdateDatBufPlc(benchmark::State& state) {
  if (!board().ok() || !board().plc) return state.SkipWithError("no loopback server");
  sampleEveryTick(state, plcBlock(static_cast<int16_t>(state.range(0))));
}

void BM_BareLwReadAndCopy(benchmark::State& state) {
  if (!board().ok()) return state.SkipWithError("no shared segment");
  const VRegAddr a = lwBlock(static_cast<int16_t>(state.range(0)));
  const size_t bytes = static_cast<size_t>(getBytes(a));
  std::vector<uint8_t> buf(bytes), image(bytes * 1000);
  size_t slot = 0;
  for (auto _ : state) {
    // Reads on the same channel, kChanSampling, as the sampler does, so that the two cases differ
    // in the storing and not in the way to the words.
    if (VComObj::TheComObj(a)->recvCommDat(a, buf.data(), 4, VComObj::kChanSampling) != 1)
      return state.SkipWithError("read failed");
    std::memcpy(image.data() + slot * bytes, buf.data(), bytes);
    // The image is a ring of 1000 slots, as many as the sampler's dots: after slot 999 comes slot
    // 0.
    slot = slot + 1 == 1000 ? 0 : slot + 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * a.count);
}

void BM_IdleTurn32(benchmark::State& state) {
  if (!board().ok()) return state.SkipWithError("no shared segment");
  // A cycle of INT32_MAX ticks keeps the samplers from coming due during the run.
  if (!buildList(std::vector<pb::SamplerDesc>(32, sampler(lwBlock(4), INT32_MAX, pb::kSampCycleInTicks))))
    return state.SkipWithError("no samplers");
  uint32_t last = 0, now = 1;
  for (auto _ : state) {
    // A new tick each turn, with nothing due.
    const VDiagramObj::Wait w = VDiagramObj::samplingTurn(++now, &last);
    benchmark::DoNotOptimize(w);
  }
  // One stored sample per sampler is tolerated; a second means that sampling work got into the
  // timed turns, and the result is rejected.
  for (int i = 0; i < VDiagramObj::BkGraphItems; ++i)
    if (VDiagramObj::BkGraphObjList[i]->curDots() > 1) state.SkipWithError("sampled");
}

void BM_Bare32Countdowns(benchmark::State& state) {
  int32_t countdown[32];
  for (int32_t& c : countdown) c = 1 << 30;
  for (auto _ : state) {
    // Wider than the countdowns, so the first one always replaces it.
    int64_t nearest = INT64_MAX;
    for (int32_t& c : countdown) {
      c -= 1;
      if (c <= 0) c = 1 << 30;
      if (c < nearest) nearest = c;
    }
    benchmark::DoNotOptimize(nearest);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_UpdateDatBuf)->ArgName("ch")->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_BareLwReadAndCopy)->ArgName("ch")->Arg(1)->Arg(16)->Arg(64)->Arg(256);
// Real time, because the wait for the server's answer is not CPU time of this thread.
BENCHMARK(BM_UpdateDatBufPlc)->ArgName("ch")->Arg(1)->Arg(16)->Arg(64)->Arg(256)->UseRealTime();
BENCHMARK(BM_IdleTurn32);
BENCHMARK(BM_Bare32Countdowns);

}  // namespace

BENCHMARK_MAIN();
