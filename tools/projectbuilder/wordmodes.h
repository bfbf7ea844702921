// Writers of the many-state components: the word face (rectangle, main register, a picture,
// vector drawing and text per state), the word lamp and the word switch with their value tables,
// and the two-state-faced word set button and multi-operation button.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

struct WordModeFace {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  uint16_t states = 0;   // the record's state count
  uint8_t textKind = 1;  // 1 label texts; other kinds drop them
  uint8_t keyCode = 0;
  std::vector<int32_t> pictures;                     // picture table entries; empty: no table
  std::vector<std::vector<ShapeDesc>> vectmaps;      // vector table entries; empty: no table
  std::vector<std::optional<std::u16string>> texts;  // per state (missing ones: none)
  uint32_t textColour = 0;
  int16_t textHeight = 16;
  uint8_t textAlign = 2;
};

struct WordLampDesc {
  WordModeFace face;
  std::vector<uint32_t> values;  // per state (missing ones 0)
  ControlRecords control;        // written as the display block
};

struct WordSwitchDesc {
  WordModeFace face;
  std::vector<uint32_t> values;
  VRegAddr write;
  uint16_t mode = 0;  // 0 forward, 1 backward
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
  uint32_t option = 0;  // above format 25; bit 0 no wrap-around
};

struct WordSetDesc {
  BitModeFace face;
  uint16_t pressStep = 0;
  uint16_t mode = 0;
  std::array<int32_t, 4> p{};
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
  std::optional<VRegAddr> paramReg;  // above format 25
};

struct RegOperDesc {
  int32_t kind = 770;  // 769 bit, 770 word
  VRegAddr reg;
  int32_t mode = 0;
  std::array<int32_t, 4> p{};
};

struct MultiOperDesc {
  BitModeFace face;
  uint32_t option = 0;  // bit 0: stop at the first operation that fails
  std::vector<RegOperDesc> opers;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};

// A component on a word face: the face (and its value table when `values` is given), then `kind`,
// the sound record, the control block and `tail` as componentRecords lays them out.
std::vector<RawRecord> wordFaceRecords(uint32_t at, const WordModeFace& f,
                                       const std::vector<uint32_t>* values, std::span<const uint8_t> kind,
                                       const std::array<uint8_t, 16>* sound, const ControlRecords& control,
                                       std::vector<uint8_t> tail, int32_t formatVersion, uint32_t* end);

// The 40-byte operation record.
std::vector<uint8_t> regOperRecord(const RegOperDesc& d);

// The component's record at `at` and its records behind it; *end the first free offset (a
// multiple of 4) behind them.
std::vector<RawRecord> wordLampRecords(uint32_t at, const WordLampDesc& d, int32_t formatVersion,
                                       uint32_t* end = nullptr);
std::vector<RawRecord> wordSwitchRecords(uint32_t at, const WordSwitchDesc& d, int32_t formatVersion,
                                         uint32_t* end = nullptr);
std::vector<RawRecord> wordSetRecords(uint32_t at, const WordSetDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);
std::vector<RawRecord> multiOperRecords(uint32_t at, const MultiOperDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

}  // namespace project_builder
