// The event-history table: one row per event entry of a day, with row number, date, time, the
// entry's action (triggered, acknowledged, returned to normal) and the event text, from the day
// files of the event store's CSV companion (none without one: titles only).
//
// Record fields behind the 48-byte table record: the label-text offsets of the row-number, date,
// time, action and content titles, from format 25 on the display-control block, then with flags
// bit 0x40 the label-text offsets of the texts of the actions 0, 1 and 2.
#pragma once

#include <cstdint>

#include "gui/display/VCmpFormDisp.h"

class VCmpEvtCsvDisp : public VCmpFormDisp {
 public:
  static constexpr int32_t kTypeCode = 0x210;
  static constexpr int kActionTitle = 4;
  static constexpr uint32_t kActionTexts = 0x40;  // the action column shows texts
  static constexpr int kActions = 3;
  // The action field is cut there before it is read.
  static constexpr int kActionChars = 63;

  // source: the event store's CSV companion, not owned; null: no rows.
  VCmpEvtCsvDisp(int recordOffset, VCsvFile* source);
  // Deletes the action texts (the titles go with the base).
  ~VCmpEvtCsvDisp() override;

  // With an action title, the action field is cut off the row text (before the first comma of an
  // 8-bit file, the first TAB of a UTF-16 one, the separator consumed too) and drawn as its number
  // or, with flags bit 0x40, as the action's text. The x behind the column, with or without it.
  int dispExInfo(int x, int y, const void*& text, int& length) override;
  int dispExTitle(const VRect& grid, int x, int y) const override;
  // The largest of the action title and the action texts; (0, 0) without the title.
  VSize exInfSz() const override;

  // The action field cut off the row text: its number, text and length moved behind the
  // separator. -1 for a field that is no decimal number. A row without a separator is read from
  // its front and stays whole.
  static int cutAction(const void*& text, int& length, bool unicode);

  VText* actionTexts[kActions] = {};  // owned; null: none for that action
};
