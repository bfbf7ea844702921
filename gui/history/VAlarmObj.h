// Bit alarms: each watches one bit and is active while the bit equals its trigger value. On the
// change to active it is counted, starts the repeated beep, plays its sound, may wake the screen and
// enters the current-alarm list (newest at the head), which the alarm bar, the alarm display and the
// alarm lamp read; on the change back the beep stops and it leaves the list. Main loop only.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/media/VAudio.h"
#include "gui/registers/VRegAddr.h"

class VText;

// One alarm's record as the project file holds it, read field by field.
struct AlarmObjRecord {
  static constexpr int kFixedBytes = VRegAddr::kSize + 4;  // the bit, trigger, text kind, beep time
  static constexpr int kGroupBytes = 32;
  // Records carry a sound above this format version, and the group block above the next.
  static constexpr uint32_t kNoSoundUpTo = 23;
  static constexpr uint32_t kNoGroupUpTo = 24;

  VRegAddr bit;
  uint8_t trigger = 0;
  uint8_t textKind = 0;    // 1 label text, 2 library text, else none
  uint16_t beepTime = 0;   // in units of 10 ticks; 0 no beep
  int32_t textOffset = 0;  // file offset of the text record, 0 without one
  VAudioInf sound;
  uint8_t group[kGroupBytes] = {};
};

class VAlarmObj : public VBackCmpBase {
 public:
  VAlarmObj() { state = 1; }
  ~VAlarmObj() override;

  // Fields in their order; `active` is the state the pass last saw, which alone decides the
  // raise, so that an alarm the list never takes (no text rectangle) is raised once.
  uint8_t trigger = 0;
  uint8_t listed = 0;
  uint16_t beepTime = 0;
  VText* text = nullptr;
  VAudioInf sound;
  uint8_t group[AlarmObjRecord::kGroupBytes] = {};
  VOwnedLink<VAlarmObj> link{this};
  uint32_t raiseCount = 0;
  uint8_t active = 0;

  // ---- the alarms of the project and the current-alarm list ----
  // The displays read these and change nothing: they walk curAlarmList from the head (newest first)
  // with a VGListIterator, which is told of each insert, take each alarm by fromNode, and redraw
  // when isAlarmInfoChange is 1 after a pass.
  static VAlarmObj* pAlarmLogList;  // in record order
  static uint32_t alarm_amount;
  static VAlmInfGList curAlarmList;  // listed alarms, the newest at the head
  static uint32_t curAlarmItems;
  static uint8_t isAlarmInfoChange;  // 1 when the last pass changed the active set

  // The alarm section at a file offset: a count, then that many record offsets. An earlier list is
  // freed first. Each alarm joins the alarms' background list.
  static void initAlarmList(int offset);
  // One record at a file offset.
  void init(int offset);
  // One pass over every alarm, in array order.
  static void refreshAlarmList();
  // Destroys every alarm, the last first, and empties the current-alarm list.
  static void freeAlarmList();

  // The alarm whose link a node of curAlarmList is.
  static VAlarmObj* fromNode(VListHead* n) { return VOwnedLink<VAlarmObj>::ownerOf(n); }

  // 1 when first <= group <= last.
  int belong2(int first, int last) const;
  int32_t groupNo() const;
  // With LB 9124 set: the raise count in decimal at the row's top-left in the text's font, and the
  // left edge moved past it and one digit more. Nothing with LB 9124 clear or without a text.
  void dispFormatInfo(VRect& row) const;
  // The text's own rectangle holds a point: the list takes only such alarms.
  bool hasTextRect() const;

  // The pass for this alarm alone (the pass calls it for each): 1 when its state changed.
  int updateAlarmStatus();
  // Listing and unlisting alarm `index` of the array.
  static void addItem(int index);
  static void removeItem(int index);

 private:
  void raise();
  void fall();
};
