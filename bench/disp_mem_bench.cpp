// One redraw of a 100 x 100 memory display in bit mode, its rows on PLC bits of the simulated PLC
// driver behind the real datahub on loopback: 100 synchronous row requests of 100 bits each; side
// by side with one block read of the same 10,000 bits. The driver answers at once, so what is
// measured is the panel's path: request, datahub, driver and answer, per row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/display/VCmpTouchTrig.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/plc_views.h"

namespace {

namespace pb = project_builder;
constexpr int kSide = 100;
constexpr uint8_t kPanelId = 1;
constexpr int kBitType = 1;
constexpr int kRecordAt = 16;

VRegAddr plcBits(uint32_t address, int16_t count) {
  VRegAddr a;
  a.serverId = kPanelId;
  a.devicePort = 0;
  a.station = 1;
  a.regType = kBitType;
  a.address = address;
  a.count = count;
  return a;
}

// The board, the driver behind datahub, this panel's link to it, and the display built from its
// record.
class Panel {
 public:
  bool up(std::string* error) {
    test_support::LauncherOptions o;
    ComPortRecord port = datahub_it::simPlcPort(0);
    port.maxBits = kSide * kSide;  // the block read is one request
    o.ports = {port};
    if (!board_.setUp(o, error)) return false;
    plc_.emplace(board_.root());
    if (!plc_->install(SIM_PLC_DRIVER, 0, true)) return fail(error, "no driver");
    std::vector<bool> bits(kSide * kSide);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i % 7) < 3;
    if (!plc_->write_bits(0, 1, kBitType, 0, bits)) return fail(error, "PLC bits");
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = kPanelId;
    glob_com_info.clear();
    glob_com_info.push_back(VComInfo(port));
    eeHwInfo = HwInfoBlock{};
    VInComObj::loadEeHwInfo();
    VLwObj::Instance().setSignal(new VSignal(board_.semid()));
    VLwObj::Instance().mapShareMem(board_.seg().bytes().data());
    VHashFrm::initHashArray();
    VPLCErrInfo::resetPlcInfos();
    VExComObj::PlcMask.clear();
    VLwObj::mode = 0;
    tempHeapObj.create(131072);
    system_info.colorBits = 16;
    datahub_ = datahub_it::startDatahub(board_, 0);
    if (datahub_ <= 0 || !datahub_it::listens(board_)) return fail(error, "datahub did not start");
    std::vector<uint8_t> ip(4 + IpMapFileRow::kSize);
    byteio::put_u32le(ip.data(), 1);
    IpMapFileRow row;
    row.serverId = kPanelId;
    row.port = board_.datahubPort();
    row.ipv4 = 0x7F000001;
    row.encode(ip.data() + 4);
    if (VIpMapTable::loadTable(ip) != 1) return fail(error, "IP map");
    return build(error);
  }
  void down() {
    cmp_.reset();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VIpMapTable::freeTable();
    if (datahub_ > 0) board_.stopProgram(datahub_);
    VLwObj::Instance().mapShareMem(nullptr);
    tempHeapObj.destroy();
    board_.tearDown();
  }
  VCmpDispMem* display() { return cmp_.get(); }

 private:
  // The display's record in a file of its own, read as a window reads it.
  bool build(std::string* error) {
    pb::DispMemDesc d;
    d.face.right = kSide - 1;
    d.face.bottom = kSide - 1;
    d.face.reg = plcBits(0, 1);
    d.colour = 0x001F;
    std::vector<uint8_t> file(kRecordAt, 0);
    for (const pb::RawRecord& r : pb::dispMemRecords(kRecordAt, d, 24)) {
      if (file.size() < r.offset + r.bytes.size()) file.resize(r.offset + r.bytes.size());
      std::copy(r.bytes.begin(), r.bytes.end(), file.begin() + r.offset);
    }
    const std::string path = board_.path("work/disp_mem.hmi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    pfile = std::fopen(path.c_str(), "rb");
    if (pfile == nullptr) return fail(error, "no record file");
    cmp_ = std::make_unique<VCmpDispMem>(kRecordAt);
    cmp_->initObjMem();
    if (cmp_->image.data == nullptr) return fail(error, "no image");
    return true;
  }
  static bool fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
  }

  test_support::LauncherBoard board_;
  std::optional<sim_plc::SimPlc> plc_;
  pid_t datahub_ = -1;
  std::unique_ptr<VCmpDispMem> cmp_;
};

void BM_Redraw(benchmark::State& state) {
  Panel p;
  std::string error;
  if (!p.up(&error)) {
    state.SkipWithError(error.c_str());
    p.down();
    return;
  }
  // Bit 9900 (the last row's first) is set: shown once the reads reached the PLC.
  for (auto _ : state) p.display()->update();
  if (p.display()->image.getMemPixel(0, kSide - 1) != 0x001F) state.SkipWithError("the rows were not read");
  state.counters["rows"] = kSide;
  p.down();
}

void BM_BlockRead(benchmark::State& state) {
  Panel p;
  std::string error;
  if (!p.up(&error)) {
    state.SkipWithError(error.c_str());
    p.down();
    return;
  }
  const VRegAddr all = plcBits(0, kSide * kSide);
  std::vector<uint8_t> buf(static_cast<size_t>(getBytes(all)));
  int ok = 1;
  for (auto _ : state) ok &= VComObj::recvDataDividePacks(all, buf.data(), VComObj::kChanMain);
  if (ok != 1 || (buf[0] & 0x7) != 0x7) state.SkipWithError("the block was not read");
  p.down();
}

BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
