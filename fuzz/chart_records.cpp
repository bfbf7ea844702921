// Chart records read from a project file as the charts and samplers read them: bytes 0-3 pick the
// project format, the channel block's element bytes and the points drawn; bytes 4-7 are the
// grid's record pointer and a channel record starts at byte 8, read as a trend and as an X/Y
// channel. Each channel's node and links and the grid are drawn into a small memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/history/VGrid.h"
#include "gui/services/VGraphChannel.h"

namespace {

constexpr uint32_t kFormats[4] = {23, 24, 25, 26};
constexpr uint8_t kElemBytes[6] = {0, 1, 2, 4, 6, 8};
constexpr int kW = 48, kH = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    return true;
  }();
  (void)once;
  if (size < 8) return 0;
  pfile = fuzz::openProjectBytes(std::span<const uint8_t>(data, size));
  if (pfile == nullptr) return 0;
  glob_start_area.words[2] = kFormats[data[0] % 4];
  VRegAddr block;
  block.elemBytes = kElemBytes[data[1] % 6];
  VMemory m(kW, kH, 16);
  // Points a little outside the memory too: the marks and areas are cut to it.
  const VPoint p1(data[2] % (kW + 8) - 4, data[3] % (kH + 8) - 4), p2(kW - 1 - p1.x, kH - 1 - p1.y);
  for (int dims : {1, 2}) {
    VGraphChannel ch;
    ch.init(8, dims, block);
    fuzz::mustHold(ch.size() <= 2 * (8 + 255), "a channel wider than its block");
    ch.drawNode(m, p1.x, p1.y);
    ch.drawLink(m, p1, p2);
    ch.drawLink(m, p2, p1);
    ch.drawNode(m, p2.x, p2.y);
  }
  VGrid grid;
  grid.init(4);
  grid.draw(m);
  std::fclose(pfile);
  pfile = nullptr;
  glob_start_area = VStartArea{};
  return 0;
}
