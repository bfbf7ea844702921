// Event prints: the character line and the picture of a record, the header marks, the ring slot
// print, and the line through the print thread and the project's printer plug-in to the port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/history/VEventPrint.h"
#include "shared/byteio.h"
#include "tests/gui_history_print/print_board.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/project_builder.h"

namespace print_pipeline_test {
namespace {

using namespace std::chrono_literals;
using namespace evt_print;

constexpr VColor kInk = 0x0001;
// Bit kAsCharacters sends a ring slot print down the character path; with it cleared,
// printEventItem queues a picture instead. The long date and the seconds are left out, so a record
// starts like "12 05/17 08:30 ".
constexpr uint32_t kFmt8B = kSeqNo | kTime | kDate | kAsCharacters;

// The local time of year-mon-day hh:mm:ss.
timeval at(int year, int mon, int day, int hour, int min, int sec = 0, int usec = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  // A negative tm_isdst lets mktime work out whether summer time applies, so the hour asked for is
  // the hour that is printed in any time zone.
  t.tm_isdst = -1;
  timeval tv{};
  tv.tv_sec = std::mktime(&t);
  tv.tv_usec = usec;
  return tv;
}

// The print settings, the last printed event and the hooks are shared statics, so SetUp puts them
// into a known state and TearDown clears the hooks and the format. A test queues a job through
// VEventPrint and takes it back off the main queue; without the print thread nothing else competes
// for it.
class EventPrint : public PrintBoard {
 protected:
  void SetUp() override {
    PrintBoard::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be looked
    // for here before the board is used.
    if (HasFatalFailure()) return;
    VEventPrint::evtPrintFormat = kFmt8B;
    // -1 equals none of the event indexes used here (0 is a real one), so the first event from the
    // ring counts as new and keeps its header text.
    VEventPrint::lastPrintEvt = -1;
    eventPrintHooks = EventPrintHooks{};
    setLb(sysreg::kLbEventPrintLf, false);
    setLb(sysreg::kLbPrintRefused, false);
    openFontProject();
  }
  void TearDown() override {
    eventPrintHooks = EventPrintHooks{};
    VEventPrint::evtPrintFormat = 0;
    PrintBoard::TearDown();
  }

