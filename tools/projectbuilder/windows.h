// Writers of the window records and the window offset table: each window's 36-byte head, its
// component table with the component records linked in, and the optional bytes that the project's
// format version lays behind the table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

inline constexpr size_t kWinHeadSize = 36;

// Record byte 25 of a window opened as a pop-up.
namespace win_attr {
inline constexpr uint8_t kFollowParent = 0x01;  // moves with its parent
inline constexpr uint8_t kClipToParent = 0x04;  // cut to its parent (and dragged only inside it)
inline constexpr uint8_t kBottom = 0x08;        // below its siblings
inline constexpr uint8_t kVideo = 0x80;         // kind 2 in bits 6-7: a video window
}  // namespace win_attr
// Record byte 24: the frame width and, in bits 6-7, a pop-up's transparency level 0-3.
constexpr uint8_t winFrameByte(int frameWidth, int transparencyLevel) {
  return static_cast<uint8_t>((frameWidth & 31) | (transparencyLevel & 3) << 6);
}

// One entry of a component table: its type code and its record, which is written as a segment of
// its own; `rawOffset` writes that offset instead (0 for none, or one that points anywhere).
struct WinComponent {
  int32_t typeCode = 0;
  std::vector<uint8_t> record;
  std::optional<int32_t> rawOffset;
};

// The 8-byte rectangle that starts every component record (window coordinates, edges inside),
// then `rest`.
std::vector<uint8_t> componentRecord(int left, int top, int right, int bottom,
                                     std::span<const uint8_t> rest = {});

struct WinRecordDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // screen coordinates, edges inside
  uint32_t frameColour = 0;
  uint32_t brushStyle = 0;  // 0: no fill
  uint32_t brushFore = 0;
  uint32_t brushBack = 0;
  uint8_t frameByte = 0;  // bits 0-4 frame width, bits 6-7 transparency level
  uint8_t attributes = 0;
  std::optional<uint16_t> winNo;  // default: the window's place in the table
  std::array<int16_t, 3> included{-1, -1, -1};
  std::vector<WinComponent> components;
  std::optional<int16_t> count;  // n as written; default the number of components
  // Behind the table, as the format version has them.
  uint8_t optionByte = 0;   // above 5
  uint8_t grade = 0;        // above 24
  uint16_t optionWord = 0;  // above 25
};

// A window over (0, 0) to (width - 1, height - 1) filled with one colour and without frame: a
// start window that shows as the plain colour.
WinRecordDesc plainWindow(int width, int height, uint32_t colour);

// The record of window `number` as the format version lays it out; the component offsets are
// left 0 (the writer below links them).
std::vector<uint8_t> winRecordBytes(const WinRecordDesc& w, int number, int32_t formatVersion);

// The window offset table: one record per window number, nullopt for a number without record
// (offset 0). The settings word winCount becomes the number of entries. The records are laid out
// for the format version the project has now, so set it first.
void setWindows(Project& p, const std::vector<std::optional<WinRecordDesc>>& windows);

}  // namespace project_builder
