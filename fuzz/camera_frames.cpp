// Camera frames as the video path reads them: a USB camera component of the project (made once by
// the builder's writer, at one of a few sizes) opens the board's camera /dev/video0 and captures,
// checks and scales frame after frame into its memory on each scan. The board's camera is the
// input: byte 0 the frame count its driver reports, byte 1 the palettes it takes, byte 2 its frame
// size, byte 3 the component's size and the panel's colour depth, byte 4 the request that fails;
// its file of frames is the input from byte 8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpVideo.h"
#include "platform/board.h"
#include "tools/projectbuilder/videos.h"

namespace pb = project_builder;

namespace {

constexpr size_t kFileAt = 8;
constexpr int kScans = 4;
constexpr int kFormat = 26;

struct Size {
  int w, h;
};
// The component's sizes: the frame's own, smaller, stretched, one pixel.
constexpr Size kAreas[] = {{320, 240}, {160, 120}, {100, 333}, {1, 1}};
constexpr const char* kFrames[] = {"320x240", "160x120", "321x240", "640x480"};
constexpr const char* kPalettes[] = {"3", "3:8", "8", "4:3"};
constexpr const char* kFails[] = {"", "mbuf", "map", "capture", "sync"};

std::string baseConf;
// The record offsets of the components, one per area.
std::vector<int> records;

void makeProject() {
  std::vector<uint8_t> file(16, 0);
  for (const Size& s : kAreas) {
    pb::VideoDesc d;
    d.left = 0;
    d.top = 0;
    d.right = static_cast<int16_t>(s.w - 1);
    d.bottom = static_cast<int16_t>(s.h - 1);
    d.reg = VRegAddr{};
    d.reg.regType = 255;
    d.reg.elemBytes = 2;
    d.reg.addrUnit = 2;
    d.reg.address = 300;
    d.reg.count = 1;
    const uint32_t at = static_cast<uint32_t>((file.size() + 3) & ~size_t{3});
    uint32_t end = at;
    const auto parts = pb::usbVideoRecords(at, d, kFormat, &end);
    file.resize(end, 0);
    for (const pb::RawRecord& r : parts) std::copy(r.bytes.begin(), r.bytes.end(), file.begin() + r.offset);
    records.push_back(static_cast<int>(at));
  }
  pfile = fuzz::openProjectBytes(file);
  fuzz::mustHold(pfile != nullptr, "no project file");
  glob_start_area.words[2] = kFormat;
}

void setCamera(const uint8_t* data, std::span<const uint8_t> frames) {
  const int count = data[0] % 8 == 7 ? 40 : data[0] % 8;  // 40: more than the frame memory's 32
  std::ofstream(fuzz::board() + "/board.conf")
      << baseConf << "video0=" << kFrames[data[2] % std::size(kFrames)] << ",frames=" << count
      << ",palettes=" << kPalettes[data[1] % std::size(kPalettes)]
      << ",fail=" << kFails[data[4] % std::size(kFails)] << "\n";
  board::reload_settings();
  std::ofstream(fuzz::board() + "/dev/video0", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    fuzz::board();
    fuzz::mapLocalWords();
    std::ifstream in(fuzz::board() + "/board.conf");
    baseConf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    makeProject();
    return true;
  }();
  (void)once;
  if (size < kFileAt) return 0;
  setCamera(data, std::span<const uint8_t>(data + kFileAt, size - kFileAt));
  const Size area = kAreas[(data[3] & 3) % std::size(kAreas)];
  const int bits = (data[3] & 4) != 0 ? 8 : 16;
  system_info = VSysInfo{320, 240, bits, 320 * 240 * (bits / 8)};
  VCmpUsbVideo v(records[(data[3] & 3) % std::size(kAreas)]);
  fuzz::mustHold(v.frame.width() == area.w && v.frame.height() == area.h, "the component's area");
  v.image.init(area.w, area.h, bits, 0);
  // The camera the selection named, then the scans of the open window.
  if (v.openDev(0)) {
    fuzz::mustHold(v.dev.mbuf.frames <= VIDEO_MAX_FRAME && v.dev.mbuf.size > 0,
                   "a frame memory past its table");
    for (int i = 0; i < kScans && v.isOpen(); ++i) v.isRefreshCmp();
  }
  v.closeDev();
  fuzz::mustHold(!v.isOpen(), "the camera stayed open");
  return 0;
}
