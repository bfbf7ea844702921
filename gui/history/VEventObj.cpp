/*
 * Watches the registers of the project's events and keeps a ring of records saying when each event
 * came on, was acknowledged and went off. initEventList builds the list first; after that each
 * refreshEventRecord pass reads every event's register, flips the state of those that changed,
 * runs the actions of an event coming on and passes the change to recordEvtIdx. That opens a ring
 * record for an event coming on and closes the newest open one when it goes off, while acknowledge
 * stamps a record by its slot. Ring changes are made under ringMutex and prints run under
 * textMutex.
 */
#include "gui/history/VEventObj.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMsg.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/history/VEventPrint.h"
#include "gui/history/VEventStore.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VCsvEvent.h"
#include "gui/widget/VScrIf.h"
#include "gui/widget/VWinIf.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"

VEventObj* VEventObj::pEventLogList = nullptr;
uint32_t VEventObj::event_list_amount = 0;
uint8_t VEventObj::isEventInfoChange = 0;
VEventRecord VEventObj::curEventRecord[VEventObj::kRingSlots];
// Starts at -1 so that the first record lands in slot 0. curRecEvts counts the filled slots and
// stops at kRingSlots, after which each new record overwrites the oldest.
int32_t VEventObj::next_evt_idx = -1;
int32_t VEventObj::curRecEvts = 0;
uint16_t VEventObj::newEvtSeqNum = 0;
VEvtStore* VEventObj::EvtStore[2] = {nullptr, nullptr};

namespace {

// Whether seconds fit the 32-bit stamps of the records (a 32-bit time_t always does).
bool fitsStamp(int64_t seconds) { return seconds >= 0 && seconds <= int64_t{UINT32_MAX}; }

constexpr int kRealTimeWrite = 5;
constexpr int kChannel = 0;
constexpr size_t kWakeOnEventByte = 244;
constexpr int32_t kMaxEvents = 65536;

int ringMod(int64_t v) {
  // The remainder of a negative number is negative in C++, hence the second addition and modulo:
  // -1 gives kRingSlots - 1, the slot before slot 0.
  return static_cast<int>(((v % VEventObj::kRingSlots) + VEventObj::kRingSlots) % VEventObj::kRingSlots);
}

// The print of a ring slot reads the record through this.
bool printRecordAt(int slot, VEventPrintRecord* out) {
  if (slot < 0 || slot >= VEventObj::kRingSlots || out == nullptr) return false;
  const VEventRecord r = VEventObj::curEventRecord[slot];
  // The index is checked against the present list because the text below is taken from that list's
  // entry.
  if (r.eventIdx < 0 || static_cast<uint32_t>(r.eventIdx) >= VEventObj::event_list_amount) return false;
  out->eventIdx = r.eventIdx;
  out->seqNo = static_cast<int>(r.seqNo);
  out->trigger = r.trigger.tv();
  out->recover = r.recover.tv();
  out->text = VEventObj::pEventLogList[r.eventIdx].text;
  return true;
}

// The prints read the ring; the function key clears it.
const bool hooksFilled = [] {
  // The bool exists so that this lambda runs during static initialisation, which fills the hooks
  // without a call from elsewhere.
  eventPrintHooks.recordAt = printRecordAt;
  VCmpFunction::clearEvents = VEventObj::ClrRecInf;
  return true;
}();

}  // namespace

// ---- the record ----

void VEventRecord::encode(uint8_t* out) const {
  // The form is 32 bytes, little endian: index at 0, flags at 2, a zero byte, sequence number at
  // 4, then three pairs of seconds and microseconds from 8. The acknowledge pair (i = 1) is
  // therefore at 16 and 20. decode must keep the same layout.
  byteio::put_u16le(out, static_cast<uint16_t>(eventIdx));
  out[2] = flags;
  out[3] = 0;
  byteio::put_u32le(out + 4, seqNo);
  const Time32* t[3] = {&trigger, &ack, &recover};
  for (int i = 0; i < 3; ++i) {
    byteio::put_u32le(out + 8 + 8 * i, t[i]->sec);
    byteio::put_u32le(out + 12 + 8 * i, t[i]->usec);
  }
}

VEventRecord VEventRecord::decode(const uint8_t* in) {
  VEventRecord r;
  // The cast brings the sign back: stored 0xFFFF is read as -1, which the range checks on eventIdx
  // refuse.
  r.eventIdx = static_cast<int16_t>(byteio::get_u16le(in));
  r.flags = in[2];
  r.seqNo = byteio::get_u32le(in + 4);
  Time32* t[3] = {&r.trigger, &r.ack, &r.recover};
  for (int i = 0; i < 3; ++i)
    *t[i] = Time32{byteio::get_u32le(in + 8 + 8 * i), byteio::get_u32le(in + 12 + 8 * i)};
  return r;
}

