// PLC-control actions read from a builder project, on the panel's own words, in main-loop turns:
// base-screen switches and their reports, prints with the print request word, the backlight,
// macro requests, sounds, the screen capture, and the word-block commands.
#include <cstring>
#include <filesystem>
#include <functional>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/regcomm/VMacro.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VPrintItem.h"
#include "tests/gui_bkobjects/bkobj_board.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/windows.h"

namespace bkobj_test {
namespace {

// In the PlcSwitch cases the word after this one, 2521, takes the switch's report, so kReport is
// kept clear of both.
constexpr int kWord = 2520;    // the watched word
constexpr int kReport = 2530;  // code 2's word
constexpr int kWindows = 8;    // windows 1-7 have records, window 0 none

// Runs PLC-control actions against real global state: the macro queue, the main print queue, the
// backlight, the base window and the panel words. A test calls loadActions once, then step for
// each value of the watched word, and reads the effects from macros_, drainPrints or the panel
// words. As the state outlives a test, SetUp empties the queues and TearDown puts back what was
// changed.
class PlcCtrl : public BkObjBoard {
 public:
  using BkObjBoard::turn;

  void SetUp() override {
    BkObjBoard::SetUp();
    if (HasFatalFailure()) return;
    // The exchange writes 1 and hands back the old slot value in one operation, so TearDown can
    // restore exactly what was there.
    keptMacro_ = threadGroup[kSlotCtlMacro].exchange(1);
    keptMacroLen_ = macro_tab_len;
    macro_tab_len = 100;
    // Both queues are global, so requests left by an earlier test would be counted as this test's
    // own.
    drainMacros();
    drainPrints();
  }
  // The queues are emptied before the old table length returns, and the window goes before the
  // board is taken down. This also runs after tests that did not call loadActions.
  void TearDown() override {
    drainMacros();
    drainPrints();
    macro_tab_len = keptMacroLen_;
    threadGroup[kSlotCtlMacro] = keptMacro_;
    // One switch case sets this bit. Left set, it would silence the reports expected by the cases
    // after it.
    lw().clrLBDat(sysreg::kLbNoWinReport, 1);
    // The light cases can end with the light off, while others expect to find it on.
    backLight(1);
    VBaseMWin& b = VBaseMWin::Instance();
    b.close();
    b.destroy();
    // loadActions links this node into the current window list. The window object is a singleton
    // that lives on, so its node has to leave the list before the board goes.
    b.sibling.unlink();
    BkObjBoard::TearDown();
  }
  // The actions on a project of windows 1-7 (800 x 480, each its own colour), the base screen 1.
  void loadActions(const std::vector<std::vector<uint8_t>>& actions,
                   const std::function<void(pb::Project&)>& tune = {}) {
    load({}, actions, 26, [&](pb::Project& p) {
      // The empty first entry stands for window 0, which makes the index in the vector equal to
      // the window number: the entry pushed for i = 5 is window 5, with colour 0x5000.
      std::vector<std::optional<pb::WinRecordDesc>> w{std::nullopt};
      for (int i = 1; i < kWindows; ++i)
        w.push_back(pb::plainWindow(screen_test::kScreenW, screen_test::kScreenH, 0x1000u * i));
      pb::setWindows(p, w);
      if (tune) tune(p);
    });
    // A fatal assertion inside load returns only from load itself, so the failure has to be looked
    // for here. The tests repeat the same check after loadActions.
    if (HasFatalFailure()) return;
    setWinProcMsgRows();
    VBaseMWin& b = VBaseMWin::Instance();
    // The base window is a singleton and may still be open, so it is closed before window 1 is
    // opened as the known starting point.
    b.close();
    ASSERT_EQ(b.open(1), 1);
    KvHmiObj.curWinList->addBack(&b.sibling);
    // The project has no macro table: the queue takes requests of the first 1024.
    macro_tab_len = 1024;
    // One turn runs with the word as loaded, before a test puts its first value.
    turn();
  }
  // Panel words are 16 bits wide, so the value is narrowed first: -1 is stored as 0xFFFF and reads
  // back as -1.
  void put(int lwNo, int v) {
    const int16_t x = static_cast<int16_t>(v);
    ASSERT_EQ(lw().writeLwDat(lwNo, &x), 1);
  }
  static int baseWin() { return VBaseMWin::Instance().winNo(); }
  // Takes requests until the queue answers 0 and returns them in the order they were taken. The
  // queue is empty afterwards, so a second call sees only newer requests.
  static std::vector<int32_t> drainMacros() {
    std::vector<int32_t> out;
    int32_t v = 0;
    while (macroList.take(&v) != 0) out.push_back(v);
    return out;
  }
  // Each job is copied out as a VPrintJob before freePrintDat releases what the item holds. The
  // copies serve for checking plain fields such as scale, feedFlags and rect, and not for reaching
  // the print data.
  static std::vector<VPrintJob> drainPrints() {
    std::vector<VPrintJob> out;
    VPrintItem job;
    while (VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &job) != 0) {
      out.push_back(job);
      job.freePrintDat();
    }
    return out;
  }
  // The word set, then turns: the action's own and the base screen's switch posted in the first.
  // The macro requests queued are taken after each step, as the macro thread would take them.
  void step(int v, int turns = 2) {
    put(kWord, v);
    for (int i = 0; i < turns; ++i) turn();
    // Draining waits until all turns are done, so a request repeated in the second turn meets the
    // first one still queued. Draining inside the loop would change what the MacroWhileSet case
    // sees.
    for (int32_t m : drainMacros()) macros_.push_back(m);
  }
  // Requests gathered by all steps of the test so far. It is not cleared between steps, so an
  // expected list covers the whole run. Requests taken by calling drainMacros directly are not
  // added.
  std::vector<int32_t> macros_;

