// One trend channel: how its value is stored in a sample (data type, width, extra bytes,
// dimensions), the range that maps it onto a chart and how it is drawn. The samplers, the trend
// stores and the chart components share it; the sample CSV writer reads the data type alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/graphics/VDraw.h"
#include "shared/vregaddr_codec.h"

class VLabeltext;

// Data types of a channel value and the bytes of each.
enum SampChDataType : uint8_t {
  kSampInt16 = 0,
  kSampUint16 = 1,
  kSampInt32 = 2,
  kSampUint32 = 3,
  kSampFloat = 4,
  kSampDouble = 5,  // stored with its two 32-bit words in PLC order (Swap2DWords)
};
inline constexpr int kSampDataTypes = 6;
inline constexpr uint8_t SampChDataBytes[kSampDataTypes] = {2, 2, 4, 4, 4, 8};

struct VGraphChannel {
  uint8_t reserved = 0;
  uint8_t dataType = 0;
  uint8_t extraBytes = 0;
  uint8_t dimensions = 1;
  // Integers for the integer types, the bit pattern of a single float for types 4 and 5.
  int32_t highLimit1 = 0;
  int32_t lowLimit1 = 0;
  int32_t highLimit2 = 0;
  int32_t lowLimit2 = 0;
  VPen pen;
  uint32_t style = 0;
  VRegAddr limitsReg{};
  VColor nodeColour = 0;
  VLabeltext* label = nullptr;
  uint8_t columnFormat[4] = {};
};
static_assert(sizeof(void*) != 4 || sizeof(VGraphChannel) == 60, "60 bytes on the panel");