int VEventRecord::formatTime(const timeval& tv, VEvtDispFormat fmt, char* dst, size_t size) {
  std::tm t{};
  const time_t s = tv.tv_sec;
  if (localtime_r(&s, &t) == nullptr) std::memset(&t, 0, sizeof t);
  int n;
  // The format bits are tested in order of precedence: with several set, the first match wins, and
  // with none the result is hours and minutes.
  if ((fmt & evt_disp::kDayHourMin) != 0)
    n = std::snprintf(dst, size, "%02d/%02d:%02d", t.tm_mday, t.tm_hour, t.tm_min);
  else if ((fmt & evt_disp::kSeconds) != 0)
    n = std::snprintf(dst, size, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  else if ((fmt & evt_disp::kMillis) != 0)
    n = std::snprintf(dst, size, "%02d:%02d:%02d:%03d", t.tm_hour, t.tm_min, t.tm_sec,
                      static_cast<int>((tv.tv_usec / 1000) % 1000));
  else
    n = std::snprintf(dst, size, "%02d:%02d", t.tm_hour, t.tm_min);
  // snprintf returns the length the full text would have had, or a negative value on error. The
  // clamp turns this into the characters really in dst, and 0 for an empty buffer.
  return std::clamp(n, 0, size > 0 ? static_cast<int>(size) - 1 : 0);
}

int VEventRecord::dispTimeInfo(const timeval& tv, const VFont& font, const VRect& rect, VEvtDispFormat fmt) {
  char s[32];
  const int n = formatTime(tv, fmt, s, sizeof s);
  // A zero time, such as a recovery that has not happened, is not drawn, but its length is still
  // returned so that the caller leaves the column blank and later columns stay aligned.
  if (tv.tv_sec > 0 && n > 0)
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s), font, rect, n, 0);
  return n;
}

void VEventRecord::dispFormatInfo(VRect& row, VEvtDispFormat fmt) const {
  if (eventIdx < 0 || static_cast<uint32_t>(eventIdx) >= VEventObj::event_list_amount) return;
  VText* const text = VEventObj::pEventLogList[eventIdx].text;
  if (text == nullptr) return;
  VFont& font = text->getTextFont();
  const int step = font.charSize('0', CharEncWestern).width;
  // Columns are spaced by the width of '0' plus one blank: with a step of 8 pixels, the five
  // characters of "12:34" move the left edge by 48. row is the caller's and stays moved
  // afterwards.
  const auto advance = [&](int chars) { row.left = static_cast<int16_t>(row.left + (chars + 1) * step); };
  const auto draw = [&](const char* s, int n) {
    if (n > 0) dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s), font, row, n, 0);
    advance(n);
  };
  char s[32];
  if ((fmt & evt_disp::kSeqNo) != 0) draw(s, std::snprintf(s, sizeof s, "%d", static_cast<int>(seqNo)));
  if ((fmt & evt_disp::kDate) != 0) {
    std::tm t{};
    const time_t sec = static_cast<time_t>(trigger.sec);
    if (localtime_r(&sec, &t) == nullptr) std::memset(&t, 0, sizeof t);
    const int n =
        (fmt & evt_disp::kLongDate) != 0
            ? std::snprintf(s, sizeof s, "%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)
            : std::snprintf(s, sizeof s, "%02d/%02d", t.tm_mon + 1, t.tm_mday);
    draw(s, n);
  }
  const std::pair<uint32_t, const Time32*> times[] = {
      {evt_disp::kTrigger, &trigger}, {evt_disp::kAck, &ack}, {evt_disp::kRecover, &recover}};
  for (const auto& [bit, t] : times)
    if ((fmt & bit) != 0) advance(dispTimeInfo(t->tv(), font, row, fmt));
}

// ---- the list ----

std::mutex& VEventObj::ringMutex() {
  // Allocated once and never destroyed, so a thread still running while the program exits can lock
  // it.
  static std::mutex* m = new std::mutex;
  return *m;
}

std::mutex& VEventObj::textMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

VEventObj::~VEventObj() { delete text; }

