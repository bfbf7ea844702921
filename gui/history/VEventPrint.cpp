/*
 * Turns one event record into one print item, either a line of bytes or a bitmap, built in a
 * system-heap buffer that queueOnMain hands to the main print queue. printEventItem reads the
 * record through eventPrintHooks, chooses its trigger or recover time, and lets evtPrintFormat
 * decide between the two forms; until the hook is set it returns 0. Both forms get date and time
 * from loadPrtTime, so their heads read alike. The memory of what was printed last, lastPrintEvt,
 * is kept by printEventItem alone: a direct call of either print routine leaves it unchanged.
 */
#include "gui/history/VEventPrint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VCharset.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/history/VResolvedText.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrintItem.h"

EventPrintHooks eventPrintHooks;
uint32_t VEventPrint::evtPrintFormat = 0;
int32_t VEventPrint::lastPrintEvt = -1;

namespace {

using namespace evt_print;

constexpr uint8_t kEventPrintScale = 10;

bool has(uint32_t bit) { return (VEventPrint::evtPrintFormat & bit) != 0; }

bool lineBreak() { return VLwObj::Instance().readLBDat(sysreg::kLbEventPrintLf, 1) == 1; }

// Appends to a zero-terminated buffer of `cap` bytes, never past cap - 1: what does not fit is cut.
class LineBuf {
 public:
  // The buffer must be zeroed beforehand and cap must be at least 1: no method here writes a
  // terminator, and room() computes cap - 1 unsigned.
  LineBuf(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
  void put(const char* s) {
    for (; *s != '\0' && room(1); ++s) buf_[len_++] = *s;
  }
  // A GB2312 pair goes in whole or not at all.
  bool putBytes(const uint8_t* b, size_t n) {
    if (!room(n)) return false;
    std::memcpy(buf_ + len_, b, n);
    len_ += n;
    return true;
  }
  bool room(size_t n) const { return len_ + n <= cap_ - 1; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};

// Queues an item that owns buf on the main print queue; the buffer goes with it or is freed.
int queueOnMain(uint8_t* buf, const VRect& rect, uint8_t kind) {
  VPrintItem item;
  item.rect = rect;
  item.printDat = buf;
  item.dataKind = kind;
  item.feedFlags = 0;
  item.scale = kEventPrintScale;
  if (VPrintItem::sendPrintRequest(item, VPrintItem::kMainQueue) != 1) return 0;
  // The local item would free buf when it goes out of scope, so it gives the pointer up once the
  // queue has accepted it. A refused request returns before this and leaves the freeing to the
  // item.
  item.detachPrintDat();
  return 1;
}

// Counts characters as "%d" prints them, so a minus sign is included: 120 gives 3 and -5 gives 2.
int decimalDigits(int v) {
  char s[16];
  return std::snprintf(s, sizeof s, "%d", v);
}

}  // namespace

// Leaves both buffers untouched for a null time or one that localtime_r cannot convert; the
// callers zero them first, so such a print simply has no date or time.
void VEventPrint::loadPrtTime(const timeval* tv, char* date, char* time) {
  if (tv == nullptr) return;
  const std::time_t secs = tv->tv_sec;
  std::tm t{};
  if (::localtime_r(&secs, &t) == nullptr) return;
  // Formed at full length, then cut to the caller's buffer.
  char s[64];
  const auto keep = [&](char* out) {
    const size_t n = std::min(std::strlen(s), static_cast<size_t>(kTimeTextBytes - 1));
    std::memcpy(out, s, n);
    out[n] = '\0';
  };
  if (has(kDate) && date != nullptr) {
    if (has(kLongDate))
      std::snprintf(s, sizeof s, "%04d/%02d/%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    else
      std::snprintf(s, sizeof s, "%02d/%02d ", t.tm_mon + 1, t.tm_mday);
    keep(date);
  }
  if (has(kTime) && time != nullptr) {
    // The forms exclude each other and the first set bit wins: day, hour and minute before
    // seconds, seconds before milliseconds, and hour and minute when none is set. The longest,
    // with milliseconds, is normally 13 characters and fits the 15 that keep() copies.
    if (has(kTimeDayHourMin))
      std::snprintf(s, sizeof s, "%02d:%02d:%02d ", t.tm_mday, t.tm_hour, t.tm_min);
    else if (has(kTimeSeconds))
      std::snprintf(s, sizeof s, "%02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
    else if (has(kTimeMillis))
      std::snprintf(s, sizeof s, "%02d:%02d:%02d:%03d ", t.tm_hour, t.tm_min, t.tm_sec,
                    static_cast<int>(tv->tv_usec / 1000));
    else
      std::snprintf(s, sizeof s, "%02d:%02d ", t.tm_hour, t.tm_min);
    keep(time);
  }
}

int VEventPrint::TranEventExFmt(char* text, unsigned flags) {
  if (text == nullptr) return 0;
  int pairs = 0;
  // Marks are paired from left to right, and the search resumes behind the closing one, so it
  // cannot open another pair. "a^b^c" becomes "a b c", or "a   c" with flag bit 0. The length
  // stays the same, which is why this can work in place.
  for (char* open = std::strchr(text, '^'); open != nullptr;) {
    char* close = std::strchr(open + 1, '^');
    if (close == nullptr) break;
    if (flags & 1) std::fill(open + 1, close, ' ');
    *open = *close = ' ';
    ++pairs;
    open = std::strchr(close + 1, '^');
  }
  return pairs;
}

int VEventPrint::printEventChar(int seq, VText* text, const timeval* tv, int same) {
  auto* buf = static_cast<char*>(VMallocSysHeap2(kCharBufBytes));
  if (buf == nullptr) return 0;
  // LineBuf relies on these zeros for the terminator, and TranEventExFmt searches the result as a
  // C string.
  std::memset(buf, 0, kCharBufBytes);
  LineBuf line(buf, kCharBufBytes);
  if (has(kSeqNo)) {
    char s[16];
    std::snprintf(s, sizeof s, "%d ", seq);
    line.put(s);
  }
  char date[kTimeTextBytes] = {}, time[kTimeTextBytes] = {};
  loadPrtTime(tv, date, time);
  line.put(date);
  line.put(time);
  if (lineBreak()) line.put("\n");
  if (text != nullptr) {
    VResolvedText resolved(text);
    std::array<uint16_t, kMaxTextUnits> units{};
    const int n = std::clamp(text->loadText(units.data(), kMaxTextUnits), 0, kMaxTextUnits);
    for (int i = 0; i < n; ++i) {
      uint8_t b[2] = {};
      size_t len = 1;
      if (units[i] < 0x80) {
        b[0] = static_cast<uint8_t>(units[i]);
      } else {
        CvtHzkCode(units[i], b, 0);
        len = 2;
      }
      // Stops at the first character that does not fit. 2,048 units of two bytes need 4,096 bytes
      // but 4,095 are free at most, so even without a head the last pair is dropped whole.
      if (!line.putBytes(b, len)) break;
    }
  }
  // Runs over the finished line because the marks belong to the text. When the same event printed
  // last, the part between them is blanked as well, so the columns behind it do not shift.
  TranEventExFmt(buf, same == 1 ? 1 : 0);
  return queueOnMain(reinterpret_cast<uint8_t*>(buf), VRect::Zero(), 2);
}

int VEventPrint::printEventGraph(int seq, VText* text, const timeval* tv, int /*same*/) {
  if (text == nullptr) return 0;
  VFont& font = text->getTextFont();
  const VSize digit = font.charSize('0', CharEncWestern);
  const int w = digit.width, h = digit.height;
  const bool lf = lineBreak();
  // The head's width has to be known before the bitmap can be allocated, so it is counted in digit
  // cells from the format bits. These counts must match the texts of loadPrtTime, trailing space
  // included: "12:30 " is 6, "12:30:05 " is 9 and "12:30:05:123 " is 6 + 7 = 13.
  int headChars = 0;
  if (has(kSeqNo)) headChars += decimalDigits(seq) + 1;
  if (has(kTime))
    headChars += (has(kTimeDayHourMin) || has(kTimeSeconds) ? 9 : 6) + (has(kTimeMillis) ? 7 : 0);
  if (has(kDate)) headChars += has(kLongDate) ? 11 : 6;
  const int64_t headW = static_cast<int64_t>(w) * headChars;
  const int64_t textW = text->rect.width(), textH = text->rect.height();
  // With a line break the head stands above the text, so the widths compete and the heights add
  // up; without one it is the other way round.
  const int64_t picW = lf ? std::max(textW, headW) : textW + headW;
  const int64_t picH = lf ? textH + h : std::max<int64_t>(h, textH);
  const int depth = system_info.colorBits;
  // Rows are rounded up to whole bytes: 100 pixels at 1 bit take 13 bytes. The arithmetic is
  // 64-bit so that the range test below sees the true size before it is narrowed.
  const int64_t rowBytes = (picW * depth + 7) / 8;
  if (picW <= 0 || picH <= 0 || depth <= 0 || picW > INT16_MAX || picH > INT16_MAX ||
      static_cast<uint64_t>(rowBytes * picH) > UINT32_MAX)
    return 0;
  const uint32_t bytes = static_cast<uint32_t>(rowBytes * picH);
  auto* buf = static_cast<uint8_t*>(VMallocSysHeap2(bytes));
  if (buf == nullptr) return 0;
  std::memset(buf, 0xFF, bytes);
  VMemory pic;
  pic.setMemParam(static_cast<int>(picW), static_cast<int>(picH), depth);
  pic.setMemPtr(buf);
  // drawObj is shared, so its target is swapped only for the drawing. Every path from here must
  // reach the line that puts it back, or later screen output would land in this bitmap.
  VMemory* const keepTarget = drawObj.curMem;
  drawObj.curMem = &pic;
  const int W = static_cast<int>(picW), H = static_cast<int>(picH);
  int x = 0;
  const auto head = [&](const char* s, int cells) {
    if (*s != '\0')
      dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s), font, VRect(x, 0, W - x, h), -1, 0);
    // Advances by the counted cells even if nothing was drawn; for the sequence number that
    // includes one empty cell as the gap.
    x += cells * w;
  };
  if (has(kSeqNo)) {
    char s[16];
    const int n = std::snprintf(s, sizeof s, "%d", seq);
    head(s, n + 1);
  }
  char date[kTimeTextBytes] = {}, time[kTimeTextBytes] = {};
  loadPrtTime(tv, date, time);
  head(date, static_cast<int>(std::strlen(date)));
  head(time, static_cast<int>(std::strlen(time)));
  // The font belongs to the event's text, which the screen uses too, so its colour word is saved
  // before the output and put back afterwards.
  const uint32_t keepColour = font.colorWord;
  {
    VResolvedText resolved(text);
    const int left = static_cast<int>(headW);
    const VRect at = lf ? VRect(0, h, W, H - h) : VRect(left, 0, W - left, H);
    text->output(at, 0, 0, 0);
  }
  text->getTextFont().colorWord = keepColour;
  drawObj.curMem = keepTarget;
  return queueOnMain(buf, VRect(0, 0, W, H), 1);
}

int VEventPrint::printEventItem(int slot, int trigger) {
  VEventPrintRecord rec;
  if (eventPrintHooks.recordAt == nullptr || !eventPrintHooks.recordAt(slot, &rec)) return 0;
  const timeval* tv = trigger != 0 ? &rec.trigger : &rec.recover;
  // Must be worked out before lastPrintEvt is overwritten below. That update happens even when the
  // queue refused the item.
  const int same = rec.eventIdx == lastPrintEvt ? 1 : 0;
  const int queued = has(kAsCharacters) ? printEventChar(rec.seqNo, rec.text, tv, same)
                                        : printEventGraph(rec.seqNo, rec.text, tv, same);
  lastPrintEvt = rec.eventIdx;
  return queued;
}
