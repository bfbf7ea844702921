// The alarm bar: a marquee that scrolls the texts of the active alarms of a group range from right
// to left through one band, one text right behind the other, newest to oldest and round again.
// It moves `step` pixels every `interval` ticks; with no alarm of its range left the band runs
// empty and is no longer painted. It has no register and takes no touch.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/components/VCmpMessage.h"

class VAlarmObj;

// The alarms of groups first..last on the current-alarm list, walked from a node of it: the n-th
// one towards older (up) or newer (down) alarms counting the one the walk stands on; the list's
// head when the walk reaches it first. n below 1 counts as 1.
VListHead* alarmTurn2Up(VListHead* from, int n, int first, int last);
VListHead* alarmTurn2Down(VListHead* from, int n, int first, int last);

class VCmpAlarmBar : public VCmpMessage {
 public:
  // The record behind the rectangle: marquee word, display control part, then (above format 24)
  // the first and last group.
  static constexpr int kMarqueeAt = 8;
  static constexpr int kDispCtrlAt = 12;
  static constexpr int kGroupsAt = 20;
  static constexpr int kRecordBytes = 28;

  explicit VCmpAlarmBar(int recordOffset);
  ~VCmpAlarmBar() override;

  // ---- widget and component slots ----
  // The language changed: the band starts again with the next alarm, cleared. 1.
  int swLibText() override;
  // Moves the band (leftmovBar) into the image as it stands. 1.
  int update() override;
  // Only while the band still holds something.
  int paint(VKvWidget* target) override;
  // The timing: every interval ticks the band is due to move while it holds text or an alarm
  // is entering; a free band takes the next alarm. 1.
  int isRefreshCmp() override;

  // ---- operations ----
  // The next alarm to show: one the list reported as newly raised, else the next older one of
  // the range (from the newest again at the end, or when the current one left the list); null
  // when the range has none.
  VAlarmObj* getNextAlarmItem();
  // One step of the band: scroll, then fill the strip on the right from the text stream.
  void leftmovBar();
  // The band never moves rightwards.
  void rightmovBar() {}

  int step() const { return step_; }
  int interval() const { return interval_; }
  int stepsLeft() const { return stepsLeft_; }
  const VAlarmObj* currentAlarm() const { return current_; }
  int textOffset() const { return textOffset_; }

  // ---- members, in their fixed order ----
  uint32_t marquee = 0;  // byte 1 the step, bits 16-31 the interval in ticks

 private:
  int32_t textOffset_ = 0;
  int32_t firstGroup_ = 0;
  int32_t lastGroup_ = 0;
  VGListIterator iter_;
  VAlarmObj* current_ = nullptr;
  int32_t stepsLeft_ = 0;
  int32_t step_ = 1;
  int32_t interval_ = 1;
};
