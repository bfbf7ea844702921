// Events: each watches one bit or word against its condition. When the condition becomes true the
// event is triggered (it wakes the screen, plays its sound, may write a bit, run a macro and pop up
// a window) and a record with the trigger time enters the ring of 1,024 records that the event
// display shows; the recovery and the operator's acknowledgement stamp that record. Every change
// of a record is printed when the event asks for it and posted to the event stores, which keep the
// history in battery SRAM and in a hold file with its CSV lines (VEventStore.h).
//
// Threads: the pass, the ring and the acknowledgement belong to the main loop; the store thread
// copies ring slots. Every write of a slot by the main loop and every copy by the store thread
// goes under ringMutex(): a record is not one atomic word.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "gui/base/VRect.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/media/VAudio.h"
#include "gui/registers/VRegAddr.h"

class VText;
struct VFont;
class VCsvFile;
class VEvtStore;
class VWinIf;
struct VEvtExData;

// A time as records in files and SRAM keep it: seconds and microseconds, 32 bits each.
struct Time32 {
  uint32_t sec = 0;
  uint32_t usec = 0;

  static Time32 of(const timeval& t) {
    return Time32{static_cast<uint32_t>(t.tv_sec), static_cast<uint32_t>(t.tv_usec)};
  }
  timeval tv() const {
    timeval t{};
    t.tv_sec = static_cast<time_t>(sec);
    t.tv_usec = static_cast<suseconds_t>(usec);
    return t;
  }
  bool operator==(const Time32&) const = default;
};

// The bits of an event display's format word.
using VEvtDispFormat = uint32_t;
namespace evt_disp {
inline constexpr uint32_t kSeqNo = 1u << 0;
inline constexpr uint32_t kTrigger = 1u << 1;
inline constexpr uint32_t kAck = 1u << 2;
inline constexpr uint32_t kRecover = 1u << 3;
inline constexpr uint32_t kDayHourMin = 1u << 4;
inline constexpr uint32_t kLongDate = 1u << 5;
inline constexpr uint32_t kDate = 1u << 6;
inline constexpr uint32_t kSeconds = 1u << 7;
inline constexpr uint32_t kMillis = 1u << 8;
}  // namespace evt_disp

// One record of the ring, also the unit of the event stores: 32 bytes little-endian.
struct VEventRecord {
  static constexpr size_t kSize = 32;
  static constexpr uint8_t kActive = 1;  // no recovery yet
  static constexpr uint8_t kAcked = 2;

  int16_t eventIdx = 0;
  uint8_t flags = 0;
  uint32_t seqNo = 0;  // 0-65535
  Time32 trigger;
  Time32 ack;
  Time32 recover;

  void encode(uint8_t* out) const;
  static VEventRecord decode(const uint8_t* in);
  bool operator==(const VEventRecord&) const = default;

  // The record head of an event display's row, drawn in the font of its event's text: by the
  // format the sequence number, the trigger date and the trigger, acknowledge and recover times,
  // the row's left edge moved past each by its characters and one more, in digit widths.
  void dispFormatInfo(VRect& row, VEvtDispFormat fmt) const;
  // The local time of tv in the form the format chooses, drawn at the rectangle's top-left only
  // when its seconds are above 0; its characters either way, so an empty time keeps its room.
  static int dispTimeInfo(const timeval& tv, const VFont& font, const VRect& rect, VEvtDispFormat fmt);
  // The same text without drawing (dst holds size bytes): its characters.
  static int formatTime(const timeval& tv, VEvtDispFormat fmt, char* dst, size_t size);
};
static_assert(VEventRecord::kSize == 32);

// One event's record as the project file holds it.
struct EventObjRecord {
  static constexpr int kFixedBytes = VRegAddr::kSize + 12;  // up to the write target
  static constexpr int kGroupBytes = 32;
  // Records carry a sound and the bounds above this format version, the group block above the next.
  static constexpr uint32_t kNoSoundUpTo = 23;
  static constexpr uint32_t kNoGroupUpTo = 24;
};

// Conditions of a word event.
enum VEvtCondition : uint8_t {
  kEvtBelow = 0,    // value < threshold
  kEvtAbove = 1,    // value > threshold
  kEvtInside = 2,   // low <= value <= high
  kEvtOutside = 3,  // value outside [low, high]
  kEvtAtMost = 4,   // value <= threshold
  kEvtAtLeast = 5,  // value >= threshold
};

// Action flags.
namespace evt_act {
inline constexpr uint8_t kPopup = 1u << 0;
inline constexpr uint8_t kWrite = 1u << 1;
inline constexpr uint8_t kMacro = 1u << 2;
inline constexpr uint8_t kPopupAtTrigger = 1u << 3;
}  // namespace evt_act

class VEventObj : public VBackCmpBase {
 public:
  static constexpr int kRingSlots = 1024;
  // Changes of records the event-store queue holds at most (one slot stays free).
  static constexpr int kStoreQueue = 64;

  VEventObj() { state = 1; }
  ~VEventObj() override;