  // A project holding only the demo font library, open as the project file, so that texts draw.
  void openFontProject() {
    project_builder::Project p;
    p.formatVersion = 26;
    project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
    ASSERT_TRUE(p.writeFile(work("HMI0.hmi")));
    pfile = std::fopen(work("HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    uint8_t start[VStartArea::kSize];
    ASSERT_EQ(readProjectAt(0, start, sizeof start), sizeof start);
    // Fills glob_start_area from the file just written. It has to come after PrintBoard::SetUp,
    // which resets that object, and before segTableOffset() is asked for below.
    glob_start_area.decode(start);
    uint8_t entry1[4];
    // The segment table has 4-byte entries, so + 4 is entry 1, from which the string library is
    // located. An offset of 0 or less would leave initFontTab without a library to read.
    ASSERT_EQ(readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4), 4u);
    ASSERT_GT(readStrLibOffset(byteio::get_u32le(entry1)), 0);
    VFont::initFontTab();
  }
  static void label(VLabeltext& t, const std::u16string& s, int w = 80, int h = 16) {
    // The rect's width counts as well as the characters: the picture reserves all of w for the
    // text, 80 dots by default, however short the string is.
    t.rect = VRect(0, 0, w, h);
    t.font = VFont(kInk, 0, 16);
    t.str.setText(reinterpret_cast<const uint16_t*>(s.data()), static_cast<int>(s.size()));
  }
  // The one job waiting on the main queue.
  static bool take(VPrintItem* job) {
    if (VPrintItem::takePrintRequest(VPrintItem::kMainQueue, job) != 1) return false;
    // A second request must find the queue empty, so a print that queued two jobs is noticed here
    // and not in a later step.
    VPrintItem more;
    EXPECT_EQ(VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &more), 0);
    return true;
  }
  static std::string textOf(const VPrintItem& job) { return reinterpret_cast<const char*>(job.printDat); }
  // Queues one character line and takes it straight back. A missing job comes back as "(none)", so
  // the caller's comparison fails with a readable text and no null buffer is read.
  std::string charLine(int seq, VText* text, const timeval& tv, int same) {
    EXPECT_EQ(VEventPrint::printEventChar(seq, text, &tv, same), 1);
    VPrintItem job;
    if (!take(&job)) return "(none)";
    EXPECT_EQ(job.dataKind, 2);
    EXPECT_EQ(job.scale, 10);
    EXPECT_EQ(job.feedFlags, 0);
    EXPECT_EQ(job.rect, VRect::Zero());
    return textOf(job);
  }
};

TEST_F(EventPrint, TimeTextsByTheFormatBits) {
  // 45600 microseconds are 45 whole milliseconds, printed with three digits as "045"; the
  // remaining 600 are dropped.
  const timeval tv = at(2024, 5, 17, 8, 30, 7, 45600);
  struct Case {
    uint32_t fmt;
    const char* date;
    const char* time;
  } cases[] = {
      {kDate | kTime, "05/17 ", "08:30 "},
      {kDate | kLongDate, "2024/05/17 ", "-"},
      {kTime | kTimeDayHourMin, "-", "17:08:30 "},
      {kTime | kTimeSeconds, "-", "08:30:07 "},
      {kTime | kTimeMillis, "-", "08:30:07:045 "},
      {kTime | kTimeDayHourMin | kTimeSeconds | kTimeMillis, "-", "17:08:30 "},  // bit 2 first
      {kTime | kTimeSeconds | kTimeMillis, "-", "08:30:07 "},                    // then bit 6
      {0, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    VEventPrint::evtPrintFormat = c.fmt;
    // Both buffers start as "-", so a text that the format does not ask for shows up as an
    // untouched buffer, which an empty string would not tell apart from a cleared one.
    char date[VEventPrint::kTimeTextBytes] = "-", time[VEventPrint::kTimeTextBytes] = "-";
    VEventPrint::loadPrtTime(&tv, date, time);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
}

TEST_F(EventPrint, CharacterLineOfFormat8B) {
  VLabeltext t;
  label(t, u"Pump stopped");
  const timeval tv = at(2024, 5, 17, 8, 30);
  EXPECT_EQ(charLine(12, &t, tv, 0), "12 05/17 08:30 Pump stopped");
  // LB 9123: the text on a line of its own.
  setLb(sysreg::kLbEventPrintLf, true);
  EXPECT_EQ(charLine(12, &t, tv, 0), "12 05/17 08:30 \nPump stopped");
  setLb(sysreg::kLbEventPrintLf, false);
  // Only the sequence number; no text at all.
  VEventPrint::evtPrintFormat = kSeqNo | kAsCharacters;
  // Each head field brings its own trailing space, so the number alone still ends in one. A null
  // text is accepted and adds nothing.
  EXPECT_EQ(charLine(65535, nullptr, tv, 0), "65535 ");
}

TEST_F(EventPrint, TextFieldsAreResolvedForTheLineAndRestored) {
  VLabeltext t;
  label(t, u"T%03d!");
  const int16_t v = 42;
  // The value is read when the line is made, so the register is written first. "%03d" takes four
  // characters and 42 is set right-aligned in the same four, padded with spaces and not zeros: six
  // characters before and after.
  ASSERT_EQ(lw().writeLwDat(3, &v), 1);
  VEventPrint::evtPrintFormat = kAsCharacters;
  EXPECT_EQ(charLine(1, &t, at(2024, 5, 17, 8, 30), 0), "T  42!");
  // The label still holds the field and not "42", so a later print can pick up a newer value.
  uint16_t now[8] = {};
  ASSERT_EQ(t.loadText(now, 8), 6);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(now), 6), u"T%03d!");
}

TEST_F(EventPrint, HeaderMarksArePrintedOnceAndBlankedWhenTheSameEventPrintsAgain) {
  struct Case {
    const char* text;
    unsigned flags;
    const char* want;
    int pairs;
  } cases[] = {
      {"^Line 3^ pump", 0, " Line 3  pump", 1},
      {"^Line 3^ pump", 1, "         pump", 1},
      {"a^b^c^d^e", 1, "a   c   e", 2},
      {"a^b^c^d", 0, "a b c^d", 1},
      {"unpaired ^ mark", 1, "unpaired ^ mark", 0},
      {"^^", 1, "  ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s = c.text;
    // Works in place and never changes the length. Flag 0 turns the two marks of a pair into
    // spaces, flag 1 also the text between them, and the result counts the pairs. A third mark
    // without a partner, as in "a^b^c^d", stays.
    EXPECT_EQ(VEventPrint::TranEventExFmt(s.data(), c.flags), c.pairs);
    EXPECT_EQ(s, c.want);
  }

  // Through the ring: event 3 twice in a row, then event 4, then event 3 again.
  static VLabeltext t3, t4;
  label(t3, u"^Line 3^ pump");
  label(t4, u"^Line 4^ fan");
  // A ring of four slots in which slot 2 is event 4 and the others event 3. The lambda captures
  // nothing, which is why the two texts it points to are static.
  eventPrintHooks.recordAt = [](int slot, VEventPrintRecord* out) {
    if (slot < 0 || slot > 3) return false;
    out->eventIdx = slot == 2 ? 4 : 3;
    out->seqNo = 10 + slot;
    out->trigger = at(2024, 5, 17, 8, 30);
    out->recover = at(2024, 5, 17, 9, 45);
    out->text = slot == 2 ? &t4 : &t3;
    return true;
  };
  struct Step {
    int slot, trigger;
    const char* want;
  } steps[] = {
      {0, 1, "10 05/17 08:30  Line 3  pump"},
      {1, 0, "11 05/17 09:45          pump"},
      {2, 1, "12 05/17 08:30  Line 4  fan"},
      {3, 1, "13 05/17 08:30  Line 3  pump"},
  };
  // The order of the steps matters, as each print sets lastPrintEvt for the next. Slot 1 repeats
  // event 3, so its header is blanked, and trigger 0 selects the recovery time 09:45. Slot 3 is
  // event 3 again, but event 4 came between, so the header returns.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.slot);
    ASSERT_EQ(VEventPrint::printEventItem(s.slot, s.trigger), 1);
    VPrintItem job;
    ASSERT_TRUE(take(&job));
    EXPECT_EQ(textOf(job), s.want);
  }
  EXPECT_EQ(VEventPrint::lastPrintEvt, 3);
  // A slot without a record prints nothing and keeps the last printed event.
  EXPECT_EQ(VEventPrint::printEventItem(9, 1), 0);
  EXPECT_EQ(VEventPrint::lastPrintEvt, 3);
  eventPrintHooks.recordAt = nullptr;
  EXPECT_EQ(VEventPrint::printEventItem(0, 1), 0);
}

// Every append is bounded to the 4,096-byte buffer: 4,095 bytes and the terminator, GB2312 pairs
// whole or not at all.
TEST_F(EventPrint, ALongGb2312TextIsCutToTheBuffer) {
  struct Case {
    const char* what;
    char16_t unit;
  } cases[] = {
      {"2,048 two-byte characters", u'\u4e2d'},
      {"2,048 single bytes", u'x'},
  };
  VEventPrint::evtPrintFormat = kFmt8B | kLongDate;  // "12 2024/05/17 08:30 ": 20 bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VLabeltext t;
    label(t, std::u16string(2048, c.unit));
    const std::string line = charLine(12, &t, at(2024, 5, 17, 8, 30), 0);
    ASSERT_EQ(line.substr(0, 20), "12 2024/05/17 08:30 ");
    const size_t text = line.size() - 20;
    EXPECT_LE(line.size(), 4095u);
    // 4095 - 20 leaves 4075 bytes, an odd number, so 2037 pairs (4074 bytes) fit and the last byte
    // stays unused. The single bytes need just 20 + 2048 and are not cut.
    if (c.unit == u'x')
      EXPECT_EQ(text, 2048u);
    else
      EXPECT_EQ(text, (4095u - 20u) / 2u * 2u);
  }
}

TEST_F(EventPrint, ARefusedRequestFreesItsBuffer) {
  VLabeltext t;
  label(t, u"Pump stopped");
  const timeval tv = at(2024, 5, 17, 8, 30);
  // Measured after the label has its text, so that the difference comes from the print buffers
  // alone.
  const uint64_t used = VSysHeapRecord::usedSize();
  setLb(sysreg::kLbPrintRefused, true);
  EXPECT_EQ(VEventPrint::printEventChar(12, &t, &tv, 0), 0);
  EXPECT_EQ(VEventPrint::printEventGraph(12, &t, &tv, 0), 0);
  EXPECT_TRUE(printList[0].empty());
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  // Cleared first, so that the refusals below can come from the printer model alone.
  setLb(sysreg::kLbPrintRefused, false);
  // No printer configured.
  glob_append_info.setU32(4 * kPrinterModelWord, 0xFFFFFFFFu);
  EXPECT_EQ(VEventPrint::printEventChar(12, &t, &tv, 0), 0);
  EXPECT_EQ(VEventPrint::printEventGraph(12, &t, &tv, 0), 0);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
}

// The picture: the head in the text's font from x = 0 and the text beside it, or with LB 9123 under
// it, on white; compared with the same drawn here from the rules.
TEST_F(EventPrint, ThePictureHoldsTheHeadAndTheTextBesideOrUnderIt) {
  VLabeltext t;
  label(t, u"Pump", 40, 16);
  const timeval tv = at(2024, 5, 17, 8, 30);
  VEventPrint::evtPrintFormat = kSeqNo | kTime | kDate;  // "12" 3 cells, "05/17 " 6, "08:30 " 6
  const int w = 8, h = 16, head = 15 * w;
  for (bool lf : {false, true}) {
    SCOPED_TRACE(lf);
    setLb(sysreg::kLbEventPrintLf, lf);
    // Set anew for each pass, because the check after the print is that drawing the picture gives
    // the font its own colour back.
    t.font.colorWord = kInk;
    ASSERT_EQ(VEventPrint::printEventGraph(12, &t, &tv, 0), 1);
    VPrintItem job;
    ASSERT_TRUE(take(&job));
    EXPECT_EQ(job.dataKind, 1);
    EXPECT_EQ(job.scale, 10);
    // With a head of 120 dots and a text of 40, the picture is 160 x 16 side by side and 120 x 32
    // with the text underneath.
    const int W = lf ? std::max(head, 40) : head + 40, H = lf ? 16 + h : std::max(h, 16);
    ASSERT_EQ(job.rect, VRect(0, 0, W, H));
    EXPECT_EQ(t.font.colorWord, kInk);

    VMemory want(W, H, 16);
    std::memset(want.data, 0xFF, static_cast<size_t>(want.rowBytes) * H);
    // drawObj is shared, so its target is put back before want, which it points to meanwhile, goes
    // out of scope.
    VMemory* keep = drawObj.curMem;
    drawObj.curMem = &want;
    const auto put = [&](const char* s, int x) {
      dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(s), t.font, VRect(x, 0, W - x, h), -1, 0);
    };
    put("12", 0);
    put("05/17 ", 3 * w);
    put("08:30 ", 9 * w);
    t.output(lf ? VRect(0, h, W, H - h) : VRect(head, 0, W - head, H), 0, 0, 0);
    drawObj.curMem = keep;

    int headInk = 0, textInk = 0, differ = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The job's pixels are packed W to a row, two bytes each, low byte first. The expected
        // image has its own rowBytes and is therefore read through getMemPixel.
        const uint8_t* p = job.printDat + (static_cast<size_t>(y) * W + x) * 2;
        const uint16_t got = static_cast<uint16_t>(p[0] | p[1] << 8);
        differ += got != want.getMemPixel(x, y);
        if (got == kInk) (x < head && y < h ? headInk : textInk) += 1;
      }
    EXPECT_EQ(differ, 0);
    // Two blank pictures would also be equal, so both areas must hold a fair amount of ink.
    EXPECT_GT(headInk, 50);
    EXPECT_GT(textInk, 20);
  }
}