void VEventObj::initEventList(int offset) {
  // The old list goes first, so any early return below leaves an empty list.
  freeEventList();
  uint8_t b[4];
  if (offset <= 0 || readProjectAt(static_cast<uint32_t>(offset), b, 4) != 4) return;
  const int32_t n = byteio::get_i32le(b);
  if (n < 1 || n > kMaxEvents) return;
  // The table holds n record offsets of 4 bytes, followed by the print format word: for n = 3 that
  // is 16 bytes, with the format at byte 12.
  std::vector<uint8_t> offsets(static_cast<size_t>(n) * 4 + 4);
  if (readProjectAt(static_cast<uint32_t>(offset) + 4, offsets.data(),
                    static_cast<uint32_t>(offsets.size())) != offsets.size())
    return;
  VEventPrint::evtPrintFormat = byteio::get_u32le(offsets.data() + 4 * static_cast<size_t>(n));
  pEventLogList = new VEventObj[static_cast<size_t>(n)];
  if (pEventLogList == nullptr) return;
  event_list_amount = static_cast<uint32_t>(n);
  for (uint32_t i = 0; i < event_list_amount; ++i) {
    pEventLogList[i].init(byteio::get_i32le(offsets.data() + 4 * i));
    // The registered pointers point into the array, so it must stay in place until freeEventList
    // has called forget.
    VBkCmpLists::add(VBkCmpLists::kEvents, &pEventLogList[i]);
  }
}

void VEventObj::init(int offset) {
  if (offset <= 0) return;
  initBackCmpBase(offset);
  uint8_t b[12 + VRegAddr::kSize];
  const uint32_t at = static_cast<uint32_t>(offset) + VRegAddr::kSize;
  if (readProjectAt(at, b, sizeof b) != sizeof b) return;
  printFlags = b[0];
  condition = b[1];
  threshold = static_cast<int16_t>(byteio::get_u16le(b + 2));
  const uint8_t kind = b[4];
  actions = b[5];
  windowNo = byteio::get_u16le(b + 6);
  macroNo = byteio::get_u16le(b + 8);
  writeValue = byteio::get_u16le(b + 10);
  writeTarget = VRegAddr::decode(b + 12);
  uint32_t next = at + static_cast<uint32_t>(sizeof b);
  delete text;
  text = nullptr;
  if (kind == kTextLabel || kind == kTextLibrary) {
    text = newTextOfKind(kind, static_cast<int>(next));
    // The text reader leaves the file behind its record.
    const long behind = pfile != nullptr ? std::ftell(pfile) : -1;
    // The parts that follow have no offset of their own. Without a text, or with a file position
    // before the end of the fixed part, their place is unknown, so sound, bounds and group keep
    // their earlier values.
    if (text == nullptr || behind < static_cast<long>(next)) return;
    next = static_cast<uint32_t>(behind);
  }
  const uint32_t version = glob_start_area.formatVersion();
  // Older formats lack this part, and next then stays put, so the group is looked for directly
  // behind the text.
  if (version > EventObjRecord::kNoSoundUpTo) {
    uint8_t s[VAudioInf::kSize + 8];
    if (readProjectAt(next, s, sizeof s) != sizeof s) return;
    sound = VAudioInf::decode(s);
    lowBound = byteio::get_i32le(s + VAudioInf::kSize);
    highBound = byteio::get_i32le(s + VAudioInf::kSize + 4);
    next += sizeof s;
  }
  if (version > EventObjRecord::kNoGroupUpTo) {
    if (readProjectAt(next, group, sizeof group) != sizeof group) std::memset(group, 0, sizeof group);
  }
}

void VEventObj::freeEventList() {
  // The shared lists must drop their pointers before the array they point into is deleted.
  VBkCmpLists::forget(VBkCmpLists::kEvents);
  delete[] pEventLogList;
  pEventLogList = nullptr;
  event_list_amount = 0;
}

int32_t VEventObj::groupNo() const { return byteio::get_i32le(group); }

int VEventObj::belong2(int first, int last) const {
  const int32_t g = groupNo();
  return first <= g && g <= last ? 1 : 0;
}

VCsvFile* VEventObj::GetEvtCsv() {
  for (VEvtStore* s : EvtStore)
    if (s != nullptr && s->csv() != nullptr) return s->csv();
  return nullptr;
}

// ---- the pass ----

bool VEventObj::conditionHolds(int32_t v) const {
  switch (condition) {
    case kEvtBelow:
      return v < threshold;
    case kEvtAbove:
      return v > threshold;
    case kEvtInside:
      return lowBound <= v && v <= highBound;
    case kEvtOutside:
      return v < lowBound || v > highBound;
    case kEvtAtMost:
      return v <= threshold;
    case kEvtAtLeast:
      return v >= threshold;
    default:
      // An unknown condition repeats the present state, so updateEventStatus sees no change and
      // the event never flips.
      return active != 0;
  }
}

