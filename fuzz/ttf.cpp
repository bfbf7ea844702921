// TrueType fonts: the input's first byte picks the mode. Mode 0 writes the rest behind the
// parameters as the working folder's font_1.ttf; mode 1 keeps Debian's DejaVu Sans there and fuzzes
// only the parameters. The parameters are a height, style bits, render flags, a gap and up to 64
// character codes; the set-up loads the face (VLoadTtf, VInitTtf) and every code is drawn alone
// (loadOneChar) and as one line (loadOneLine) into a memory.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<uint8_t>& dejaVu() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(kDejaVu, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void setUpOnce() {
  static const bool done = [] {
    fuzz::board();
    fuzz::mapLocalWords();
    tempHeapObj.create(VTempHeap::sizeFor(0));
    VTtfInfo::pauseUs = [](unsigned) {};
    return true;
  }();
  (void)done;
}

bool writeFont(std::span<const uint8_t> bytes) {
  std::ofstream out("font_1.ttf", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  fuzz::Input in(data, size);
  const bool keepDejaVu = (in.u8() & 1) != 0;
  const int height = in.u8();
  const int style = in.u8();
  const int flags = in.u8() & 0x03;
  const int gap = in.u8() % 16;
  const int n = in.u8() % 65;
  std::vector<uint16_t> codes;
  for (int i = 0; i < n && in.left() >= 2; ++i) codes.push_back(in.u16());
  if (!writeFont(keepDejaVu ? std::span<const uint8_t>(dejaVu()) : in.rest())) return 0;
  VTtfInfo::InitTtfs(nullptr);
  {
    VMemory m(96, 64, 16);
    const VFont font(0xFFFF, 1, height, style | flags);
    VSize sizes[2];
    for (uint16_t c : codes) VTtfInfo::Instance().loadOneChar(m, font, c, VPoint(2, 2), sizes);
    if (!codes.empty())
      VTtfInfo::Instance().loadOneLine(m, font, codes.data(), static_cast<int>(codes.size()), gap,
                                       VPoint(0, 0));
  }
  resetTtfs();
  VTtfInfo::Instance().setReady(false);
  VTtfInfo::setRenderer(nullptr);
  unlink("font_1.ttf");
  fuzz::mustHold(tempHeapObj.used() == 0, "the temporary heap was not given back");
  return 0;
}
