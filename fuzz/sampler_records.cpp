// Sampler records read from a project file as the background list reads them: byte 0 picks the
// project format, byte 1 whether the sampler is private, bytes 2-3 the ticks of each pass; the
// record starts at byte 8, the channel records it names anywhere in the input. A sampler whose
// channel block lies in the panel's own spaces then samples a few passes, and what the components
// read back is checked against the store. Stores in battery SRAM write the board's SRAM file, which
// is put back after each input.
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/history/VDiagramObj.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr uint32_t kFormats[6] = {15, 16, 23, 24, 25, 26};
constexpr size_t kRecordAt = 8;
// The largest store image the harness lets a record ask for.
constexpr uint64_t kImageMax = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The board first: the stores reach the SRAM and the disks through the platform layer.
  static const fuzz::KeptFile sram("/dev/sram-mmap");
  static const bool once = [] {
    fuzz::mapLocalWords();
    return true;
  }();
  (void)once;
  if (size < kRecordAt + 48) return 0;
  std::vector<uint8_t> file(data, data + size);
  // Keep the image within the harness's memory: a large one is the heap's refusal, tested apart.
  const VRegAddr block = VRegAddr::decode(file.data() + kRecordAt);
  const uint64_t sample = static_cast<uint64_t>(std::max(getBytes(block), 0));
  const uint64_t pages = byteio::get_u16le(file.data() + kRecordAt + 36);
  const uint64_t dots = byteio::get_u16le(file.data() + kRecordAt + 38);
  if (pages * dots * (sample + 8) > kImageMax) {
    byteio::put_u16le(file.data() + kRecordAt + 36, static_cast<uint16_t>(pages % 8));
    byteio::put_u16le(file.data() + kRecordAt + 38, static_cast<uint16_t>(dots % 8));
  }
  pfile = fuzz::openProjectBytes(file);
  if (pfile == nullptr) return 0;
  glob_start_area.words[2] = kFormats[data[0] % 6];
  {
    VDiagramObj s;
    s.init(static_cast<int>(kRecordAt), data[1] & 1, (data[1] >> 1) & 1);
    fuzz::mustHold(s.channelCount <= DiagramObjRecord::kMaxChannels, "more than 256 channels");
    VTrendStore* st = s.theObjStore();
    fuzz::mustHold(st != nullptr, "no store");
    uint64_t used = 0;
    for (uint32_t i = 0; i < s.channelCount; ++i)
      used += static_cast<uint64_t>(s.channels[i].size()) * st->ctrl().valuesPerChannel;
    fuzz::mustHold(used <= st->sampleSize(), "channels past the sample");
    fuzz::mustHold(s.packCount == 0 || static_cast<int64_t>(s.packCount) * s.packElements() >= block.count,
                   "packs shorter than the block");
    // Only the panel's own spaces are sampled here: a link has nobody to answer it.
    if (!VComObj::isLink(VComObj::routeOf(s.block)) && st->hasImage()) {
      const int ticks = data[2] % 16;
      for (int pass = 0; pass < 4; ++pass) s.updateDatBuf(1, VComObj::kChanSampling, ticks + pass * data[3]);
      s.lockMutex();
      const int held = s.curDots();
      fuzz::mustHold(held >= 0 && static_cast<uint32_t>(held) <= st->capacity(), "more held than room");
      std::vector<uint8_t> buf(static_cast<size_t>(s.dotLen()) * 8 + 1);
      std::vector<timeval> times(8);
      const int n = s.loadCurSamps(buf.data(), times.data(), 8);
      fuzz::mustHold(n >= 0 && n <= 8 && n <= held, "spread samples");
      for (int i = 0; i <= held; ++i)
        fuzz::mustHold(s.loadData(buf.data(), static_cast<unsigned>(i)) == (i < held ? s.dotLen() : -1),
                       "a sample read");
      timeval two[2];
      s.takeSampTimer(data[3] % 4, two);
      s.unlockMutex();
    }
  }
  std::fclose(pfile);
  pfile = nullptr;
  glob_start_area = VStartArea{};
  sram.restore();
  return 0;
}