// Gives 1 when the state has to flip, not when the event is on. A missing register or a failed
// read gives 0, so the event keeps its state through a communication failure.
int VEventObj::updateEventStatus() {
  uint8_t v[4] = {};
  if (mainReg == nullptr || readSlot(*mainReg, v, sizeof v) != 1) return 0;
  bool on;
  // For a bit register, condition is the bit value that turns the event on: 1 for a set bit, 0 for
  // a cleared one.
  if (mainReg->addr.elemBytes == 0) {
    on = condition == (v[0] & 1u);
  } else {
    int32_t value = byteio::get_i32le(v);
    // A 16-bit register is taken as signed: 0xFFFF compares as -1, not 65535.
    if (mainReg->addr.elemBytes == 2) value = static_cast<int16_t>(value & 0xFFFF);
    on = conditionHolds(value);
  }
  return on != (active != 0) ? 1 : 0;
}

void VEventObj::refreshEventRecord() {
  isEventInfoChange = 0;
  for (uint32_t i = 0; i < event_list_amount; ++i) {
    VEventObj& e = pEventLogList[i];
    if (e.updateEventStatus() != 1) continue;
    // The flip comes before the two calls because both read active to tell coming on from going
    // off.
    e.active = e.active != 0 ? 0 : 1;
    e.triggerEvent();
    recordEvtIdx(static_cast<int>(i));
    isEventInfoChange = 1;
  }
}

void VEventObj::writeTargetBit() const {
  VRegAddr a = writeTarget;
  a.count = 1;
  uint8_t b[16] = {};
  // A writeValue of 2 or more toggles: the bit is read and inverted, and nothing is written if the
  // read does not succeed. Values 0 and 1 are written directly.
  if (writeValue >= 2) {
    if (VComObj::finishRecvPackData(a, b, kChannel) != 1) return;
    b[0] = static_cast<uint8_t>((b[0] & 1u) ^ 1u);
  } else {
    b[0] = static_cast<uint8_t>(writeValue & 1u);
  }
  // The read may have filled more than the first byte, so the rest is cleared before sending.
  std::memset(b + 1, 0, sizeof b - 1);
  VCmpMessage::sendCommDat(a, b, kRealTimeWrite, kChannel);
}

void VEventObj::openWindow(VWinIf* parent) const {
  // If no sub-window can be created under the parent, a pop-up with this number that the screen
  // already has is asked to arrange itself instead.
  if (parent != nullptr && parent->creatSubWin(windowNo, VRect::Zero()) != nullptr) return;
  VScrIf* const screen = VScrIf::screen();
  VWinIf* const pop = screen != nullptr ? screen->FindPopMWin(windowNo) : nullptr;
  if (pop != nullptr) postProcMsg(pop, kPmArrangeWin, 0, 0);
}

void VEventObj::triggerEvent() {
  // Going off runs no action.
  if (active == 0) return;
  if (glob_append_info.byteAt(kWakeOnEventByte) != 0 &&
      glob_start_area.formatVersion() > EventObjRecord::kNoSoundUpTo && backLight(1) == 1)
    glob_append_info.initCurScrSaveTime();
  VAudio::GotoPlay(sound);
  if ((actions & evt_act::kWrite) != 0) writeTargetBit();
  if ((actions & evt_act::kMacro) != 0) VMacroCodeNum{VMacroCodeNum::request(macroNo)}.sendMacroRequest();
  if ((actions & evt_act::kPopup) != 0 && (actions & evt_act::kPopupAtTrigger) != 0) {
    VScrIf* const screen = VScrIf::screen();
    openWindow(screen != nullptr ? screen->kindWin(VScrIf::Kind::kBase) : nullptr);
  }
}

int VEventObj::popupEventWin(VWinIf* parent, int flag) const {
  if ((actions & evt_act::kPopup) == 0) return 0;
  // The kPopupAtTrigger bit of flag picks the group of events: a caller without it reaches only
  // events that do not open their window in triggerEvent. The result 1 means the event matched,
  // even if no window could be opened.
  if ((actions & evt_act::kPopupAtTrigger) != (flag & evt_act::kPopupAtTrigger)) return 0;
  openWindow(parent);
  return 1;
}

