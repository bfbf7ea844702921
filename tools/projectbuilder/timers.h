// Writers of the components that work unseen: the timers (a record of the kept word and the offset
// of the timing record, the 28-byte timing record and the kind's data behind it) and the window
// components (the direct window's number, the display control block, then from format 26 the
// option word and the position register).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

inline constexpr int32_t kDataTranTimerCode = 0xff01, kMacroTimerCode = 0xff02, kModeSetTimerCode = 0xff03;
inline constexpr int32_t kIndirectWindowCode = 0x601, kDirectWindowCode = 0x602;

struct TimerTimingDesc {
  uint32_t word = 0;     // the record's first word, kept by the timer
  int32_t interval = 1;  // ticks
  uint8_t mode = 0;      // 0/1 from the window's opening, 2 at its closing, 3 by the trigger
  uint8_t delay = 0;     // non-zero: the first action one interval after the start
  uint8_t trigger = 0;   // bit 0 the trigger level, bit 1 keep the trigger
  VRegAddr triggerReg;   // mode 3
  int32_t repeat = 0;    // 0 endless
};

struct DataTranTimerDesc {
  TimerTimingDesc timing;
  VRegAddr source, dest;
};
struct MacroTimerDesc {
  TimerTimingDesc timing;
  uint32_t macro = 0;  // the request word: the macro's index in the high 16 bits
};
struct ModeSetTimerDesc {
  TimerTimingDesc timing;
  VRegAddr target;
  // Mode-set kind, step, upper limit, lower limit, loop direction (1 up).
  int32_t words[5] = {};
};

// The 28 bytes of a timing record.
std::vector<uint8_t> timingRecord(const TimerTimingDesc& t);
// The timer's record at `at` with its timing record and kind data behind it; *end the first free
// offset (a multiple of 4).
std::vector<RawRecord> dataTranTimerRecords(uint32_t at, const DataTranTimerDesc& d, uint32_t* end = nullptr);
std::vector<RawRecord> macroTimerRecords(uint32_t at, const MacroTimerDesc& d, uint32_t* end = nullptr);
std::vector<RawRecord> modeSetTimerRecords(uint32_t at, const ModeSetTimerDesc& d, uint32_t* end = nullptr);

struct WindowCmpDesc {
  int16_t left = 0, top = 0, right = -1, bottom = -1;
  VRegAddr reg;            // the main register: a bit (direct) or a window number (indirect)
  int16_t winNo = 0;       // direct only
  uint32_t options = 0;    // bit 0: the position register follows
  VRegAddr position;       // x, then y at the next address
  ControlRecords control;  // written as the display block
};
std::vector<RawRecord> directWindowRecords(uint32_t at, const WindowCmpDesc& d, int32_t formatVersion,
                                           uint32_t* end = nullptr);
std::vector<RawRecord> indirectWindowRecords(uint32_t at, const WindowCmpDesc& d, int32_t formatVersion,
                                             uint32_t* end = nullptr);

}  // namespace project_builder
