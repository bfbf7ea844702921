// Bit alarms read from a builder project: raised and cleared with their bits in main-loop turns,
// counted, listed newest first, beeping on the board's beeper line, playing their sound on the
// board's sound device and waking the screen by the settings option and the format version; an
// alarm without a text rectangle raised once and never listed; iterators told of each insert; the
// raise count drawn before a row.
#include <cstring>
#include <filesystem>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VBackLight.h"
#include "tests/gui_bkobjects/bkobj_board.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"

namespace bkobj_test {
namespace {

// Loads small projects with bit alarms into the board fixture and runs main-loop turns after
// setting or clearing their bits. A turn compares each bit with its trigger, and the tests then
// read the results from the static alarm array and the current list. Most cases work on bits from
// this base upwards. Beeps, sound, the screen light and drawing are checked through the counters,
// states and pictures the fixture and the drawing memory give.
constexpr int kLb = 2500;

// A trigger of 1 raises on a set bit and 0 on a clear one; a beep time of 0 means no beep. The
// text ends in the last digit of the bit number, so bit 2501 gives "Alarm 1".
pb::AlarmDesc alarm(uint32_t lb, uint8_t trigger = 1, uint16_t beep = 0) {
  pb::AlarmDesc d;
  d.bit = panelBit(lb);
  d.trigger = trigger;
  d.beepTime = beep;
  d.text = u"Alarm " + std::u16string(1, static_cast<char16_t>(u'0' + lb % 10));
  return d;
}

class Alarms : public BkObjBoard {
 protected:
  // The listed alarms from the head, as indexes of the array.
  static std::vector<int> listed() {
    // List nodes are part of the objects in pAlarmLogList, so subtracting the start of the array
    // gives the alarm's index. The result runs from the head, the newest first.
    std::vector<int> out;
    VListHead* h = VAlarmObj::curAlarmList.head();
    for (VListHead* n = h->next; n != h; n = n->next)
      out.push_back(static_cast<int>(VAlarmObj::fromNode(n) - VAlarmObj::pAlarmLogList));
    return out;
  }
  static uint32_t raises(int i) { return VAlarmObj::pAlarmLogList[i].raiseCount; }
};

// One step of a case: bits set (+) and cleared (-), one turn, then what the list and counts show.
struct Step {
  // Bits are set first, then cleared, and a single turn follows, so all changes of a step are seen
  // together.
  std::vector<int> set, clear;  // LB offsets from kLb
  std::vector<int> listed;
  std::vector<uint32_t> raises;
  int changed;  // isAlarmInfoChange after the turn
};
struct AlarmCase {
  const char* name;
  std::vector<pb::AlarmDesc> alarms;
  std::vector<Step> steps;
};
// Found by GoogleTest when it prints the parameter, so a failure shows the case name and not the
// bytes of the struct.
void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.name; }

class AlarmSteps : public Alarms, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AlarmSteps, TheListFollowsTheBits) {
  const AlarmCase& c = GetParam();
  load(c.alarms);
  // A fatal failure inside load ends load alone. Without this return the test would go on with
  // alarms that were not loaded.
  if (HasFatalFailure()) return;
  ASSERT_EQ(VAlarmObj::alarm_amount, c.alarms.size());
  for (size_t s = 0; s < c.steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s));
    const Step& st = c.steps[s];
    for (int b : st.set) setLbBit(kLb + b, true);
    for (int b : st.clear) setLbBit(kLb + b, false);
    turn();
    EXPECT_EQ(listed(), st.listed);
    EXPECT_EQ(VAlarmObj::curAlarmItems, st.listed.size());
    // Compares as many alarms as the step gives counts for.
    for (size_t i = 0; i < st.raises.size(); ++i) EXPECT_EQ(raises(static_cast<int>(i)), st.raises[i]) << i;
    EXPECT_EQ(VAlarmObj::isAlarmInfoChange, st.changed);
  }
}