  // Fields in their order.
  uint8_t printFlags = 0;  // bit 0 print at trigger, bit 1 at recovery
  uint8_t condition = 0;
  int16_t threshold = 0;
  uint8_t active = 0;
  uint8_t actions = 0;
  uint16_t windowNo = 0;
  uint16_t macroNo = 0;
  uint16_t writeValue = 0;  // 0 or 1 written; 2 or more toggles the target
  VRegAddr writeTarget;
  VText* text = nullptr;  // owned; null when none
  VAudioInf sound;
  int32_t highBound = 0;
  int32_t lowBound = 0;
  uint8_t group[EventObjRecord::kGroupBytes] = {};

  // ---- the events of the project and the ring ----
  static VEventObj* pEventLogList;  // in record order
  static uint32_t event_list_amount;
  static uint8_t isEventInfoChange;  // 1 when the last pass changed a record
  static VEventRecord curEventRecord[kRingSlots];
  static int32_t next_evt_idx;  // slot of the newest record, -1 before the first
  static int32_t curRecEvts;    // valid records, the newest and those before it
  static uint16_t newEvtSeqNum;
  static VEvtStore* EvtStore[2];  // [0] battery SRAM, [1] the hold file; either may be null

  // The lock of every ring slot write on the main loop and every copy on the store thread.
  static std::mutex& ringMutex();
  // The lock under which the texts' units are read off the main loop, and under which the main
  // loop resolves their fields in place (the prints).
  static std::mutex& textMutex();

  // The event section at a file offset: a count, that many record offsets, the print format. An
  // earlier list is freed first. Each event joins the events' background list.
  static void initEventList(int offset);
  // One record at a file offset.
  void init(int offset);
  // One pass over every event, in list order.
  static void refreshEventRecord();
  // 1 when the condition differs from the active state (an unread register: 0).
  int updateEventStatus();
  // The trigger actions, when the event is active.
  void triggerEvent();
  // Records the change of event i in the ring.
  static void recordEvtIdx(int i);
  // Posts the change of a ring slot to the event-store queue: 1 posted, 0 the queue was full.
  static int writeEventLogInfo(int slot, int position, int mode);
  // With action bit 0 set and bit 3 equal to bit 3 of flag: opens the event's window as a
  // sub-window of parent; 1 then, else 0.
  int popupEventWin(VWinIf* parent, int flag) const;
  // The acknowledgement of the record in a ring slot: its time and flag, posted to the stores; 0
  // when the slot holds no valid record or it was acknowledged before.
  static int acknowledge(int slot);
  // 1 when first <= group <= last.
  int belong2(int first, int last) const;
  int32_t groupNo() const;
  // The time of the trigger and recover stamps: the external clock's words when the project uses
  // it and they form a date, else the time of day.
  static timeval getRtcTime();
  // The CSV companion of the first store that has one, else null.
  static VCsvFile* GetEvtCsv();
  // Destroys every event, the last first.
  static void freeEventList();

  // ---- the stores (VEventStore.cpp) ----
  // From the event-store settings (the settings block from byte 204): the file store with a medium
  // above format 15, the SRAM store always; the store thread when either is valid.
  static void initExStore(const VEvtExData& ex);
  static void initExStoreFrom(const uint8_t* options);
  // The store thread.
  static void* StoreEventInfo(void*);
  // Fills the ring from the first store that holds records: 1 when one did.
  static int readEventLogInfo();
  static void readEventLogInfoHook() { readEventLogInfo(); }
  // Empties the ring and both stores.
  static int ClrRecInf();
  // Stops the store thread, deletes the stores and empties the ring (a new load, tests).
  static void freeExStore();

  // What the queue saw since the program began (tests wait on these): changes posted, dropped on a
  // full queue, and done (written by the thread, or given back by freeExStore).
  struct StoreCounts {
    uint64_t posted = 0, dropped = 0, done = 0;
  };
  static StoreCounts storeCounts();
  // Blocks until the thread has done `done` changes in all or timeoutMs passed; whether it had.
  static bool waitStored(uint64_t done, int timeoutMs);
  // Whether initExStore starts the thread (tests turn it off to hold the queue full).
  static void setStoreThreadOnUse(bool on);
  static int startStoreThread();
  // Ends the thread once its queue is empty and waits for it.
  static int stopStoreThread(int timeoutMs);

 private:
  bool conditionHolds(int32_t value) const;
  void writeTargetBit() const;
  void openWindow(VWinIf* parent) const;
  uint32_t storeFlags(const VEventRecord& r) const;
};

// The event-store settings: 8 bytes at byte 204 of the settings block.
struct VEvtExData {
  static constexpr size_t kSize = 8;
  uint16_t medium = 0;    // 0 none, 1 SD card, 2 first USB disk, 3 second USB disk
  uint8_t owner = 0;      // the file store's head owner
  int32_t csvRecord = 0;  // file offset of the CSV settings; above 0 the file store writes CSV lines

  static VEvtExData decode(const uint8_t* in);
};
