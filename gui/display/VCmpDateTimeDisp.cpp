#include "gui/display/VCmpDateTimeDisp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VPrjBytes.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VInComObj.h"
#include "shared/byteio.h"

namespace {

constexpr int kBuffered = 1;
// Behind the state part: text rectangle, font, date mode, separator, reserved, time mode, options.
constexpr int kFieldBytes = 8 + 8 + 4 + 2 + 2 + 4 + 4;
constexpr const char* kWeekdays[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

enum Clock { kSecond, kMinute, kHour, kDay, kMonth, kYear, kWeekdayWord };

// Room for every field at its widest ("-32768" six times, the names and separators): the text is
// built whole and cut to the component's buffer afterwards.
constexpr size_t kScratch = 96;

// Appends to a text that never grows past its buffer.
class BoundedText {
 public:
  template <class... A>
  void add(const char* format, A... args) {
    if (len_ >= sizeof b_ - 1) return;
    const int n = std::snprintf(b_ + len_, sizeof b_ - len_, format, args...);
    if (n > 0) len_ = std::min(len_ + static_cast<size_t>(n), sizeof b_ - 1);
  }
  // Without its last character (the blank every part ends with), cut to out's size.
  void copyTo(char (&out)[VCmpDateTimeDisp::kTextBytes]) {
    if (len_ > 0) b_[--len_] = 0;
    const size_t n = std::min(len_, sizeof out - 1);
    std::memcpy(out, b_, n);
    out[n] = 0;
  }

 private:
  char b_[kScratch] = {};
  size_t len_ = 0;
};

}  // namespace

VCmpDateTimeDisp::VCmpDateTimeDisp(int recordOffset) : VCmpMultimode(recordOffset) {
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
  const int at = kindFieldsAt();
  uint8_t b[kFieldBytes];
  if (PrjBytes().at(at, b, sizeof b)) {
    textRect = VRect::fromEdges(byteio::get_i16le(b), byteio::get_i16le(b + 2), byteio::get_i16le(b + 4),
                                byteio::get_i16le(b + 6));
    font = VFont::decode(b + 8);
    dateMode = byteio::get_i32le(b + 16);
    separator = byteio::get_i16le(b + 20);
    reserved = byteio::get_u16le(b + 22);
    timeMode = byteio::get_i32le(b + 24);
    options = byteio::get_u32le(b + 28);
  }
  initDispCmpInf(at + kFieldBytes);
  flags |= kShown;
  text[0] = 0;
  printMask = 1;
}

void VCmpDateTimeDisp::formatClock(const int16_t (&c)[kClockWords], int32_t dateMode, int32_t timeMode,
                                   uint32_t options, char sep, char (&out)[kTextBytes]) {
  BoundedText t;
  if (dateMode >= 1 && dateMode <= 4) {
    // Each field at most six characters ("-32768") and its end.
    char year[8], month[8], day[8];
    if (options & kFourDigitYear)
      std::snprintf(year, sizeof year, "%04d", c[kYear]);
    else
      std::snprintf(year, sizeof year, "%02d", c[kYear] % 100);
    const char* md = (options & kNoLeadingZero) ? "%d" : "%02d";
    std::snprintf(month, sizeof month, md, c[kMonth]);
    std::snprintf(day, sizeof day, md, c[kDay]);
    switch (dateMode) {
      case 1:
        t.add("%s%c%s%c%s ", day, sep, month, sep, year);
        break;
      case 2:
        t.add("%s%c%s%c%s ", month, sep, day, sep, year);
        break;
      case 3:
        t.add("%s%c%s%c%s ", year, sep, month, sep, day);
        break;
      default:
        t.add("%s%c%s ", month, sep, day);
        break;
    }
  }
  // A negative weekday word still names a day of the week.
  if (options & kWeekday) t.add("(%s) ", kWeekdays[((c[kWeekdayWord] % 7) + 7) % 7]);
  if (timeMode == 1 || timeMode == 2) {
    const int hour = c[kHour], minute = c[kMinute], second = c[kSecond];
    if (options & kTwelveHour) {
      const int h = hour > 12 ? hour - 12 : hour;
      const char* half = hour < 12 ? "AM" : "PM";
      if (timeMode == 1)
        t.add("%02d:%02d:%02d %s ", h, minute, second, half);
      else
        t.add("%02d:%02d %s ", h, minute, half);
    } else if (timeMode == 1) {
      t.add("%02d:%02d:%02d ", hour, minute, second);
    } else {
      t.add("%02d:%02d ", hour, minute);
    }
  }
  t.copyTo(out);
}

int VCmpDateTimeDisp::isRefreshCmp() {
  if (updateLocaltime(kRebuildTicks) == 0) return 1;
  uint8_t b[2 * kClockWords] = {};
  int16_t clock[kClockWords] = {};
  // An unreadable clock leaves the text as it was.
  if (VInComObj::readSRAM(b, kClockAt, sizeof b) != static_cast<int>(sizeof b)) return 1;
  for (int i = 0; i < kClockWords; ++i) clock[i] = byteio::get_i16le(b + 2 * i);
  char now[kTextBytes];
  formatClock(clock, dateMode, timeMode, options, static_cast<char>(separator & 0xFF), now);
  if (std::strcmp(now, text) != 0) {
    std::memcpy(text, now, sizeof text);
    setRefreshState(kRefreshChanged);
  }
  return 1;
}

int VCmpDateTimeDisp::dispState(int state) {
  const int drawn = VCmpMultimode::dispState(state);
  if (text[0] != 0) dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text), font, textRect, -1, 0);
  return drawn;
}
