// One trend channel: how its value is stored in a sample (data type, width, extra bytes,
// dimensions), the range that maps it onto a chart and how it is drawn. The samplers, the trend
// stores and the chart components share it; the sample CSV writer reads the data type alone.
//
// The channel is whole on this floor: its record reader needs only the project file and the label
// text, its marks and links only the drawing engine (gui/graphics/VDrawChart.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VRect.h"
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

// The last 12 bytes of a channel: node colour, the value column's label (owned) and its format.
struct VGraphChEx {
  VColor nodeColour = 0;
  VLabeltext* label = nullptr;
  uint8_t columnFormat[4] = {};  // byte 0 integer digits, byte 1 decimal digits

  VGraphChEx() = default;
  // Deletes the label and clears the pointer.
  ~VGraphChEx();
  // The label is owned: a copy would delete it twice.
  VGraphChEx(const VGraphChEx&) = delete;
  VGraphChEx& operator=(const VGraphChEx&) = delete;

  // Characters of the value column: integer digits + decimal digits, + 1 for the point when there
  // are decimals.
  int columnWidth() const { return columnFormat[0] + columnFormat[1] + (columnFormat[1] > 0 ? 1 : 0); }
};

struct VGraphChannel {
  // Bytes of the channel records in the project file.
  static constexpr int kTrendRecord = 44;
  static constexpr int kXyRecord = 60;
  // Style word bits.
  static constexpr uint32_t kStyleLimitsReg = 1u;
  static constexpr uint32_t kStyleValueColumn = 1u << 31;

  uint8_t reserved = 0;
  uint8_t dataType = 0;
  uint8_t extraBytes = 0;
  uint8_t dimensions = 1;
  // Integers for the integer types, the bit pattern of a single float for types 4 and 5.
  int32_t highLimit1 = 0;
  int32_t lowLimit1 = 0;
  int32_t highLimit2 = 0;
  int32_t lowLimit2 = 0;
  VPen pen;  // style 1, width 1, colour 1
  uint32_t style = 0;
  VRegAddr limitsReg{};
  VGraphChEx ex;

  // Reads the channel record at a file offset of the project: 60 bytes as they stand for an X/Y
  // channel (2 dimensions), else the 44-byte trend record. Of the channel block's address (the
  // sampler's) only the bytes per element are used: they give the extra bytes and, in projects
  // of format 23 or lower, widen a 16-bit type. A record that the file does not hold in full
  // leaves the channel as it is.
  void init(int offset, int dims, const VRegAddr& block);

  // Bytes of the value type; 0 for a type outside the table.
  int valueBytes() const { return dataType < kSampDataTypes ? SampChDataBytes[dataType] : 0; }
  // Bytes of one dimension inside a sample, and of the whole channel.
  int dimLen() const { return valueBytes() + extraBytes; }
  int size() const { return dimLen() * dimensions; }
  int nodeType() const { return static_cast<int>((style >> 8) & 0xF); }
  int linkType() const { return static_cast<int>((style >> 12) & 0xF); }
  int nodeSize() const { return static_cast<int>((style >> 16) & 0xF); }

  // The node mark centred on (x, y) of the target, and the link between two consecutive points,
  // drawn through drawObj; its target is put back afterwards.
  void drawNode(VMemory& target, int x, int y) const;
  void drawLink(VMemory& target, VPoint p1, VPoint p2) const;
};
static_assert(sizeof(void*) != 4 || sizeof(VGraphChannel) == 60, "60 bytes on the panel");
