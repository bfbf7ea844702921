// Writers of the control records of register-bound components: the visibility and enable
// conditions, the extended control with its operation-log text, the register offsets, and the
// control block that points to them. The records are raw records behind the project's chain.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

struct GradeCtrlDesc {
  uint8_t flags = 0;  // 0x01 register, 0x02 compare, 0x04 bit ON, 0x08 grade, 0x10 never, 0x20 right
  uint8_t op = 0;
  int32_t constant = 0, low = 0, high = 0;
  VRegAddr reg;
  uint32_t grade = 0;
  uint32_t right = 0;
};
std::array<uint8_t, 40> encodeGradeCtrl(const GradeCtrlDesc& d);

struct ExCtrlDesc {
  uint32_t flags = 0;  // 0x1 notify, 0x2 its bit, 0x4 after, 0x100 macro, 0x1000 confirm, 0x2000 log,
                       // 0x4000 forbid sign, bits 16-21 interval
  int32_t pressTime = 0;
  int32_t confirmTime = 0;
  VRegAddr notify;
  uint32_t macro = 0;
};
std::array<uint8_t, 40> encodeExCtrl(const ExCtrlDesc& d, uint32_t logTextOffset);

// A count as written (the reader limits it) and the mask; the registers written are `regs`.
std::vector<uint8_t> encodeRegOffset(int32_t count, uint32_t mask, const std::vector<VRegAddr>& regs);

// A label text record: rectangle (edges), the 8-byte font {colour | TrueType number << 24, height,
// style, alignment}, then the units. The default rectangle is empty: texts that are drawn into a
// rectangle of their own owner's take no fitting from it.
inline constexpr std::array<int16_t, 4> kNoTextRect{0, 0, -1, -1};
std::vector<uint8_t> labelTextRecord(const std::u16string& text, uint32_t colourWord = 0, int16_t height = 16,
                                     uint8_t align = 0, const std::array<int16_t, 4>& edges = kNoTextRect);

struct ControlRecords {
  std::optional<GradeCtrlDesc> visibility;
  std::optional<GradeCtrlDesc> enable;
  std::optional<ExCtrlDesc> extended;
  std::optional<std::u16string> logText;           // with extended
  std::optional<std::vector<uint8_t>> regOffsets;  // encodeRegOffset's bytes
  bool display = false;                            // the two-entry block of display components
};

// The block at `at` and its records behind it (from recordsAt on when that lies further, so that a
// record's fields behind the block stay free), as raw records; *end the first offset behind them.
std::vector<RawRecord> controlBlock(uint32_t at, const ControlRecords& c, uint32_t* end = nullptr,
                                    uint32_t recordsAt = 0);

}  // namespace project_builder