// In the first case alarm 0 rises, then alarm 1, which gives {1, 0}. A turn without a change
// leaves the list and sets the change flag to 0. Clearing bit 0 leaves {1}, and its second raise
// puts it at the head as {0, 1} with a count of 2. The third case shows that unlisted alarms set
// the flag as well, when raised and when cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmSteps,
    ::testing::Values(AlarmCase{"ActiveInactiveActiveCountsTwiceAndEndsAtTheHead",
                                {alarm(kLb), alarm(kLb + 1)},
                                {{{0}, {}, {0}, {1, 0}, 1},
                                 {{1}, {}, {1, 0}, {1, 1}, 1},
                                 {{}, {}, {1, 0}, {1, 1}, 0},
                                 {{}, {0}, {1}, {1, 1}, 1},
                                 {{0}, {}, {0, 1}, {2, 1}, 1}}},
                      AlarmCase{"TriggerZeroIsActiveOnTheFirstReadOfAClearBit",
                                {alarm(kLb, 0)},
                                {{{}, {}, {0}, {1}, 1}, {{0}, {}, {}, {1}, 1}, {{}, {0}, {0}, {2}, 1}}},
                      AlarmCase{"AnAlarmWithoutATextIsCountedOnceAndNeverListed",
                                {[] {
                                   // Three ways to have no text: kind 0, a rectangle that is none,
                                   // and kind 7. While the bits stay set the counts must stay at
                                   // 1; only a clear and a new set make alarm 0 count 2.
                                   pb::AlarmDesc d = alarm(kLb);
                                   d.textKind = 0;
                                   return d;
                                 }(),
                                 [] {
                                   pb::AlarmDesc d = alarm(kLb + 1);
                                   d.textRect = {10, 10, 5, 20};  // right of its left edge: no rectangle
                                   return d;
                                 }(),
                                 [] {
                                   pb::AlarmDesc d = alarm(kLb + 2);
                                   d.textKind = 7;
                                   return d;
                                 }()},
                                {{{0, 1, 2}, {}, {}, {1, 1, 1}, 1},
                                 {{}, {}, {}, {1, 1, 1}, 0},
                                 {{}, {}, {}, {1, 1, 1}, 0},
                                 {{}, {0, 1, 2}, {}, {1, 1, 1}, 1},
                                 {{0}, {}, {}, {2, 1, 1}, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alarms, AnUnreadBitChangesNothing) {
  // A PLC bit of a server that is never reached: its slot never holds a valid value, so even a
  // trigger of 0 (the value an unread slot holds) raises nothing.
  VRegAddr plc = panelBit(0);
  plc.regType = 1;
  plc.devicePort = 0;
  plc.station = 1;
  plc.serverId = 9;
  pb::AlarmDesc d = alarm(kLb, 0);
  d.bit = plc;
  load({d});
  if (HasFatalFailure()) return;
  // Several turns, since a raise could also come after the first one.
  for (int i = 0; i < 5; ++i) turn();
  EXPECT_EQ(VAlarmObj::pAlarmLogList[0].raiseCount, 0u);
  EXPECT_TRUE(listed().empty());
}

TEST_F(Alarms, BeepsStartOnRaiseAndOnlyTheirOwnAlarmStopsThem) {
  load({alarm(kLb, 1, 3), alarm(kLb + 1)});
  if (HasFatalFailure()) return;
  // A turn's pulses with the tick standing: the loop beep pulses once a turn while it runs.
  auto turnBeeps = [&] {
    const uint32_t before = beeps();
    turn();
    return beeps() - before;
  };
  EXPECT_EQ(turnBeeps(), 0u);
  setLbBit(kLb, true);
  setLbBit(kLb + 1, true);
  EXPECT_EQ(turnBeeps(), 2u) << "the raise starts it and the turn's loop beep pulses";
  EXPECT_EQ(turnBeeps(), 1u);
  setLbBit(kLb + 1, false);
  EXPECT_EQ(turnBeeps(), 1u) << "an alarm without a beep time leaves the beep alone";
  EXPECT_EQ(turnBeeps(), 1u);
  setLbBit(kLb, false);
  // Clearing the alarm's own bit stops the beep in the same turn, before the loop beep can pulse
  // again.
  EXPECT_EQ(turnBeeps(), 0u);
  // The beep time is units of 10 ticks: 3 of them end it after 30 ticks.
  setLbBit(kLb, true);
  EXPECT_EQ(turnBeeps(), 2u);
  // Moves the tick by hand and so needs no waiting: 3 units of 10 ticks are 30.
  timer_info = timer_info.load() + 30;
  EXPECT_EQ(turnBeeps(), 1u) << "the last pulse";
  EXPECT_EQ(turnBeeps(), 0u);
}

// Sound index 0 is a real sound, so both alarms must open the device. The second has no text and
// is not listed, which must not keep it from playing or beeping.
TEST_F(Alarms, ASoundPlaysOnceARaiseAndAnAlarmWithoutATextAlike) {
  pb::AlarmDesc listedOne = alarm(kLb);
  listedOne.sound = 0;
  pb::AlarmDesc unlisted = alarm(kLb + 1, 1, 3);
  unlisted.sound = 0;
  unlisted.textKind = 0;
  load({listedOne, unlisted});
  if (HasFatalFailure()) return;
  for (int which : {0, 1}) {
    SCOPED_TRACE(which);
    const size_t before = soundOpens();
    const uint32_t beepsBefore = beeps();
    setLbBit(kLb + which, true);
    turn();
    // Waits until the device is closed, so the sound has ended by itself. The five turns after it,
    // with the bit still set, would show a sound started again.
    ASSERT_TRUE(test_support::waitFor([&] { return soundCloses() == before + 1; }, std::chrono::seconds(20)));
    for (int i = 0; i < 5; ++i) turn();
    VAudio::Instance().stop();
    EXPECT_EQ(soundOpens(), before + 1);
    EXPECT_EQ(VAlarmObj::pAlarmLogList[which].raiseCount, 1u);
    if (which == 1) {
      // The raising turn gives 2, one for the start and one for the loop beep, and the five later
      // turns give 1 each: 2 + 5 = 7.
      EXPECT_EQ(beeps() - beepsBefore, 7u) << "armed once, then one pulse a turn";
    }
    setLbBit(kLb + which, false);
    turn();
  }
}

struct WakeCase {
  int32_t version;
  uint8_t option;
  bool wakes;
};

TEST_F(Alarms, TheWakeFollowsByte244AboveFormat23) {
  for (const WakeCase& c : {WakeCase{24, 1, true}, WakeCase{24, 0, false}, WakeCase{23, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.option));
    // Each round loads a project of its own, so the alarms and the buffer of the round before are
    // released first.
    VAlarmObj::freeAlarmList();
    VBackCmpBase::releaseBkCmpComBuf();
    // Sets the option byte in the project before it is loaded. At version 23 the same value of 1
    // must have no effect, although byteAt still returns it.
    load({alarm(kLb)}, {}, c.version, [&](pb::Project& p) { p.settingsBlock[244] = c.option; });
    if (HasFatalFailure()) return;
    ASSERT_EQ(glob_append_info.byteAt(244), c.option);
    // The light has to be off before the raise, or a wake could not be told from a light that was
    // on all along. It is switched on again at the end of the round.
    backLight(0);
    ASSERT_EQ(backLightState(), 0);
    setLbBit(kLb, true);
    turn();
    EXPECT_EQ(VAlarmObj::pAlarmLogList[0].raiseCount, 1u);
    EXPECT_EQ(backLightState(), c.wakes ? 1 : 0);
    setLbBit(kLb, false);
    turn();
    backLight(1);
  }
}

TEST_F(Alarms, AnIteratorOnTheListIsToldOfEachNewAlarm) {
  load({alarm(kLb), alarm(kLb + 1)});
  if (HasFatalFailure()) return;
  VGListIterator it(&VAlarmObj::curAlarmList);
  EXPECT_EQ(it.lastInserted(), nullptr);
  for (int i : {0, 1}) {
    setLbBit(kLb + i, true);
    // One turn for each bit, because the iterator keeps just the last insert; two raises in one
    // turn would hide the first.
    turn();
    ASSERT_NE(it.lastInserted(), nullptr);
    EXPECT_EQ(VAlarmObj::fromNode(it.lastInserted()), &VAlarmObj::pAlarmLogList[i]);
  }
}

TEST_F(Alarms, GroupsAndTheRaiseCountBeforeARow) {
  pb::AlarmDesc d = alarm(kLb);
  d.group = 7;
  d.colourWord = 0xF800;
  load({d, alarm(kLb + 1)});
  if (HasFatalFailure()) return;
  VAlarmObj& a = VAlarmObj::pAlarmLogList[0];
  // Both ends of the range belong to it: group 7 is in 7 to 7, but not in 1 to 6 or 8 to 9.
  EXPECT_EQ(a.belong2(7, 7), 1);
  EXPECT_EQ(a.belong2(1, 6), 0);
  EXPECT_EQ(a.belong2(8, 9), 0);
  EXPECT_EQ(VAlarmObj::pAlarmLogList[1].belong2(0, 0), 1) << "no group block field: group 0";
  // A raise is counted on the change to active, so each one needs a turn with the bit set and a
  // turn with it clear. Twelve raises give a count of two digits.
  for (int i = 0; i < 12; ++i) {
    setLbBit(kLb, true);
    turn();
    setLbBit(kLb, false);
    turn();
  }
  ASSERT_EQ(a.raiseCount, 12u);

  constexpr int W = 120, H = 20;
  const int digit = a.text->getTextFont().charSize('0', CharEncWestern).width;
  ASSERT_GT(digit, 0);
  // Draws into a memory of its own, filled with 0xFF so that an untouched pixel reads 0xFFFF.
  // drawObj is shared by the process, so its target is put back before m is returned. The row goes
  // in by pointer because dispFormatInfo may move its left edge.
  auto draw = [&](bool numbered, VRect* row) {
    VMemory m(W, H, 16);
    std::memset(m.data, 0xFF, static_cast<size_t>(m.rowBytes) * H);
    if (numbered)
      lw().setLBDat(sysreg::kLbAlarmNumbered, 1);
    else
      lw().clrLBDat(sysreg::kLbAlarmNumbered, 1);
    VMemory* keep = drawObj.curMem;
    drawObj.curMem = &m;
    a.dispFormatInfo(*row);
    drawObj.curMem = keep;
    return m;
  };
  VRect plain(4, 2, 100, 16);
  // With the option off nothing is drawn and the row keeps its place, so the row's text would
  // start at the left edge.
  const VMemory untouched = draw(false, &plain);
  EXPECT_EQ(plain, VRect(4, 2, 100, 16));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(untouched.getMemPixel(x, y), 0xFFFFu);

  VRect row(4, 2, 100, 16);
  const VMemory got = draw(true, &row);
  // The count takes the width of its digits plus one more as a gap: for 12 that is 3 digit widths.
  // The right edge stays, so the row gets narrower and is not shifted.
  EXPECT_EQ(row.left, 4 + 3 * digit);
  EXPECT_EQ(row.right, VRect(4, 2, 100, 16).right);
  // The reference: "12" as one line from the row's corner in the text's font.
  VMemory want(W, H, 16);
  std::memset(want.data, 0xFF, static_cast<size_t>(want.rowBytes) * H);
  VMemory* keep = drawObj.curMem;
  drawObj.curMem = &want;
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>("12"), a.text->getTextFont(),
                    VRect(4, 2, 100, 16), 2, 0);
  drawObj.curMem = keep;
  int ink = 0, differ = 0;
  test_support::Picture pic;
  pic.width = W;
  pic.height = H;
  pic.rgb.resize(static_cast<size_t>(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t g = got.getMemPixel(x, y);
      differ += g != want.getMemPixel(x, y);
      if (g != 0xFFFF) {
        ++ink;
        EXPECT_LT(x, 4 + 2 * digit) << "ink only where the two digits stand";
      }
      const auto rgb = test_support::rgbOf565(static_cast<uint16_t>(g));
      std::memcpy(pic.rgb.data() + (static_cast<size_t>(y) * W + x) * 3, rgb.data(), 3);
    }
  // Two blank pictures would also differ in 0 pixels, so some ink is required before the
  // comparison means anything.
  EXPECT_GT(ink, 10);
  EXPECT_EQ(differ, 0);
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/alarm_raise_count.png", pic));
}

}  // namespace
}  // namespace bkobj_test
