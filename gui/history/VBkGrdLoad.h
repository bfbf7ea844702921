// What the project reader asks of the background objects (PLC-control actions, events, alarms, trend
// and diagram samplers) while it loads the project, and what the main loop asks of them in every
// turn. The background objects fill these entries when they exist; an entry left null is skipped,
// and the project then runs as one without lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/history/VPlcCtrlObj.h"

// The background-object directory of the project (28 bytes, seven signed 32-bit words); each list
// offset names a signed 32-bit count followed by that many record offsets, 0 meaning no list.
struct VBkGrdDirectory {
  static constexpr size_t kSize = 28;
  int32_t words[7] = {};

  int32_t plcCtrlList() const { return words[1]; }
  int32_t eventList() const { return words[2]; }
  int32_t alarmList() const { return words[3]; }
  int32_t trendList() const { return words[4]; }
  int32_t diagramList() const { return words[5]; }
  bool hasSamplers() const { return trendList() != 0 || diagramList() != 0; }

  // The caller provides kSize bytes.
  void decode(const uint8_t* p);
};

// The directory of the open project (all 0 until a project is read).
extern VBkGrdDirectory bkgrd_directory;

struct BkGrdLoadHooks {
  // The list readers, each given the file offset of its list (never 0).
  void (*initPlcCtrlList)(int offset) = nullptr;
  void (*initEventList)(int offset) = nullptr;
  // The event store options: the settings block from byte 204 on (308 bytes).
  void (*initExStore)(const uint8_t* options) = nullptr;
  void (*initAlarmList)(int offset) = nullptr;
  // Either offset may be 0.
  void (*initBkGraphList)(int trendOffset, int diagramOffset) = nullptr;
  // Builds the register buffers of every background object.
  void (*initBkCmpComBuf)() = nullptr;
  // Logs their register blocks in.
  void (*bkCmpBlockEnrol)() = nullptr;
  // Loads the event history from the first valid store.
  void (*readEventLogInfo)() = nullptr;
  // The thread entry of the background sampling.
  void* (*backcmpThreadFunc)(void*) = nullptr;
};
extern BkGrdLoadHooks bkGrdLoadHooks;

// Once per main-loop turn, on the main thread, in this order.
struct BkGrdLoopHooks {
  // Refreshes the background objects' register blocks (their rows' block reads).
  void (*bkCmpBlockComm)() = nullptr;
  // One pass each over the alarms, the event records, the trend holders and the PLC-control actions.
  void (*refreshAlarmList)() = nullptr;
  void (*refreshEventRecord)() = nullptr;
  void (*refreshHolder)() = nullptr;
  void (*refreshPlcCtrl)() = nullptr;
};
extern BkGrdLoopHooks bkGrdLoopHooks;

// Fills the entries of both tables that the background objects of this build provide; gui's
// start-up calls it before the project is read.
void installBkGrdHooks();
