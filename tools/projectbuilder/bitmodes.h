// Writers of the two-state components: the face every such record starts with (rectangle, main
// register, texts, vector drawings and pictures per state), the bit lamp, the bit set button and
// the bit switch. A component and what it points to are written as raw records from a chosen file
// offset on; a window's table names the component by that offset.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace project_builder {

struct BitModeFace {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // window coordinates, edges inside
  VRegAddr reg;                                        // the main register
  int16_t textKind = 1;                                // 1 label texts; other kinds drop them
  uint8_t keyCode = 0;
  // Entries of the picture table (ids, 0 none); empty: no table. Any count is written as given.
  std::vector<int32_t> pictures;
  // Per entry of the vector table a map of these shapes (an empty list writes entry 0); empty: no
  // table. Shapes lie in the design area of the component's size, from (0, 0).
  std::vector<std::vector<ShapeDesc>> vectmaps;
  std::array<std::optional<std::u16string>, 2> texts;  // label texts of states 0 and 1
  uint32_t textColour = 0;                             // font word: colour | TrueType number << 24
  int16_t textHeight = 16;
  uint8_t textAlign = 2;  // a label's alignment: 2 centred, 1 right, else left
};

struct BitLampDesc {
  BitModeFace face;
  int32_t mode = 0;
  int32_t period = 1;      // ticks
  ControlRecords control;  // written as the display block whatever its flag says
};

struct BitSetDesc {
  BitModeFace face;
  uint16_t mode = 0;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};

struct BitSwitchDesc {
  BitModeFace face;
  VRegAddr write;
  uint16_t mode = 0;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};

// Lays records one behind the other from `next` on, each at a multiple of 4.
struct RecordPlacer {
  uint32_t next;
  std::vector<RawRecord> out;
  // The record's offset.
  int32_t place(std::vector<uint8_t> bytes);
  // A table head {count, entries offset} behind its entries (none for an empty list).
  int32_t table(const std::vector<int32_t>& entries);
};

// The offsets of a face's records: vector table, picture table (0 none) and the text per state.
struct FaceOffsets {
  int32_t vectTable = 0, picTable = 0;
  std::vector<int32_t> texts;
};
// The tables and the label texts of a component of the given edges (texts: one per state, none for
// an empty one), placed by p.
FaceOffsets placeFace(RecordPlacer& p, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const std::vector<int32_t>& pictures,
                      const std::vector<std::vector<ShapeDesc>>& vectmaps,
                      const std::vector<std::optional<std::u16string>>& texts, uint32_t textColour,
                      int16_t textHeight, uint8_t textAlign);

// A control or display component's record: rectangle, main register and the fields behind it (the
// face first, at offset 24 of the record), the sound record (from format 24 on); above format 24
// the control block behind it and `tail` (the fields a record keeps behind its control block).
struct ComponentLayout {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;
  std::vector<uint8_t> fields;
  const std::array<uint8_t, 16>* sound = nullptr;
  ControlRecords control;
  std::vector<uint8_t> tail;
  // Placed behind the control block's records; its offset goes into the tail's first word.
  const std::vector<uint8_t>* tailRecord = nullptr;
};
// The record at `at` and the records behind it; `fill` places what the fields point to and writes
// those offsets into the fields (its pointer). *end the first free offset behind them.
std::vector<RawRecord> componentRecords(uint32_t at, const ComponentLayout& l, int32_t formatVersion,
                                        uint32_t* end,
                                        const std::function<void(RecordPlacer&, uint8_t*)>& fill);

// A two-state face's component: the face, then kindFields (and, behind the control block, tail);
// `late` places what the kind's fields point to and writes it into them (its pointer).
std::vector<RawRecord> bitFaceRecords(uint32_t at, const BitModeFace& f, std::span<const uint8_t> kindFields,
                                      const std::array<uint8_t, 16>* sound, const ControlRecords& control,
                                      int32_t version, uint32_t* end, std::span<const uint8_t> tail,
                                      const std::function<void(RecordPlacer&, uint8_t*)>& late,
                                      const std::vector<uint8_t>* tailRecord = nullptr);

// The component's record at `at` and its records behind it; *end the first free offset (a
// multiple of 4) behind them. The sound record is written from format 24 on, the control block
// above format 24.
std::vector<RawRecord> bitLampRecords(uint32_t at, const BitLampDesc& d, int32_t formatVersion,
                                      uint32_t* end = nullptr);
std::vector<RawRecord> bitSetRecords(uint32_t at, const BitSetDesc& d, int32_t formatVersion,
                                     uint32_t* end = nullptr);
std::vector<RawRecord> bitSwitchRecords(uint32_t at, const BitSwitchDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

// Any component on a face: the face, the kind's fields, the sound record (from format 24 on) and
// the control block (above format 24); a non-empty tail follows the block in the record, and a
// tail record, when given, is placed behind and its offset written into the tail's first word.
std::vector<RawRecord> faceComponentRecords(uint32_t at, const BitModeFace& f,
                                            std::span<const uint8_t> kindFields,
                                            const std::array<uint8_t, 16>* sound,
                                            const ControlRecords& control, std::span<const uint8_t> tail,
                                            const std::vector<uint8_t>* tailRecord, int32_t formatVersion,
                                            uint32_t* end = nullptr);

// The function key: its code and parameter behind the face; the main register is its optional
// enable bit.
struct FunctionKeyDesc {
  BitModeFace face;
  int32_t code = 0;
  int32_t param = 0;
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};
std::vector<RawRecord> functionKeyRecords(uint32_t at, const FunctionKeyDesc& d, int32_t formatVersion,
                                          uint32_t* end = nullptr);

}  // namespace project_builder
