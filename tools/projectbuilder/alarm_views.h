// Writers of the alarm and event list components: the alarm bar (marquee word), the alarm display
// and the event display (each on its row-offset register), each with its display control part and
// group range above format 24.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"

namespace project_builder {

inline constexpr int32_t kCmpAlarmDisp = 0x501;
inline constexpr int32_t kCmpAlarmBar = 0x502;
inline constexpr int32_t kCmpEventDisp = 0x503;

struct ListRect {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
};
// The display control part: offsets of the visibility and register-offset records, 0 none.
struct DispControl {
  int32_t visibility = 0, regOffsets = 0;
};

struct AlarmBarDesc {
  ListRect rect;
  uint8_t step = 1;       // pixels a move; 0 counts as 1
  uint16_t interval = 1;  // ticks between moves; 0 counts as 1
  DispControl control;
  int32_t firstGroup = 0, lastGroup = 0;
};

struct AlarmDispDesc {
  ListRect rect;
  VRegAddr reg;  // the row offset
  int16_t rowSpacing = 0, charSpacing = 0;
  uint32_t reserved = 0;
  DispControl control;
  int32_t firstGroup = 0, lastGroup = 0;
};

struct EventDispDesc {
  ListRect rect;
  VRegAddr reg;  // the row offset
  int16_t rowSpacing = 0;
  uint8_t charSpacing = 0;
  uint8_t ackMode = 0;  // 0 a touch acknowledges, 1 a double touch, else none
  uint32_t frameColour = 0, ackColour = 0, recoverColour = 0;
  uint32_t format = 0;  // the display format bits
  uint32_t reserved = 0;
  DispControl control;
  int32_t firstGroup = 0, lastGroup = 0;
};

std::vector<uint8_t> alarmBarRecord(const AlarmBarDesc& d, int32_t formatVersion);
std::vector<uint8_t> alarmDispRecord(const AlarmDispDesc& d, int32_t formatVersion);
std::vector<uint8_t> eventDispRecord(const EventDispDesc& d, int32_t formatVersion);

}  // namespace project_builder
