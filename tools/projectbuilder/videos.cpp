/*
 * Builds the records of the two video components. The analogue window is encoded directly as a
 * rectangle and register, while the USB camera goes through the shared component layout, which
 * depends on the format version.
 */
#include "tools/projectbuilder/videos.h"

#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

constexpr uint32_t kSkippedBytes = 16;

}  // namespace

std::vector<RawRecord> videoRecords(uint32_t at, const VideoDesc& d, uint32_t* end) {
  std::vector<uint8_t> reg(VRegAddr::kSize);
  d.reg.encode(reg.data());
  std::vector<uint8_t> record = componentRecord(d.left, d.top, d.right, d.bottom, reg);
  // Taken before the record is moved from below. An end at 126 is rounded up to 128.
  if (end != nullptr) *end = (at + static_cast<uint32_t>(record.size()) + 3u) & ~3u;
  return {RawRecord{at, std::move(record)}};
}

std::vector<RawRecord> usbVideoRecords(uint32_t at, const VideoDesc& d, int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  l.fields.assign(kSkippedBytes, 0);
  l.control = d.control;
  // Set after the copy, so the display block is asked for whatever d.control says.
  l.control.display = true;
  return componentRecords(at, l, version, end, nullptr);
}

}  // namespace project_builder