timeval VEventObj::getRtcTime() {
  if (glob_append_info.isExRtc() != 0) {
    uint8_t b[16] = {};
    if (VLwObj::Instance().readExRtcTm(b) == 1) {
      const auto w = [&](int i) { return static_cast<int>(byteio::get_u16le(b + 2 * i)); };
      std::tm t{};
      t.tm_sec = w(0) % 60;
      t.tm_min = w(1) % 60;
      t.tm_hour = w(2) % 24;
      // The words are forced into calendar ranges before mktime: a month of 0 or 13 becomes
      // January, and a year below 1971 becomes 1971.
      t.tm_mday = std::max(w(3) % 32, 1);
      t.tm_mon = std::max(w(4) % 13, 1) - 1;
      t.tm_year = std::max(w(5), 1971) - 1900;
      // A negative value lets mktime work out whether daylight saving time applies.
      t.tm_isdst = -1;
      const time_t s = mktime(&t);
      // A time that mktime refuses or that does not fit the 32-bit stamps falls through to the
      // system clock, as does a failed read of the external clock.
      if (s != static_cast<time_t>(-1) && fitsStamp(static_cast<int64_t>(s))) {
        timeval tv{};
        tv.tv_sec = s;
        tv.tv_usec = static_cast<suseconds_t>((w(7) % 1000) * 1000);
        return tv;
      }
    }
  }
  return board::wall_now();
}

uint32_t VEventObj::storeFlags(const VEventRecord& r) const {
  uint32_t f = r.flags;
  if (text != nullptr && text->getTextFont().ttfNo() != 0) f |= EvtStoreItem::kTrueTypeText;
  return f;
}

void VEventObj::recordEvtIdx(int i) {
  if (i < 0 || static_cast<uint32_t>(i) >= event_list_amount) return;
  VEventObj& e = pEventLogList[i];
  if (e.active != 0) {
    int slot;
    {
      std::lock_guard<std::mutex> lock(ringMutex());
      // The slot after the newest, wrapping to 0 behind the last one.
      slot = next_evt_idx + 1 >= kRingSlots ? 0 : next_evt_idx + 1;
      if (curRecEvts < kRingSlots) ++curRecEvts;
      next_evt_idx = slot;
      VEventRecord& r = curEventRecord[slot];
      r = VEventRecord{};
      r.eventIdx = static_cast<int16_t>(i);
      r.flags = VEventRecord::kActive;
      r.seqNo = newEvtSeqNum;
      // The sequence number is 16 bits wide and goes from 65535 back to 0.
      newEvtSeqNum = static_cast<uint16_t>(newEvtSeqNum + 1);
      r.trigger = Time32::of(getRtcTime());
    }
    if ((e.printFlags & 1u) != 0) {
      std::lock_guard<std::mutex> lock(textMutex());
      VEventPrint::printEventItem(slot, 1);
    }
    // The second argument is 0 for a new record and otherwise its place counted from the newest,
    // which is 1. The third tells the change: 0 came on, 1 acknowledged, 2 went off.
    writeEventLogInfo(slot, 0, 0);
    return;
  }
  int slot = -1, k = 0;
  // Searches from the newest record back, so the latest open record of this event is closed. With
  // next_evt_idx 2, k = 3 reaches the last slot of the ring.
  for (; k < curRecEvts; ++k) {
    const int s = ringMod(int64_t{next_evt_idx} - k);
    const VEventRecord& r = curEventRecord[s];
    if (r.eventIdx == i && (r.flags & VEventRecord::kActive) != 0) {
      slot = s;
      break;
    }
  }
  // The open record may already have been overwritten by newer ones; the recovery is then neither
  // printed nor stored.
  if (slot < 0) return;
  {
    std::lock_guard<std::mutex> lock(ringMutex());
    VEventRecord& r = curEventRecord[slot];
    r.flags = static_cast<uint8_t>(r.flags & ~VEventRecord::kActive);
    r.recover = Time32::of(getRtcTime());
  }
  if ((e.printFlags & 2u) != 0) {
    std::lock_guard<std::mutex> lock(textMutex());
    VEventPrint::printEventItem(slot, 0);
  }
  writeEventLogInfo(slot, k + 1, 2);
}

int VEventObj::acknowledge(int slot) {
  if (slot < 0 || slot >= kRingSlots || curRecEvts <= 0) return 0;
  // The age of the slot, 0 for the newest. With next_evt_idx 4 and curRecEvts 5, slot 5 has age
  // kRingSlots - 1 and is refused in a larger ring, because it was never filled.
  const int k = ringMod(int64_t{next_evt_idx} - slot);
  if (k >= curRecEvts) return 0;
  {
    std::lock_guard<std::mutex> lock(ringMutex());
    VEventRecord& r = curEventRecord[slot];
    // A second acknowledgement changes nothing, so the first time stays and the store is not
    // written again.
    if ((r.flags & VEventRecord::kAcked) != 0) return 0;
    r.ack = Time32::of(board::wall_now());
    r.flags = static_cast<uint8_t>(r.flags | VEventRecord::kAcked);
  }
  writeEventLogInfo(slot, k + 1, 1);
  return 1;
}
