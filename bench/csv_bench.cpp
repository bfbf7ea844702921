// Sample CSV rows: VCsvSamp::appendItem of 4-channel rows with no buffer (each row opened, written,
// synced and closed) and with an 8,192-byte buffer, side by side with the same lines written by
// fprintf to one open file with an fsync per 8,192 bytes. The files lie on the simulated board's SD
// card folder (a temporary folder of this machine). Rows per second of each.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VCsvSamp.h"
#include "gui/services/VGraphChannel.h"
#include "shared/byteio.h"
#include "tests/support/launcher_fixture.h"
#include "tools/projectbuilder/project_builder.h"

namespace {

namespace fs = std::filesystem;
// Both benchmarks run on one shared Board, and each run starts by calling its open() with a buffer
// size. That call empties the bench folder, writes a small project file, reopens pfile on it and
// leaves the offset of the settings record in `record`. VCsvSamp is built from that offset and fed
// the packed row of Rows over and over, while the fprintf benchmark decodes the same bytes itself.
// The board is set up once and kept between runs, so main tears it down after the last benchmark.
constexpr int kChannels = 4;

// The board, VLwObj on its segment, the SD card present, and a project whose operation-log record
// serves as the sample file's settings (the writer reads any 44-byte record).
struct Board {
  test_support::LauncherBoard board;
  std::string error;
  int record = 0;

  // The benchmark library may call a benchmark function several times while it looks for an
  // iteration count, so this runs repeatedly. An empty root marks the first call, which sets up
  // the board; later calls only renew the folder and the project.
  bool open(int32_t bufSize) {
    if (board.root().empty()) {
      if (!board.setUp(test_support::LauncherOptions{}, &error)) return false;
      VLwObj::Instance().setSignal(new VSignal(board.semid()));
      if (VLwObj::Instance().mapShareMem(board.seg().bytes().data()) != 1) {
        error = "segment";
        return false;
      }
      fs::create_directories(board.path("disk/sd/trend"));
      VLwObj::Instance().setLBDat(sysreg::kLbSdPresent, 1);
    }
    // Rows left by the previous run would otherwise stay in the folder.
    fs::remove_all(board.path("disk/sd/trend/bench"));
    project_builder::Project p;
    CsvSettingsRecord r;
    r.setName("bench");
    r.bufSize = bufSize;
    p.operLog = r;
    const std::string file = board.workDir() + "/HMI0.hmi";
    if (!p.writeFile(file, &error)) return false;
    // The project file has just been rewritten, so the handle from the previous run is closed
    // before a new one is opened.
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen(file.c_str(), "rb");
    const auto bytes = p.build();
    if (pfile == nullptr || !bytes) return false;
    // Follows a chain of offsets, each counted from the start of the file: the word at 20 leads to
    // `seg`, the word there to `glob`, and the word at `glob` + 16 to `settings`, which holds the
    // record's offset.
    const uint32_t seg = byteio::get_u32le(bytes->data() + 20);
    const uint32_t glob = byteio::get_u32le(bytes->data() + seg);
    const uint32_t settings = byteio::get_u32le(bytes->data() + glob + 16);
    record = byteio::get_i32le(bytes->data() + settings + project_builder::settings::kOperLogRecord);
    // Failing here or at the check of pfile leaves `error` empty, which is why the callers fall
    // back to the text "board".
    return record > 0;
  }
};

Board& board() {
  static Board b;
  return b;
}

// The row is packed without padding, in channel order: offsets 0, 2, 4 and 8, 12 bytes in all.
// Changing a type in the constructor moves the offsets used below it and in BM_Fprintf.
struct Rows {
  std::vector<VGraphChannel> ch = std::vector<VGraphChannel>(kChannels);
  std::vector<uint8_t> block;
  Rows() {
    const uint8_t types[kChannels] = {kSampInt16, kSampUint16, kSampInt32, kSampFloat};
    for (int k = 0; k < kChannels; ++k) {
      ch[static_cast<size_t>(k)].dataType = types[k];
      block.resize(block.size() + SampChDataBytes[types[k]]);
    }
    // Stored as two's complement, 0xFF85, and read back as signed by get_i16le.
    byteio::put_u16le(block.data(), static_cast<uint16_t>(-123));
    byteio::put_u16le(block.data() + 2, 4567);
    byteio::put_u32le(block.data() + 4, 89012345);
    const float f = 3.25f;
    std::memcpy(block.data() + 8, &f, 4);
  }
};

void BM_CsvSampAppend(benchmark::State& state) {
  Board& b = board();
  if (!b.open(static_cast<int32_t>(state.range(0)))) {
    state.SkipWithError(b.error.empty() ? "board" : b.error.c_str());
    return;
  }
  auto writer = std::make_unique<VCsvSamp>(b.record, 1);
  Rows rows;
  // Read once, so every row carries the same time and the clock call is not measured.
  timeval now{};
  ::gettimeofday(&now, nullptr);
  for (auto _ : state) {
    if (writer->appendItem(&now, rows.block.data(), 1, 1, kChannels, rows.ch.data()) != 1) {
      state.SkipWithError("appendItem");
      break;
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Fprintf(benchmark::State& state) {
  Board& b = board();
  if (!b.open(0)) {
    state.SkipWithError(b.error.empty() ? "board" : b.error.c_str());
    return;
  }
  fs::create_directories(b.board.path("disk/sd/trend/bench"));
  std::FILE* f = std::fopen(b.board.path("disk/sd/trend/bench/fprintf.csv").c_str(), "w");
  if (f == nullptr) {
    state.SkipWithError("fopen");
    return;
  }
  std::fputs("TIME,CH0,CH1,CH2,CH3,\n", f);
  Rows rows;
  size_t since = 0;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  for (auto _ : state) {
    std::tm t{};
    const time_t s = now.tv_sec;
    localtime_r(&s, &t);
    float v;
    std::memcpy(&v, rows.block.data() + 8, 4);
    // A row such as "12:00:00,-123,4567,89012345,3.250000," is 38 bytes with its newline, so the
    // 8,192 limit is reached at row 216, with 8,208 bytes.
    const int n =
        std::fprintf(f, "%02d:%02d:%02d,%d,%u,%d,%f,\n", t.tm_hour, t.tm_min, t.tm_sec,
                     byteio::get_i16le(rows.block.data()), unsigned{byteio::get_u16le(rows.block.data() + 2)},
                     byteio::get_i32le(rows.block.data() + 4), static_cast<double>(v));
    since += static_cast<size_t>(n);
    if (since >= 8192) {
      // The flush has to come first: fsync only covers what stdio has already handed to the
      // kernel.
      std::fflush(f);
      ::fsync(fileno(f));
      since = 0;
    }
  }
  std::fclose(f);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time is needed because a thread waiting for fsync uses hardly any CPU time.
BENCHMARK(BM_CsvSampAppend)->Arg(0)->Arg(8192)->UseRealTime();
BENCHMARK(BM_Fprintf)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  board().board.tearDown();
  return 0;
}
