// The operation-log table: one row per logged operator action of a day, with row number, date,
// time, the operator's name and the logged text, from the day files of the project's operation log
// (none without one: titles only).
//
// Record fields behind the 48-byte table record: the label-text offsets of the date, time and
// content titles, from format 25 on the display-control block (visibility, register offsets), then
// those of the row-number and user titles.
#pragma once

#include <cstdint>

#include "gui/display/VCmpFormDisp.h"

class VCmpOperLogDisp : public VCmpFormDisp {
 public:
  static constexpr int32_t kTypeCode = 0x20f;
  static constexpr int kUserTitle = 5;
  static constexpr uint32_t kUserColumn = 0x80;
  // The user part of a row is cut there.
  static constexpr int kUserBytes = 127, kUserUnits = 63;
  // The user column is never narrower than this many digits.
  static constexpr int kUserDigits = 16;

  explicit VCmpOperLogDisp(int recordOffset);
  ~VCmpOperLogDisp() override = default;

  // With more than one content field the user is cut off the row text (before the first comma of
  // an 8-bit file, the first TAB of a UTF-16 one, the separator consumed too) and, with a user
  // title, drawn in its cell.
  int dispExInfo(int x, int y, const void*& text, int& length) override;
  int dispExTitle(const VRect& grid, int x, int y) const override;
  // The user part cut off the row text: copied into user (kUserUnits + 1 units of UTF-16, or
  // kUserBytes + 1 bytes), text and length moved behind the separator. Its length; 0 when the row
  // has no separator (the text stays whole).
  static int cutUser(const void*& text, int& length, bool unicode, void* user);
  // The user title's height and at least 16 digits of its font; (0, 0) without it.
  VSize exInfSz() const override;
};
