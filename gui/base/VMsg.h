// The input message record, the key-repeat tracker, the global rings through which threads and the
// main loop hand work over, and the process-message queue of deferred window and component
// actions that run on the main loop's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/base/RingList.h"
#include "gui/base/VRect.h"

// Input message, 16 bytes: word 0 a point (x low half, y high half; byte 1 the key code of key
// messages), word 1 the kind, word 2 the target window number (-1 any), word 3 the width and height
// of the message's area (0 x 0 for a plain point).
struct VMsg {
  int16_t x = 0;
  int16_t y = 0;
  int32_t kind = 0;
  int32_t window = -1;
  int16_t x2 = 0;  // width of the area
  int16_t y2 = 0;  // height of the area

  // Byte 1 of word 0: the key code of a key message.
  uint8_t key1() const { return static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8); }
  // 1 when the message is aimed at window n or at any window.
  int isMatch2(int n) const { return window == -1 || window == n ? 1 : 0; }
  // The message's area at its point; empty for a plain point.
  VRect rect() const { return VRect(x, y, x2, y2); }
  VPoint point() const { return VPoint(x, y); }

  // Repeat schedule of a held key, in ticks of timer_info. The main loop arms and stops it while the
  // key reader asks it, so each field is a word of its own, read and written without a lock.
  struct VKeyHold {
    std::atomic<int32_t> keyClass{0};  // 0 none, 1 accelerating, 2 steady
    std::atomic<int32_t> stage{0};     // 0-3, counts down
    std::atomic<int32_t> runs{0};      // repeats left in the stage
    std::atomic<uint32_t> last{0};     // tick of the last repeat

    // Starts tracking in the given class; the class already tracked changes nothing.
    void validateKeyHold(int cls);
    void invalidateKeyHold();
    // 1 when the held key must repeat now (and the repeat is counted), else 0.
    int isKeepDoing();
  };

  static constexpr int kKeyClasses = 3;
  static constexpr int kKeyStages = 4;
  static const int32_t keyHoldTimes[kKeyClasses][kKeyStages];
  static const int32_t keyHoldRuns[kKeyClasses][kKeyStages];
  static VKeyHold keyHoldProg;

  // The distance in screen pixels a drag must cover before a move message is sent; 0 sends none.
  // Set by the main loop (a component that follows a drag, 0 again on release), read by the
  // touch reader.
  static std::atomic<int32_t> touchMoveStep;
};
static_assert(sizeof(VMsg) == 16);

// A deferred action for the main loop: target (a window, a component link or a register address,
// by kind), kind, two arguments. The target is a native pointer.
struct VProcMsg {
  void* target = nullptr;
  int32_t kind = 0;
  int32_t arg1 = 0;
  int32_t arg2 = 0;
};

// Process-message kinds.
enum ProcMsgKind : int32_t {
  kPmArrangeWin = 0x101,
  kPmCloseWin = 0x103,
  kPmSwitchWin = 0x104,
  kPmMinimizeWin = 0x106,
  kPmPressCmp = 0x410,
  kPmResetReg = 0x503,
  kPmPrint = 0x601,
};

// One write to a watched local word (LW 8000-8999, directly or through LWB).
struct MemWordInf {
  uint16_t address = 0;  // LW word written (for an LWB write: the word that holds the bit)
  int16_t count = 0;     // elements written (words, or bits for an LWB write)
  uint16_t bit = 0;      // 16 for a word write, else the first bit (0-15) written
  uint16_t reserved = 0;
};
static_assert(sizeof(MemWordInf) == 8);

// The global rings whose records are defined here. Each has one producer and one consumer, except
// that posts to procMsgList and lastMsgList go through postProcMsg/postLastMsg, which serialise.
extern RingList<VProcMsg, 16> procMsgList;
extern RingList<VProcMsg, 32> lastMsgList;
extern RingList<VMsg, 64> trigMsgList;
extern RingList<VMsg, 256> touchMsgList;
extern RingList<VMsg, 256> mouseMsgList;
extern RingList<VMsg, 64> keybdMsgList;
extern RingList<VMsg, 64> keyMsgList;
extern RingList<MemWordInf, 64> memWdInfList;
extern WakeRing<int32_t, 64> macroList;  // macro numbers

// Posts to keyMsgList, which the key reader and the keyboard dispatch both write: all n records
// (in order) when the ring has room for all of them, else none. 1 posted, 0 no room.
int postKeyMsgs(const VMsg* msgs, int n);
inline int postKeyMsg(const VMsg& msg) { return postKeyMsgs(&msg, 1); }

// 1 posted, 0 queue full (the message is dropped).
int postProcMsg(void* target, int kind, int a1, int a2);
int postLastMsg(void* target, int kind, int a1, int a2);

// Once per main-loop turn: drains procMsgList (also what is posted meanwhile), then takes at most as
// many records of lastMsgList as it held when this step began.
void disposeProcMsg();

// Runs the row of the message's kind; a row whose defer test holds re-posts the message unchanged
// to lastMsgList (dropped when that is full). A kind without a row does nothing.
void processMsg(const VProcMsg& msg);

// A row of the dispatch table: `deferred` (may be null: never) says whether the action must wait
// for a later turn; `action` carries the message out. The unit that builds a kind's target adds its
// row at start-up, on the main loop's thread.
struct ProcMsgRow {
  bool (*deferred)(const VProcMsg& msg) = nullptr;
  void (*action)(const VProcMsg& msg) = nullptr;
};
// 1 set (replacing an earlier row of the kind), 0 table full or action null. A null action through
// clearProcMsgRow removes the row.
int setProcMsgRow(int kind, ProcMsgRow row);
void clearProcMsgRow(int kind);
