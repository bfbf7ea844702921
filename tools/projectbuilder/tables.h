// Writers of the table components: the 48-byte table record (flags, grid pen, row gap, cell margin,
// frame, colours, date and time formats) and the records of the operation-log, event-history and
// account tables with their title texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

inline constexpr int32_t kOperLogTableCode = 0x20f;
inline constexpr int32_t kEventTableCode = 0x210;
inline constexpr int32_t kUserTableCode = 0x211;
// The event table's flag: the action column shows the actions' texts.
inline constexpr uint32_t kEventActionTexts = 0x40;

// A column title: a label text whose own rectangle (width x height at 0, 0) is the title's size.
struct TableTitle {
  std::u16string text;
  int16_t width = 0, height = 0;
};

struct TableDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // window coordinates, edges inside, with the frame
  VRegAddr reg;                                        // the main register: which day file
  uint32_t flags = 0;
  uint8_t penStyle = 1, penReserved = 0;
  int16_t penWidth = 1;
  uint32_t penColour = 0;
  int32_t rowGap = 0, margin = 0, frameWidth = 0;
  uint32_t frameColour = 0, background = 0, titleColour = 0;
  int32_t dateFormat = 0, dateSeparator = '/', timeFormat = 0;
  std::optional<TableTitle> number, date, time, content, user;
  // The account table's: name, rights, log-out minutes and the run-time column (its content).
  std::optional<TableTitle> name, rights, logout, runTime;
  // The event table's action column title and the texts of the actions 0, 1 and 2.
  std::optional<TableTitle> action;
  std::array<std::optional<TableTitle>, 3> actionTexts;
  uint32_t textColour = 0;  // colour | TrueType number << 24
  int16_t textHeight = 16;
  uint8_t titleAlign = 2;  // the titles' alignment (2: centred, drawn so in the cells)
  ControlRecords control;  // the display block, above format 24
};

// The 48 bytes of the table record.
std::vector<uint8_t> tableRecord(const TableDesc& d);

// The operation-log table's record at `at` and its records behind it; *end the first free offset
// (a multiple of 4) behind them.
std::vector<RawRecord> operLogTableRecords(uint32_t at, const TableDesc& d, int32_t formatVersion,
                                           uint32_t* end = nullptr);

// The event-history table's record at `at` (its number, date, time, action and content titles,
// with flags bit 0x40 the action texts) and its records behind it.
std::vector<RawRecord> eventTableRecords(uint32_t at, const TableDesc& d, int32_t formatVersion,
                                         uint32_t* end = nullptr);

// The account table's record at `at` (its number, name, rights, log-out and run-time titles) and
// its records behind it.
std::vector<RawRecord> userTableRecords(uint32_t at, const TableDesc& d, int32_t formatVersion,
                                        uint32_t* end = nullptr);

}  // namespace project_builder
