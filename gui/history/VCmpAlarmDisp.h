// The alarm display: the active alarms of a group range, one row per alarm text from the oldest to
// the newest. Its register gives the number of matching alarms skipped before the first row, so a
// PLC or an operator can page; long rows scroll sideways with the browse bar the window factory
// adds. It only reads the current-alarm list.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMessage.h"
#include "gui/history/VHBrowse.h"

class VCmpAlarmDisp : public VCmpMessage {
 public:
  // Behind the rectangle and the main register: a reserved word, the row and character spacing, a
  // reserved word, the display control part and (above format 24) the groups.
  static constexpr int kFieldsAt = 8 + 16;
  static constexpr int kDispCtrlAt = kFieldsAt + 12;
  static constexpr int kGroupsAt = kDispCtrlAt + 8;

  explicit VCmpAlarmDisp(int recordOffset);
  ~VCmpAlarmDisp() override;

  // ---- widget and component slots ----
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  BrowseInfo getBrowseInfo() const override;
  int stepBrowsH(int step) const override;
  int wheel(int n) override;
  // The rows, from the oldest matching alarm past the row offset. 1.
  int update() override;
  // Only while any alarm is active.
  int paint(VKvWidget* target) override;
  // A change of the alarms: redrawn while any is active, painted over once when the last one
  // cleared, the extent again; then the row-offset register. 1.
  int isRefreshCmp() override;

  // ---- operations ----
  // (0, 0, content width, content height) of the alarms of the range.
  VRect brwsRect() const;
  void getBrwsInf();

  int16_t rowSpacing = 0;
  int16_t charSpacing = 0;
  uint32_t reserved = 0;

 private:
  VHBrowse browse_;
  int32_t firstGroup_ = 0;
  int32_t lastGroup_ = 0;
};
