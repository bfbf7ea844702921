// Timer components: invisible components of a window that run an action (a data transfer, a user
// macro, a mode-set step) every so many ticks from the moment their window opens, a number of times
// or endlessly, while a trigger bit has its level, or once when the window closes. Each live timer
// holds a slot of the timer table, which the tick work walks once per tick; the action itself only
// queues a request for a worker thread and never waits for it.
#pragma once

#include <cstdint>

#include "gui/base/VTimerSlot.h"
#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VDataTran.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "shared/vregaddr_codec.h"

// The 28-byte timing record that a timer's record points to, read field by field.
struct TimerTiming {
  static constexpr int kSize = 28;
  int32_t interval = 1;  // ticks of timer_info; 0 or less is taken as 1
  uint8_t mode = 0;      // VCmpTimer::kMode*
  uint8_t delay = 0;     // 0: act at once when a run starts; else one interval later
  uint8_t trigger = 0;   // bit 0 the trigger level (mode 3), bit 1 keep the trigger (no reset)
  uint8_t reserved = 0;
  VRegAddr triggerReg;  // a bit register, used in mode 3
  int32_t repeat = 0;   // actions per run; 0 endless

  static TimerTiming decode(const uint8_t* p);
};

class VCmpTimer : public VCmpMessage, public VTimerSlot {
 public:
  // Modes: when a run starts and ends.
  static constexpr int kModeOpen = 0;     // from the first tick after the window opened
  static constexpr int kModeOpen1 = 1;    // as mode 0
  static constexpr int kModeClose = 2;    // one action when the window closes
  static constexpr int kModeTrigger = 3;  // while the trigger register's bit has its level
  static constexpr uint8_t kTriggerLevel = 0x1;
  static constexpr uint8_t kTriggerKeep = 0x2;
  // Run states.
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kFinished = 1;
  static constexpr int32_t kRunning = 2;
  static constexpr int kGroupTrigger = 10;
  // The record: a word kept and not interpreted, then the file offset of the timing record.
  static constexpr int kRecordSize = 8;

  // The record-less component (no main register, not drawn) with its timing from the record at
  // recordOffset; entered in the timer table when the timing record lies inside the file (else it
  // never acts) and a slot is free.
  explicit VCmpTimer(int recordOffset);
  // Leaves the table before the register parts go.
  ~VCmpTimer() override;

  // A timer never runs the register value check.
  int isRefreshCmp() override { return 1; }

  // Reads the record word and T, then the timing record at T; the file is then just behind it,
  // where the kind's data starts. False when the record or the timing record is not in the file.
  bool initTimeData(int recordOffset);
  // Whether the action is due now: the tick form (closing false) or the window's closing (true).
  int isTriggerReg(bool closing);
  // Whether the timer is in its trigger condition (mode 3 tests the trigger, with its reset write).
  int isInTriggerStatus();

  // The file position of the kind's data behind the timing record; 0 when the timing record was not
  // read.
  int64_t kindDataAt() const { return timingRead_ ? int64_t{timingAt_} + TimerTiming::kSize : 0; }
  // Whether the timer can act: its timing record and its kind's data were read.
  bool usable() const { return timingRead_ && !unusable_; }

 protected:
  // The kind's data cannot be read: the timer leaves the table and never acts.
  void disable() {
    unusable_ = true;
    removeTimerQueue();
  }

 public:
  // ---- members, in their fixed order ----
  uint32_t recordWord = 0;
  TimerTiming timing;
  int32_t remaining = 0;
  int32_t runState = kIdle;

 private:
  int act();
  int step();
  int endRun();
  // The trigger register has a valid value at its level: with a counted run whose trigger is not
  // kept, the inverted value is written back so that it fires once per setting.
  bool triggerAtLevel();

  uint32_t timingAt_ = 0;
  bool timingRead_ = false;
  bool unusable_ = false;
};

// Copies a register value, read through the window's register rows, to a destination register.
class VCmpDataTranTimer : public VCmpTimer {
 public:
  static constexpr int kGroupOffset = 1;  // its offset value is added to the destination per request

  explicit VCmpDataTranTimer(int recordOffset);
  // A closing action in mode 2, then the buffer reference given back.
  ~VCmpDataTranTimer() override;

  void execute() override { executDataTran(false); }
  int executDataTran(bool closing);
  // The component's parts and the destination move by the same offset. 1.
  int offsetPlcAddr(int offset) override;

  VDataTranReg tran;

 private:
  void transfer();
  VRegAddr cfgDest_;  // the destination as configured
};

// Requests a user macro.
class VCmpMacroCodeTimer : public VCmpTimer {
 public:
  explicit VCmpMacroCodeTimer(int recordOffset);
  ~VCmpMacroCodeTimer() override;

  void execute() override { executMacroCode(false); }
  int executMacroCode(bool closing);

  VMacroCodeNum macro;
};

// Steps a register by a mode-set rule; the loop kind's direction comes back from the worker.
class VCmpModeSetTimer : public VCmpTimer {
 public:
  explicit VCmpModeSetTimer(int recordOffset);
  ~VCmpModeSetTimer() override;

  void execute() override { executModeSet(false); }
  int executModeSet(bool closing);
  // The fifth word, as the worker may have written it.
  int32_t direction() const;

  // Mode-set kind, step, upper limit, lower limit, loop direction.
  int32_t words[5] = {};

 private:
  void request();
};
