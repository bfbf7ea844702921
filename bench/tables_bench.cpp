// The operation-log table's redraw at the end of a day file of 10,000 rows (the rows that fit on
// the table reloaded from the file, as every redraw does, and drawn with the project's fonts) side
// by side with reading the last 20 lines of that file with read(2) into a buffer. The file lies on
// the simulated board's SD card folder (a temporary folder of this machine).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpOperLogDisp.h"
#include "gui/graphics/VDraw.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VCsvLog.h"
#include "shared/byteio.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace {

namespace fs = std::filesystem;
namespace pb = project_builder;
constexpr int kRows = 10000, kLastLines = 20;

// The board, VLwObj on its segment, the SD card present, the day file, and a project with the
// operation log "bench" on the SD card, the demo's fonts and a table of 640 x 290 behind its chain.
struct Board {
  test_support::LauncherBoard board;
  std::string error, dayFile;
  int log = 0, table = 0;

  bool open() {
    if (!board.setUp(test_support::LauncherOptions{}, &error)) return false;
    VLwObj::Instance().setSignal(new VSignal(board.semid()));
    if (VLwObj::Instance().mapShareMem(board.seg().bytes().data()) != 1) {
      error = "segment";
      return false;
    }
    VLwObj::Instance().setLBDat(sysreg::kLbSdPresent, 1);
    fs::create_directories(board.path("disk/sd/log/bench"));
    dayFile = board.path("disk/sd/log/bench/20270305.csv");
    std::ofstream out(dayFile, std::ios::binary);
    auto put16 = [&](const std::string& s) {
      for (const char c : s) out.put(c).put('\0');
    };
    out << "\xFF\xFE";
    put16("TIME\tUSER\tCONTENT\t\n");
    for (int i = 0; i < kRows; ++i) put16("08:15:02\tadmin\tPump " + std::to_string(i) + "(ON)\t\n");
    out.close();

    pb::Project p;
    p.formatVersion = 26;
    CsvSettingsRecord r;
    r.setName("bench");
    p.operLog = r;
    p.operLogDisk = 1;
    pb::setFontLibrary(p, pb::demoFontLibrary());
    const auto chain = pb::chainEnd(p);
    if (!chain) return false;
    const uint32_t at = (*chain + 3u) & ~3u;
    pb::TableDesc d;
    d.right = 639;
    d.bottom = 289;
    d.flags = 0x01 | 0x02 | 0x08 | 0x80;
    d.margin = 8;
    d.rowGap = 6;
    d.background = 0xFFFF;
    d.titleColour = 0xBDF7;
    d.dateFormat = 3;
    d.timeFormat = 1;
    d.number = pb::TableTitle{u"No.", 30, 16};
    d.date = pb::TableTitle{u"Date", 40, 16};
    d.time = pb::TableTitle{u"Time", 40, 16};
    d.user = pb::TableTitle{u"User", 40, 16};
    d.content = pb::TableTitle{u"Operation", 200, 16};
    d.textColour = 0x0841;
    const std::string file = board.workDir() + "/HMI0.hmi";
    if (!pb::writeWithRecords(p, pb::operLogTableRecords(at, d, 26), file, &error)) return false;
    pfile = std::fopen(file.c_str(), "rb");
    if (pfile == nullptr || !test_support::readProjectFonts()) return false;
    const auto bytes = p.build();
    if (!bytes) return false;
    const uint32_t seg = byteio::get_u32le(bytes->data() + 20);
    const uint32_t glob = byteio::get_u32le(bytes->data() + seg);
    const uint32_t settings = byteio::get_u32le(bytes->data() + glob + 16);
    log = byteio::get_i32le(bytes->data() + settings + pb::settings::kOperLogRecord);
    table = static_cast<int>(at);
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    return log > 0;
  }
};

Board& board() {
  static Board b;
  return b;
}

void BM_TableRedrawAtTheEnd(benchmark::State& state) {
  Board& b = board();
  if (b.log == 0 && !b.open()) {
    state.SkipWithError(b.error.empty() ? "board" : b.error.c_str());
    return;
  }
  VCsvLog log(b.log, 1);
  VCmpOperLogDisp t(b.table);
  t.source = &log;
  t.initObjMem();
  // The first look reads the file's information, the second counts its rows.
  t.isRefreshCmp();
  t.isRefreshCmp();
  t.browseTo(0, t.getBrowseInfo().vExtent);
  t.isRefreshCmp();
  if (t.items() != kRows) {
    state.SkipWithError("the day file's rows");
    return;
  }
  for (auto _ : state) {
    t.update();
    benchmark::DoNotOptimize(t.image.data);
  }
}
BENCHMARK(BM_TableRedrawAtTheEnd);

void BM_ReadLastLines(benchmark::State& state) {
  Board& b = board();
  if (b.log == 0 && !b.open()) {
    state.SkipWithError(b.error.empty() ? "board" : b.error.c_str());
    return;
  }
  std::vector<uint8_t> buf(4096);
  for (auto _ : state) {
    const int fd = ::open(b.dayFile.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("open");
      break;
    }
    // Back from the end in blocks until 21 line ends (UTF-16 LF) are behind the read position.
    off_t at = ::lseek(fd, 0, SEEK_END);
    int lines = 0;
    while (at > 0 && lines <= kLastLines) {
      const off_t from = at > static_cast<off_t>(buf.size()) ? at - static_cast<off_t>(buf.size()) : 0;
      const ssize_t n = ::pread(fd, buf.data(), static_cast<size_t>(at - from), from);
      if (n <= 0) break;
      for (ssize_t i = n - 2; i >= 0 && lines <= kLastLines; i -= 2)
        lines += buf[static_cast<size_t>(i)] == '\n';
      at = from;
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_ReadLastLines);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  board().board.tearDown();
  return 0;
}
