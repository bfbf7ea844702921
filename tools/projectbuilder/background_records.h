// Writers of the records of the background lists that setBackgroundLists places: a PLC-control
// action (its register, function code and parameter) and a bit alarm (its bit, trigger value, text,
// beep time, and by format version its sound and group block).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"

namespace project_builder {

std::vector<uint8_t> plcCtrlRecord(const VRegAddr& reg, int32_t code, int32_t param = 0);

struct AlarmDesc {
  VRegAddr bit;
  uint8_t trigger = 1;
  // 1 a label text follows; any other kind is written without a text record.
  uint8_t textKind = 1;
  uint16_t beepTime = 0;  // units of 10 ticks
  std::u16string text = u"Alarm";
  uint32_t colourWord = 0;
  int16_t height = 16;
  // The text's own rectangle; an empty one keeps the alarm out of the current-alarm list.
  std::array<int16_t, 4> textRect{0, 0, 199, 19};
  int32_t sound = -1;  // above format 23
  int32_t group = 0;   // above format 24
};
std::vector<uint8_t> alarmRecord(const AlarmDesc& d, int32_t formatVersion);

}  // namespace project_builder
