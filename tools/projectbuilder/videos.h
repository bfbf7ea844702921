// Writers of the video components: the analogue camera's window (the component head alone) and
// the USB camera's record (the head, 16 bytes the panel skips, the display block).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

inline constexpr int32_t kTypeUsbVideo = 0x212;
inline constexpr int32_t kTypeVideo = 0x30c;

struct VideoDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  // The analogue camera's block of four elements (channel, brightness, contrast, colour), or the
  // USB camera's selection (1 the first camera, 2 the second).
  VRegAddr reg;
  ControlRecords control;  // USB camera above format 24, as the display block
};

// The record at `at` and its records behind it; *end the first free offset (a multiple of 4).
std::vector<RawRecord> videoRecords(uint32_t at, const VideoDesc& d, uint32_t* end = nullptr);
std::vector<RawRecord> usbVideoRecords(uint32_t at, const VideoDesc& d, int32_t formatVersion,
                                       uint32_t* end = nullptr);

}  // namespace project_builder