TEST_F(EventPrint, TheRingSlotPrintsAPictureWithoutFormatBit7) {
  static VLabeltext t;
  label(t, u"Pump");
  eventPrintHooks.recordAt = [](int, VEventPrintRecord* out) {
    out->eventIdx = 0;
    out->seqNo = 1;
    out->trigger = at(2024, 5, 17, 8, 30);
    out->text = &t;
    return true;
  };
  VEventPrint::evtPrintFormat = kSeqNo;
  ASSERT_EQ(VEventPrint::printEventItem(0, 1), 1);
  VPrintItem job;
  ASSERT_TRUE(take(&job));
  EXPECT_EQ(job.dataKind, 1);
  // "1" and its space are two cells of 8 dots, followed by the label's full 80: 96 x 16.
  EXPECT_EQ(job.rect, VRect(0, 0, 2 * 8 + 80, 16));
  EXPECT_EQ(VEventPrint::lastPrintEvt, 0);
}

// The line of format 0x8B through the print thread and the project's printer plug-in on port 0.
TEST_F(EventPrint, TheLineReachesThePrinter) {
  installPrintThread();
  VLabeltext t;
  label(t, u"Pump stopped");
  const timeval tv = at(2024, 5, 17, 8, 30);
  ASSERT_EQ(VEventPrint::printEventChar(12, &t, &tv, 0), 1);
  // The job is printed on another thread, so the port and the log are read only after a call has
  // been logged.
  EXPECT_TRUE(test_support::waitFor([&] { return !calls().empty(); }, 10s));
  EXPECT_EQ(port(), "12 05/17 08:30 Pump stopped");
  // Kind 2 with no width or height, and 27 for the length of the line: 15 characters of head and
  // 12 of text.
  EXPECT_EQ(calls(), (std::vector<std::string>{"print 2 0 0 27 1"}));
  EXPECT_FALSE(lb(sysreg::kLbPrintError));
}

}  // namespace
}  // namespace print_pipeline_test