  uintptr_t keptMacro_ = 0;
  int keptMacroLen_ = 0;
};

// ---- base-screen switches ----

struct SwitchCase {
  const char* name;
  int32_t code;
  bool noReport;  // LB 9052
  // The three lists run in parallel: entry i of windows and reports is what must hold after
  // values[i], so they need the same length.
  std::vector<int> values;
  std::vector<int> windows;  // the base screen after each value
  std::vector<int> reports;  // the word after the watched one after each value
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PlcSwitch : public PlcCtrl, public ::testing::WithParamInterface<SwitchCase> {};

// Two actions work together here: one switches the base screen from kWord and reports into the
// word after it, the other writes the base screen's number into kReport. The second gives an
// independent witness, even when the first one's report is suppressed.
TEST_P(PlcSwitch, TheBaseScreenFollowsTheWord) {
  const SwitchCase& c = GetParam();
  loadActions(
      {pb::plcCtrlRecord(panelWord(kWord), c.code), pb::plcCtrlRecord(panelWord(kReport), kPlcReportBase)});
  if (HasFatalFailure()) return;
  if (c.noReport) lw().setLBDat(sysreg::kLbNoWinReport, 1);
  // No window has the number -1, so a word still holding it shows that no report was written.
  put(kWord + 1, -1);
  for (size_t i = 0; i < c.values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(c.values[i]));
    step(c.values[i]);
    EXPECT_EQ(baseWin(), c.windows[i]);
    // When a switch is refused this word must equal the window still shown. After 5 and then 40 it
    // reads 5, so neither the wanted number nor a zero may appear.
    EXPECT_EQ(lw().readLwDat(kWord + 1), c.reports[i]);
    // Code 2 reports the base screen opened, in the pass after the opening.
    EXPECT_EQ(lw().readLwDat(kReport), c.windows[i]);
  }
}

// The third case sets LB 9052: the screen still goes to 5 and 7, the word after the watched one
// keeps its -1 marker, and kReport follows all the same. In the last case 40 lies beyond windows
// 1-7, so the screen stays at 5 through both tries, and the following 6 shows that a refused
// number does not block later switches.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlcSwitch,
    ::testing::Values(
        SwitchCase{"NonZeroCodeIgnoresZero", kPlcSwitchBaseNonZero, false, {5, 0, 7}, {5, 5, 7}, {5, 5, 7}},
        SwitchCase{"CodeZeroTriesWindowZeroAndReportsNothingOfIt",
                   kPlcSwitchBase,
                   false,
                   {5, 0, 3},
                   {5, 5, 3},
                   {5, 5, 3}},
        SwitchCase{"Lb9052KeepsTheSwitchFromThePlc", kPlcSwitchBaseNonZero, true, {5, 7}, {5, 7}, {-1, -1}},
        SwitchCase{"AWindowWithoutRecordIsNeitherReportedNorRetried",
                   kPlcSwitchBase,
                   false,
                   {5, 40, 40, 6},
                   {5, 5, 5, 6},
                   {5, 5, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- codes acting on the value ----

struct CodeCase {
  const char* name;
  int32_t code;
  // Its meaning depends on the code: a macro number, the print parameter, or 0 for the light
  // codes.
  int32_t param;
  std::vector<int> values;
  std::function<void(PlcCtrl&)> check;  // after the last value's turns
  // Runs after the project is loaded and before the first value. The LightOn cases darken the
  // panel here, as the light would otherwise be on already and prove nothing.
  std::function<void(PlcCtrl&)> before = {};
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class PlcCodes : public PlcCtrl, public ::testing::WithParamInterface<CodeCase> {
 public:
  using PlcCtrl::drainMacros;
  using PlcCtrl::drainPrints;
  int word() const { return lw().readLwDat(kWord); }
};

// 0x0203 is 515: above the table length of 100 from SetUp but below the 1024 that loadActions
// sets, so these requests depend on loadActions having run.
const int32_t kMacro = 0x0203;
const int32_t kMacroRequest = static_cast<int32_t>(VMacroCodeNum::request(kMacro));

// Each case loads one action on kWord, steps through its values with two turns each, and hands the
// fixture to its check. The values matter through bit 0: 1, 3 and 5 have it set, 0 and 2 have it
// clear.
TEST_P(PlcCodes, ActOnTheirConditions) {
  const CodeCase& c = GetParam();
  // All cases get printer model 1 in the project, though only the print cases expect jobs. The
  // factor 4 turns the setting's word index into a byte offset.
  loadActions({pb::plcCtrlRecord(panelWord(kWord), c.code, c.param)},
              [](pb::Project& p) { p.setSetting32(kPrinterModelWord * 4, 1); });
  if (HasFatalFailure()) return;
  if (c.before) c.before(*this);
  for (int v : c.values) step(v);
  c.check(*this);
}

// Builds a check that compares all requests of the run, in order. The list is captured by value
// because the parameter is gone by the time the check runs.
std::function<void(PlcCtrl&)> macros(std::vector<int32_t> want) {
  return [want](PlcCtrl& b) { EXPECT_EQ(b.macros_, want); };
}
// Builds a check of the backlight and of the watched word. The cast down to PlcCodes holds because
// the checks are only called from the PlcCodes test, with its own object.
std::function<void(PlcCtrl&)> light(int on, int word) {
  return [on, word](PlcCtrl& b) {
    EXPECT_EQ(backLightState(), on);
    EXPECT_EQ(static_cast<PlcCodes&>(b).word(), word);
  };
}

// The macro cases differ in which move of bit 0 counts. With 1 then 2, both changes ask for the
// macro under the change code, but only the 2 clears the bit, so the clear code asks once. With 1,
// 0, 3 the bit comes on twice, giving two requests. The codes that write back are checked through
// the final word as well as through their effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlcCodes,
    ::testing::Values(
        CodeCase{"MacroOnChange", kPlcMacroOnChange, kMacro, {1, 2}, macros({kMacroRequest, kMacroRequest})},
        CodeCase{"MacroOnSet", kPlcMacroOnSet, kMacro, {1, 0, 3}, macros({kMacroRequest, kMacroRequest})},
        CodeCase{"MacroOnClear", kPlcMacroOnClear, kMacro, {1, 2}, macros({kMacroRequest})},
        CodeCase{"MacroWhileSetEveryPassTheQueueDropsRepeats",
                 kPlcMacroWhileSet,
                 kMacro,
                 {1},
                 [](PlcCtrl& b) {
                   // Asked for in both turns of the step, while the first still waited: queued once.
                   EXPECT_EQ(b.macros_, std::vector<int32_t>{kMacroRequest});
                   // The word still holds 1 and the queue was emptied by the step, so one more
                   // turn asks again. This shows that it was the waiting request that kept the
                   // second one out earlier, not a missing change of the word.
                   b.turn();
                   EXPECT_EQ(static_cast<PlcCodes&>(b).drainMacros(), std::vector<int32_t>{kMacroRequest});
                   b.step(2);
                   // The list still has the single entry from the first step: the repeat above was
                   // drained outside macros_, and 2 has bit 0 clear, so it adds nothing.
                   EXPECT_EQ(b.macros_, std::vector<int32_t>{kMacroRequest}) << "bit clear: none";
                 }},
        CodeCase{"MacroOnSetWritesTheBitInverted",
                 kPlcMacroOnSetAck,
                 kMacro,
                 {5},
                 [](PlcCtrl& b) {
                   // 5 runs the macro and becomes 4, which runs nothing (bit clear).
                   EXPECT_EQ(b.macros_, std::vector<int32_t>{kMacroRequest});
                   EXPECT_EQ(static_cast<PlcCodes&>(b).word(), 4);
                 }},
        CodeCase{"MacroOnClearWritesTheBitInverted",
                 kPlcMacroOnClearAck,
                 kMacro,
                 {2},
                 [](PlcCtrl& b) {
                   EXPECT_EQ(b.macros_, std::vector<int32_t>{kMacroRequest});
                   // Bit 0 of 2 is clear and is written back as set, giving 3. The other bits are
                   // kept, and the set bit no longer meets the clear condition.
                   EXPECT_EQ(static_cast<PlcCodes&>(b).word(), 3);
                 }},
        CodeCase{"LightOff", kPlcLightOff, 0, {1}, light(0, 1)},
        CodeCase{"LightOffWritesZero", kPlcLightOffAck, 0, {1}, light(0, 0)},
        CodeCase{"LightOn", kPlcLightOn, 0, {1}, light(1, 1), [](PlcCtrl&) { backLight(0); }},
        CodeCase{"LightOnWritesZero", kPlcLightOnAck, 0, {1}, light(1, 0), [](PlcCtrl&) { backLight(0); }},
        CodeCase{"LightCodesNeedTheBit", kPlcLightOff, 0, {2}, light(1, 2)},
        CodeCase{
            "PrintWindowWithTheRequestWordWritesZero",
            kPlcPrintWin,
            static_cast<int32_t>(0x0A058001u),  // bits 25 and 27 (feed before and after), scale 5, bit 15
            {1},
            [](PlcCtrl& b) {
              // The jobs are drained once into a local, since draining empties the queue and a
              // second call would find none.
              const auto jobs = static_cast<PlcCodes&>(b).drainPrints();
              ASSERT_EQ(jobs.size(), 1u);
              // The parameter's top byte is 0x0A. Dropping bit 24 below the feed bits leaves 0x0A
              // >> 1 = 5, so bit 25 becomes bit 0 and bit 27 becomes bit 2.
              EXPECT_EQ(jobs[0].feedFlags, 5);
              EXPECT_EQ(jobs[0].scale, 5);
              // Bit 24 of the parameter is clear, which gives kind 1; a set bit 24 would give 0.
              EXPECT_EQ(jobs[0].dataKind, 1);
              EXPECT_EQ(jobs[0].rect, VRect(0, 0, screen_test::kScreenW, screen_test::kScreenH));
              EXPECT_EQ(static_cast<PlcCodes&>(b).word(), 0);
            }},
        CodeCase{"PrintScreenSkippedWhileTheQueueHoldsAJob",
                 kPlcPrintScreen,
                 -1,
                 {1, 0, 3},
                 [](PlcCtrl& b) {
                   // The first print stays queued: the second set bit finds it there.
                   EXPECT_EQ(static_cast<PlcCodes&>(b).drainPrints().size(), 1u);
                   // The 0 makes the next 1 a fresh set bit whatever the word was left at. With
                   // the queue now drained that print is accepted, so the earlier one was held
                   // back by the waiting job and not lost for good.
                   b.step(0);
                   b.step(1);
                   EXPECT_EQ(static_cast<PlcCodes&>(b).drainPrints().size(), 1u);
                 }},
        CodeCase{"AnUnknownCodeDoesNothing",
                 23,
                 kMacro,
                 {1, 5},
                 [](PlcCtrl& b) {
                   // Code 23 is given a valid macro number and a set bit, so only the code itself
                   // can be the reason that nothing happens. Each kind of effect is checked for
                   // absence, and the word keeps the last value put.
                   EXPECT_TRUE(b.macros_.empty());
                   EXPECT_TRUE(static_cast<PlcCodes&>(b).drainPrints().empty());
                   EXPECT_EQ(static_cast<PlcCodes&>(b).word(), 5);
                   EXPECT_EQ(backLightState(), 1);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sounds ----

struct SoundCase {
  const char* name;
  int32_t code;
  int32_t sound;  // 0 the project's sound, 5 none of its map
  int value;
  // Kept apart from word because a sound that cannot play may still be acknowledged in the
  // register.
  bool plays;
  int word;  // the register after the action
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class PlcSound : public PlcCtrl, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(PlcSound, ReachTheSoundDeviceOnTheirCondition) {
  const SoundCase& c = GetParam();
  loadActions({pb::plcCtrlRecord(panelWord(kWord), c.code, c.sound)});
  if (HasFatalFailure()) return;
  // The counters run on across tests, so only their growth from here is compared.
  const size_t opens = soundOpens(), closes = soundCloses();
  step(c.value);
  if (c.plays) {
    // The close comes after the sound has been played, away from the main loop's turns, so it is
    // waited for. A sound that was not started would run into the limit and fail here.
    ASSERT_TRUE(test_support::waitFor([&] { return soundCloses() == closes + 1; }, std::chrono::seconds(20)));
  }
  // The player is stopped before the opens are counted, so the comparison is made with playback at
  // rest, also in the silent cases that skipped the wait.
  VAudio::Instance().stop();
  EXPECT_EQ(soundOpens(), opens + (c.plays ? 1 : 0));
  EXPECT_EQ(lw().readLwDat(kWord), c.word);
}

// Written back inverted, 3 becomes 2 for the set code and 2 becomes 3 for the clear code. In the
// last case sound 5 opens no device, yet 3 still becomes 2, so the acknowledgement does not hang
// on playing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlcSound,
    ::testing::Values(SoundCase{"OnSet", kPlcSoundOnSet, 0, 1, true, 1},
                      SoundCase{"OnSetNotWithTheBitClear", kPlcSoundOnSet, 0, 2, false, 2},
                      SoundCase{"OnClear", kPlcSoundOnClear, 0, 2, true, 2},
                      SoundCase{"OnChange", kPlcSoundOnChange, 0, 2, true, 2},
                      SoundCase{"OnSetWritesTheBitInverted", kPlcSoundOnSetAck, 0, 3, true, 2},
                      SoundCase{"OnClearWritesTheBitInverted", kPlcSoundOnClearAck, 0, 2, true, 3},
                      SoundCase{"ASoundOutsideTheMapPlaysNothingButIsAcknowledged", kPlcSoundOnSetAck, 5, 3,
                                false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the print request word ----

struct PrintWordCase {
  const char* name;
  int32_t param;
  uint32_t lw9054;  // LW 9054-9055
  // The expected result, from the top byte down: kind, scale, feed flags, and the low byte of the
  // source unchanged.
  uint32_t word;
};

// Needs no project: the action is built by hand and only computes its word from its parameter and
// the two registers.
TEST_F(PlcCtrl, ThePrintRequestWordFromTheParameterOrLw9054) {
  // The parameter is used when its bit 15 is set, except for -1, which has that bit too but stands
  // for the registers. For example 0x0E0A0004 in the registers gives kind 1 (bit 24 clear), scale
  // 0x0A, flags 0x0E >> 1 = 7 and low byte 4, so 0x010A0704. Scale is held within 1 to 50: 0
  // becomes 1, and 0x3C (60) becomes 0x32.
  const PrintWordCase cases[] = {
      {"ParameterWithBit15", static_cast<int32_t>(0x0A058001u), 0x00070003u, 0x01050501u},
      {"MinusOneTakesTheRegisters", -1, 0x0E0A0004u, 0x010A0704u},
      {"ParameterWithoutBit15TakesTheRegisters", 0x00000005, 0x01140006u, 0x00140006u},
      {"ScaleZeroIsOne", -1, 0x00000000u, 0x01010000u},
      {"ScaleSixtyIsFifty", static_cast<int32_t>(0x003C8000u), 0u, 0x01320000u},
      {"Bit24GivesKindZero", static_cast<int32_t>(0x01108002u), 0u, 0x00100002u},
  };
  VLwObj& lw = VLwObj::Instance();
  for (const PrintWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The low half goes to LW 9054 and the high half to 9055, so 0x0E0A0004 is stored as 0x0004
    // and 0x0E0A.
    const int16_t halves[2] = {static_cast<int16_t>(c.lw9054 & 0xFFFF), static_cast<int16_t>(c.lw9054 >> 16)};
    lw.writeLwDat(sysreg::kLwPrintParam, &halves[0]);
    lw.writeLwDat(sysreg::kLwPrintParam + 1, &halves[1]);
    VPlcCtrlObj a;
    a.param = c.param;
    EXPECT_EQ(a.GetFormPrtParam(), c.word);
  }
}

// ---- the screen capture ----

TEST_F(PlcCtrl, CaptureWritesABitmapOnTheCaptureMedium) {
  loadActions({pb::plcCtrlRecord(panelWord(kWord), kPlcCapture)});
  if (HasFatalFailure()) return;
  // Medium 2 belongs with the usb1 folder below; changing one without the other would leave the
  // count at 0.
  glob_append_info.setU32(glob_field::kScrCapMedium, 2);
  const std::string dir = board_.path("disk/usb1/scr");
  // The folder is made beforehand because captures() lists it even when no capture has run, and
  // listing a missing folder throws.
  std::filesystem::create_directories(dir);
  // The capture's source is prepared by hand: a frame of the full screen and a 16-bit image of the
  // same size.
  KvDispDev.frame = VRect(0, 0, screen_test::kScreenW, screen_test::kScreenH);
  KvDispDev.image.init(screen_test::kScreenW, screen_test::kScreenH, 16, 0);
  auto saved = [] {
    // Saving runs beside the main loop. It counts as finished once the copying message is gone and
    // the save slot is free again, so both are asked.
    return VSysMsg::isErrorInfo(VSysMsg::kMsgCopyingFile) == 0 && isSlotBusy(kSlotSaveFile) == 0;
  };
  auto captures = [&] {
    size_t n = 0;
    // A BMP file starts with a 14-byte and a 40-byte header, 54 bytes together, so a file with
    // headers but no pixels is not counted.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += e.path().extension() == ".bmp" && std::filesystem::file_size(e.path()) > 54;
    return n;
  };
  step(2);
  EXPECT_TRUE(test_support::waitFor(saved, std::chrono::seconds(10)));
  EXPECT_EQ(captures(), 0u) << "bit clear: no capture";
  // 2 to 3 changes only bit 0, which is the bit that asks for the capture.
  step(3);
  EXPECT_TRUE(test_support::waitFor(saved, std::chrono::seconds(10)));
  EXPECT_EQ(captures(), 1u);
  // The image belongs to the global display object, so the memory taken by init above is given
  // back by hand.
  KvDispDev.image.freeMem();
}

}  // namespace
}  // namespace bkobj_test
