// Event prints: a line for an event record when it is triggered or recovers, holding as the
// project's event print format asks the record's sequence number, its date and time and the event's
// text; as character data for the printer's own fonts or as a small picture drawn with the panel's
// fonts, queued on the main print queue. Composed on the main-loop thread (the event pass).
//
// The events own the ring and the texts: they fill eventPrintHooks so that printEventItem can read
// a ring slot, set evtPrintFormat when they read their section, and print each change of a record
// with printEventItem (or the two print routines directly).
#pragma once

#include <sys/time.h>

#include <cstdint>

class VText;

// Bits of the event print format.
namespace evt_print {
inline constexpr uint32_t kSeqNo = 1u << 0;
inline constexpr uint32_t kTime = 1u << 1;
inline constexpr uint32_t kTimeDayHourMin = 1u << 2;
inline constexpr uint32_t kDate = 1u << 3;
inline constexpr uint32_t kLongDate = 1u << 4;
inline constexpr uint32_t kTimeSeconds = 1u << 6;
inline constexpr uint32_t kAsCharacters = 1u << 7;
inline constexpr uint32_t kTimeMillis = 1u << 8;
}  // namespace evt_print

// What printEventItem needs of one record of the event ring.
struct VEventPrintRecord {
  int eventIdx = -1;      // the event's index in the event list
  int seqNo = 0;          // the record's sequence number
  timeval trigger{};      // trigger time
  timeval recover{};      // recover time
  VText* text = nullptr;  // the event's text, not owned; null when the event has none
};

struct EventPrintHooks {
  // The record in ring slot `slot` into *out; false when the slot holds none. Null: no ring yet.
  bool (*recordAt)(int slot, VEventPrintRecord* out) = nullptr;
};
extern EventPrintHooks eventPrintHooks;

class VEventPrint {
 public:
  // The character buffer of one line, terminator included.
  static constexpr int kCharBufBytes = 4096;
  // The date and time texts of loadPrtTime: buffers of this size, zeroed by the caller.
  static constexpr int kTimeTextBytes = 16;
  // Units of an event text that a print takes.
  static constexpr int kMaxTextUnits = 2048;

  // The project's event print format (read with the event section).
  static uint32_t evtPrintFormat;
  // The event index of the record printed last, -1 before the first print.
  static int32_t lastPrintEvt;

  // The date text (format bit 3) and the time text (bit 1) of the local time of tv by the format's
  // forms, each ending in one space; a text whose bit is clear is left as it is.
  static void loadPrtTime(const timeval* tv, char* date, char* time);
  // Queues a character line: "%d " (bit 0), date, time, a line feed with LB 9123, the text (one byte
  // below 0x80, else its two GB2312 bytes), the header marks resolved. Bounded to kCharBufBytes - 1
  // bytes: what does not fit is cut. 1 when the main print queue took it.
  static int printEventChar(int seq, VText* text, const timeval* tv, int same);
  // Queues a picture at the panel depth: the head (sequence number, date, time) in the text's font
  // and the text beside it, or under it with LB 9123. 1 when queued; 0 for an event without text.
  static int printEventGraph(int seq, VText* text, const timeval* tv, int same);
  // The header-mark step on an 8-bit text: each pair of '^' becomes two spaces, and with flags bit
  // 0 what lies between them too; an unpaired mark stays. The pairs handled.
  static int TranEventExFmt(char* text, unsigned flags);
  // Prints the record of a ring slot with its trigger time (trigger != 0) or recover time, as
  // characters or as a picture by format bit 7, the header blanked when this event printed last;
  // then this event is the last printed. 1 when queued.
  static int printEventItem(int slot, int trigger);
};
