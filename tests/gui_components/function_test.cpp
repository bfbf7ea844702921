// The function key: its codes with their results and side effects (posted messages, LB 9046, the
// browser's registers, the move record, the print queue), the enable bit, the confirmation of
// Enter, the title bar's look and the calibration at release.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/media/VAudio.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VPrintItem.h"
#include "platform/board.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/sounds.h"
#include "tools/projectbuilder/upload_password.h"

namespace {

using namespace bitmode_test;

// Window numbers follow from position: the key's window is opened as 1, and the entries of
// moreWindows become 2, 3 and 4. Changing the order in SetUp means changing these too.
constexpr int kKeyWin = 1, kGradedWin = 2, kPopWin = 3, kBrowserWin = 4;
constexpr int kEnableLb = 60;

// Describes a function key and returns the writer that lays out its records. With logged set, the
// key also gets a log text and its flag, so a test can tell from the operation log whether the
// press was carried through. The default enable address leaves the key enabled.
BitEnv::Writer key(int32_t code, int32_t param, bool logged = false, const VRegAddr& enable = VRegAddr{}) {
  pb::FunctionKeyDesc d;
  d.face = colourFace(10, 10, enable);
  d.code = code;
  d.param = param;
  if (logged) {
    d.control.extended.emplace();
    d.control.extended->flags = 0x2000;
    d.control.logText = u"Key";
  }
  // The description is captured by value because the writer runs later, inside openWindow, when
  // this function's local is gone.
  return [d](uint32_t at, uint32_t* end) { return pb::functionKeyRecords(at, d, 26, end); };
}

pb::WinRecordDesc smallWindow(uint8_t grade = 0) {
  pb::WinRecordDesc w;
  w.left = 30;
  w.top = 30;
  w.right = 129;
  w.bottom = 89;
  w.grade = grade;
  return w;
}

// Empties the ring and returns its messages in the order taken. The ring's size is part of its
// type and the two message lists differ in size, hence the two overloads. SetUp and TearDown call
// it just to throw leftovers away.
std::vector<VProcMsg> drain(RingList<VProcMsg, 16>& r) {
  std::vector<VProcMsg> out;
  VProcMsg m;
  while (r.take(&m) != 0) out.push_back(m);
  return out;
}
std::vector<VProcMsg> drain(RingList<VProcMsg, 32>& r) {
  std::vector<VProcMsg> out;
  VProcMsg m;
  while (r.take(&m) != 0) out.push_back(m);
  return out;
}

// A test opens a window holding one key with openKey, calls dealButtonDown and dealButtonUp on
// that key directly, and then reads the global message lists, registers and windows. Nearly all of
// that state is global, so SetUp and TearDown put it back, and tests that loop call both between
// passes.
class FunctionKeyTest : public BitEnv {
 protected:
  static constexpr uint32_t kGrade3Password = 3333;
  // The browser window (settings word 53), four grades with grade 3's password, and the upload
  // password (the default one without `upload`).
  static void tune(pb::Project& p, std::optional<std::string> upload) {
    // The offsets are in bytes, so word 53 lies at 212, and 256 and 260 are words 64 and 65.
    p.setSetting32(53 * 4, kBrowserWin);
    p.setSetting32(256, 4);
    p.setSetting32(260, kGrade3Password);
    if (upload)
      pb::setUploadPassword(p, *upload);
    else
      pb::setUploadPassword(p);
  }
  void SetUp() override {
    BitEnv::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    // Window 2 needs grade 3, window 3 is a pop-up, window 4 the file browser (settings word 53).
    moreWindows = {smallWindow(3), smallWindow(), smallWindow()};
    // The function is only stored here and runs when openWindow builds the project. A test can
    // therefore replace it, or change moreWindows, as long as it does so before openKey.
    tuneProject = [](pb::Project& p) { tune(p, std::nullopt); };
    taskbar_info = VTaskbarInfo{};
    globSafeGrade = 0;
    maxSafeGrade = 3;
    // Messages left by an earlier test would otherwise be counted as posted by the key under test.
    drain(procMsgList);
    drain(lastMsgList);
  }
  void TearDown() override {
    // The remembered browser window is dropped before the sub-windows are closed, so that no
    // pointer to a closed window stays behind.
    VManageWindow::FileBrwsMWin(nullptr, 1);
    win_.closeSubWin();
    VBaseMWin::Instance().header.clear();
    VCmpBase::openConfirm = nullptr;
    // The hold records point at components and windows, so they are emptied before the base
    // TearDown takes the windows away.
    oldInputMsg.clear();
    oldMovCtrMsg.clear();
    // The loop below has an empty body since its condition takes the jobs. A job left in the queue
    // would make the next print key refuse.
    VPrintItem job;
    while (VPrintItem::takePrintRequest(VPrintItem::kMainQueue, &job) != 0) {
    }
    drain(procMsgList);
    drain(lastMsgList);
    globSafeGrade = 0;
    BitEnv::TearDown();
  }
  // The key window, taken as the base screen.
  VCmpFunction* openKey(const BitEnv::Writer& w) {
    openWindow({{0x305, w}}, 26, moreWindows);
    if (HasFatalFailure()) return nullptr;
    // The key really sits in win_; only the number is given to the base window. That is enough for
    // a switch to window 1 to count as a switch to the current screen.
    VBaseMWin::Instance().header.winNo = kKeyWin;
    return cmp<VCmpFunction>(0);
  }
  // Windows 2 on.
  std::vector<std::optional<pb::WinRecordDesc>> moreWindows;
  // Goes through buttonDowningCmp, which asks for a confirmation where one is due. The tests that
  // call dealButtonDown run the key's function straight away.
  int pressKey(VCmpFunction* k) {
    int beep = 0;
    k->buttonDowningCmp(beep);
    return beep;
  }
};

TEST_F(FunctionKeyTest, CodesGiveTheirResultsAndSideEffects) {
  // One press and what it must leave behind. In these cases 1 means the key acted, 2 that it
  // refused, 0 that the code does nothing; 1297 answers 8.
  struct Case {
    int32_t code, param;
    int grade;  // the operator's
    int result;
    int lb9046;
    int postedKind;  // 0: nothing posted, -1: not looked at
    void* target;
    const char* what;
  };
  // Result 2 alone does not tell why a key refused. Switching to window 99 or to the current
  // screen leaves LB 9046 at 0, while a grade that is too low sets it: 513 to window 2 gives 2 and
  // LB 1 at grade 0, but 1 and a posted switch at grade 3.
  const Case cases[] = {
      {513, kKeyWin, 0, 2, 0, 0, nullptr, "513 to the current screen"},
      {513, 99, 0, 2, 0, 0, nullptr, "513 to a window without record"},
      {513, kGradedWin, 0, 2, 1, 0, nullptr, "513 to a graded screen at grade 0"},
      {513, kGradedWin, 3, 1, 0, kPmSwitchWin, &VBaseMWin::Instance(), "513 at grade 3"},
      {515, kGradedWin, 0, 2, 1, 0, nullptr, "515 to a graded window"},
      {515, kPopWin, 0, 1, 0, kPmSwitchWin, &VComMWin::Instance(), "515 to a window that may be added"},
      {516, kGradedWin, 0, 2, 1, 0, nullptr, "516 to a graded window"},
      {516, kPopWin, 0, 1, 0, kPmSwitchWin, &VFastMWin::Instance(), "516"},
      {516, kKeyWin, 0, 2, 0, 0, nullptr, "516 to a window of the current list"},
      {517, kGradedWin, 0, 2, 1, 0, nullptr, "517 to a graded window"},
      {1329, 0, 0, 1, 0, -1, nullptr, "1329 opens the browser"},
      {518, 0, 0, 2, 0, 0, nullptr, "518 off a pop-up"},
      {519, 0, 0, 2, 0, 0, nullptr, "519 in a window without title bar"},
      {520, 0, 0, 2, 0, 0, nullptr, "520 in a window without title bar"},
      {1025, 3, 0, 1, 0, 0, nullptr, "drawing-pad mode"},
      {1028, 0, 0, 1, 0, 0, nullptr, "1028 clears the drawing pad"},
      {1344, 0, 0, 2, 0, 0, nullptr, "1344 without the event records' clear"},
      {1297, 5, 0, 8, 0, 0, nullptr, "1297 at the press"},
      {1281, 99, 0, 1, 0, 0, nullptr, "1281 with a macro the project lacks"},
      {1539, 0, 0, 0, 0, 0, nullptr, "1539 does nothing"},
      {1540, 0, 0, 1, 0, 0, nullptr, "1540"},
      {257, 0, 0, 2, 0, 0, nullptr, "257 without an entry"},
      {261, 'a', 0, 2, 0, 0, nullptr, "261 without an entry"},
      {1537, 0, 0, 2, 0, 0, nullptr, "1537 without a task bar"},
      {1538, 0, 0, 2, 0, 0, nullptr, "1538 without a task bar"},
      {4242, 0, 0, 2, 0, 0, nullptr, "an unknown code"},
  };
  // The events' clear, when the program has it, is tried on its own below.
  int (*const clearEvents)() = VCmpFunction::clearEvents;
  VCmpFunction::clearEvents = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VCmpFunction* k = openKey(key(c.code, c.param));
    ASSERT_NE(k, nullptr);
    globSafeGrade = c.grade;
    // Cleared right before the press, so that a 1 found afterwards can only come from this press.
    lw().clrLBDat(sysreg::kLbGradeRefused, 1);
    EXPECT_EQ(k->dealButtonDown(), c.result);
    EXPECT_EQ(lb(sysreg::kLbGradeRefused), c.lb9046);
    // 513 posts to lastMsgList and 515 to procMsgList. The table does not tell the two apart, so
    // both are gathered and exactly one message is expected in all.
    std::vector<VProcMsg> posted = drain(procMsgList);
    for (const VProcMsg& m : drain(lastMsgList)) posted.push_back(m);
    if (c.postedKind == 0) {
      EXPECT_TRUE(posted.empty());
    } else if (c.postedKind > 0) {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].kind, c.postedKind);
      EXPECT_EQ(posted[0].target, c.target);
      // The message carries the window number, which for these codes is the key's parameter.
      EXPECT_EQ(posted[0].arg1, c.param);
    }
    k->dealButtonUp();
    // Each case gets a new project, window and global state. The loop ends with SetUp, which
    // leaves the fixture ready for the TearDown that gtest itself calls at the end.
    TearDown();
    SetUp();
  }
  VCmpFunction::clearEvents = clearEvents;
}

TEST_F(FunctionKeyTest, Code1344CallsTheClearOfTheEventRecords) {
  // Static, because a lambda that becomes a plain function pointer cannot capture a local.
  static int clears = 0;
  int (*const keep)() = VCmpFunction::clearEvents;
  VCmpFunction::clearEvents = [] { return ++clears; };
  VCmpFunction* k = openKey(key(1344, 0));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(clears, 1);
  k->dealButtonUp();
  VCmpFunction::clearEvents = keep;
}

TEST_F(FunctionKeyTest, CommonWindowIsRememberedAndSwitchBackUsesTheLastBaseScreen) {
  VCmpFunction* k = openKey(key(515, kPopWin));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(glob_append_info.i32At(glob_field::kComWinNo), kPopWin);
  drain(procMsgList);
  // 514 goes to the base screen shown before, by the same rules.
  k->code = 514;
  // Window 2 needs grade 3, so the first switch back is refused at grade 0 and sets LB 9046; the
  // second one, at grade 3, is posted.
  KvHmiObj.startBaseWinNo = kGradedWin;
  EXPECT_EQ(k->dealButtonDown(), 2);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 1);
  globSafeGrade = 3;
  EXPECT_EQ(k->dealButtonDown(), 1);
  const auto posted = drain(lastMsgList);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].arg1, kGradedWin);
  KvHmiObj.startBaseWinNo = -1;
}

TEST_F(FunctionKeyTest, GradePasswordLetsTheSwitchThroughAndTheSettingsHookSwitchesAlike) {
  VCmpFunction* k = openKey(key(513, kGradedWin));
  ASSERT_NE(k, nullptr);
  VCmpFunction::connectSettingsHooks();
  EXPECT_EQ(settingsHooks.currentBaseWin(), kKeyWin);
  // Called from the settings side, the switch obeys the same grade rule as the key and gives the
  // same 2.
  EXPECT_EQ(settingsHooks.switchBaseWin(kKeyWin, kGradedWin), 2);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 1);
  // The grade-3 password in LW 9040 is taken at the next switch.
  const uint32_t password = kGrade3Password;
  lw().write2LwDat(sysreg::kLwPassword, &password);
  // The value goes in before the flag, so that whoever sees the flag finds the password already
  // there. The next press then raises the grade from 0 to 3 and goes through.
  VLwObj::GlobLwStatus.fetch_or(VLwObj::kPasswordWritten);
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(globSafeGrade.load(), 3);
  EXPECT_EQ(drain(lastMsgList).size(), 1u);
  // The hooks are global and would still lead into the function key in later tests.
  settingsHooks = SettingsHooks{};
}

TEST_F(FunctionKeyTest, PopUpOpensOnceAndClosesFromItsOwnKey) {
  VCmpFunction* k = openKey(key(517, kPopWin));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  // The pop-up is there as soon as the press returns: 517 opens it directly, whereas 513, 515 and
  // 516 post a message.
  VManageWindow* pop = KvHmiObj.FindPopMWin(kPopWin);
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->parentWin(), &win_);
  EXPECT_EQ(k->dealButtonDown(), 2) << "already open";
  // A close key in the pop-up posts the close to it.
  k->code = 518;
  EXPECT_EQ(k->dealButtonDown(), 2) << "the key's own window is no pop-up";
  // 518 goes by the key's parent window. Hanging the key under the pop-up for a moment stands in
  // for a close key placed there, and the parent is put back before the windows are torn down.
  k->parent = pop;
  EXPECT_EQ(k->dealButtonDown(), 1);
  const auto posted = drain(lastMsgList);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, kPmCloseWin);
  EXPECT_EQ(posted[0].target, pop);
  k->parent = &win_;
}

TEST_F(FunctionKeyTest, TitleBarArmsTheMoveAndKeepsItsPressedLook) {
  VCmpFunction* k = openKey(key(519, 0));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->isWinCtlBar(), 1);
  // The test window has no title bar of its own, and without this flag 519 and 520 answer 2, as
  // the table above shows.
  win_.flags |= VKvWidget::kHasCtrlBar;
  curMsg.x = 50;
  curMsg.y = 40;
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(oldMovCtrMsg.kind, VHoldMsg::kMoveArmed);
  EXPECT_EQ(oldMovCtrMsg.window, &win_);
  EXPECT_EQ(oldMovCtrMsg.component, k);
  EXPECT_EQ(oldMovCtrMsg.point, VPoint(50, 40));
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour1);
  // The release looks at the move record. While it is armed the face stays in colour 1; once the
  // record is cleared, a second release brings back colour 0.
  k->dealButtonUp();
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour1) << "pressed while the move is armed";
  oldMovCtrMsg.clear();
  k->dealButtonUp();
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour0);
  // 520 minimises a window with a title bar.
  k->code = 520;
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_FALSE(win_.isVisible());
}

TEST_F(FunctionKeyTest, PrintIsRefusedWhileOneIsQueued) {
  VCmpFunction* k = openKey(key(769, 0));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  // Nothing takes the job off the queue during the test, so the second press meets it there and
  // the count stays at 1. TearDown removes it.
  EXPECT_FALSE(printList[VPrintItem::kMainQueue].empty());
  EXPECT_EQ(k->dealButtonDown(), 2);
  EXPECT_EQ(printList[VPrintItem::kMainQueue].count(), 1);
}

TEST_F(FunctionKeyTest, KeyTableIsSetAtConstruction) {
  // Key 5 takes function 2.
  VCmpFunction* k = openKey(key(1297, 2 << 8 | 5));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(win_.defKeyTab[4], 2u);
  EXPECT_EQ(k->dealButtonDown(), 8);
}

TEST_F(FunctionKeyTest, CalibrationStartsAtReleaseOnlyWithATouchReader) {
  const int kept = panelModel();
  // Model 100 has the touch reader and 33 has not. The press answers 1 or 2 accordingly, but the
  // release answers 1 for both, so only the status bit shows whether calibration began.
  for (const int model : {100, 33}) {
    SCOPED_TRACE(model);
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    VCmpFunction* k = openKey(key(1313, 0));
    ASSERT_NE(k, nullptr);
    GlobHmiStatus.fetch_and(~kHmiStatusCalibrating);
    EXPECT_EQ(k->dealButtonDown(), model == 100 ? 1 : 2);
    EXPECT_EQ(GlobHmiStatus.load() & kHmiStatusCalibrating, 0u) << "not before the release";
    EXPECT_EQ(k->dealButtonUp(), 1);
    EXPECT_EQ((GlobHmiStatus.load() & kHmiStatusCalibrating) != 0, model == 100);
    // The bit is global; left set, it would make the next pass and later tests run as if
    // calibrating.
    GlobHmiStatus.fetch_and(~kHmiStatusCalibrating);
    TearDown();
    SetUp();
  }
  eeHwInfo.setModelCode(static_cast<uint8_t>(kept));
}

TEST_F(FunctionKeyTest, BrowserKeysSetTheFilterAndTheUploadLockOnlyFor1330WithAPassword) {
  for (const bool password : {false, true}) {
    for (const int code : {1329, 1330, 1331, 1332}) {
      SCOPED_TRACE(std::to_string(code) + (password ? " with" : " without") + " an upload password");
      // SetUp stores the default tuning again on each pass, so the password has to be put in anew
      // before openKey for each code.
      if (password) tuneProject = [](pb::Project& p) { tune(p, "4711"); };
      VCmpFunction* k = openKey(key(code, 0));
      ASSERT_NE(k, nullptr);
      // The directory and the lock bit start with the opposite of what is expected. The key must
      // empty the directory in each case and clear the lock, except for 1330 in a project with its
      // own upload password.
      const uint8_t dir[64] = {'x'};
      lw().writeCurUsbDir(dir);
      lw().setLBDat(sysreg::kLbUploadLocked, 1);
      EXPECT_EQ(k->dealButtonDown(), 1);
      VManageWindow* w = KvHmiObj.FindPopMWin(kBrowserWin);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(VManageWindow::FileBrwsMWin(nullptr, 0), w);
      // The register takes the distance from 1328, so 1329 gives 1 and 1332 gives 4.
      EXPECT_EQ(lw().readLwDat(sysreg::kLwBrowserFunction), code - 1328);
      EXPECT_EQ(lb(sysreg::kLbUploadLocked), password && code == 1330 ? 1 : 0);
      // Starts non-zero, so that the 0 checked below must have come from the register.
      uint8_t got[64] = {1};
      lw().readCurUsbDir(got);
      EXPECT_EQ(got[0], 0);
      EXPECT_EQ(k->dealButtonDown(), 2) << "the browser is open";
      TearDown();
      SetUp();
    }
  }
}

TEST_F(FunctionKeyTest, GradedBrowserWindowIsRefusedAtALowGrade) {
  tuneProject = [](pb::Project& p) {
    tune(p, std::nullopt);
    // Written after tune, which sets the same word to window 4; the later value is the one that
    // counts.
    p.setSetting32(53 * 4, kGradedWin);
  };
  VCmpFunction* k = openKey(key(1329, 0));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 2);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 1);
  EXPECT_EQ(KvHmiObj.FindPopMWin(kGradedWin), nullptr);
  globSafeGrade = 3;
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_NE(KvHmiObj.FindPopMWin(kGradedWin), nullptr);
}

TEST_F(FunctionKeyTest, DisabledKeyDoesNothingAndRefusedKeysStillLog) {
  VCmpFunction* k = openKey(key(513, kGradedWin, true, lbBit(kEnableLb)));
  ASSERT_NE(k, nullptr);
  lw().clrLBDat(kEnableLb, 1);
  // A disabled key stops before everything else: no grade check, no log entry, no pressed look.
  // Enabled, the same press is refused with 2 but is logged and drawn pressed, so refusal and
  // disabling must stay apart.
  EXPECT_EQ(k->dealButtonDown(), 4);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 0);
  EXPECT_TRUE(drainLog().empty());
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour0) << "no pressed look";
  lw().setLBDat(kEnableLb, 1);
  EXPECT_EQ(k->dealButtonDown(), 2);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 1);
  EXPECT_EQ(drainLog().size(), 1u) << "a refused press is logged";
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour1);
}

// Enter without an entry is refused, and still sounds: the key's sound plays on the board's device.
TEST_F(FunctionKeyTest, ARefusedEnterStillPlaysItsSound) {
  tuneProject = [](pb::Project& p) {
    tune(p, std::nullopt);
    pb::setAudioMap(p, {{sound_test::sine(44100, "stereo", 1), {}, {}}});
  };
  // Built by hand because key() offers no way to choose a sound.
  pb::FunctionKeyDesc d;
  d.face = colourFace(10, 10, VRegAddr{});
  d.code = 257;
  d.sound.fill(0);  // sound 0
  VCmpFunction* enter =
      openKey([d](uint32_t at, uint32_t* end) { return pb::functionKeyRecords(at, d, 26, end); });
  ASSERT_NE(enter, nullptr);
  // The project's audio map as the project reader gives it.
  const std::string project = board_.path("work/HMI0.hmi");
  const auto map = pb::readAudioMap(sound_test::fileBytes(project));
  ASSERT_TRUE(map.has_value());
  ASSERT_EQ(map->size(), 1u);
  // Static, since the global pAudioMap points at it and the sound plays on a thread of its own.
  static AudioMapEntry entry;
  entry.length = map->at(0).length;
  entry.offset = map->at(0).offset;
  pAudioMap = &entry;
  AudioMapLen = 1;
  HmiFile = project;
  std::ofstream(board_.path("board.conf"), std::ios::app) << "dsp_paced=0\n";
  board::reload_settings();
  // Makes the audio object drop what it holds of an earlier project, so that the map and file name
  // set above are the ones used.
  VAudio::Instance().forgetProject();

  EXPECT_EQ(enter->dealButtonDown(), 2);
  // The sound plays out on its thread: the device's close ends it.
  EXPECT_TRUE(test_support::waitFor(
      [&] {
        return sound_test::linesWith(sound_test::fileLines(board_.path("log/ioctl.log")), "/dev/dsp close") >
               0;
      },
      std::chrono::seconds(20)));
  // Playing is stopped before the map and the file name are taken away, because the playing thread
  // may still need them.
  VAudio::Instance().stop();
  enter->dealButtonUp();
  VAudio::Instance().forgetProject();
  pAudioMap = nullptr;
  AudioMapLen = 0;
  HmiFile.clear();
  const std::vector<uint8_t> pcm = sound_test::fileBytes(board_.path("dev/dsp"));
  // One second of 16-bit stereo at 44100 Hz is 176400 bytes. At least half of it, 88200, must have
  // reached the device, and its tone may be off by 2 percent, or 8.8 Hz.
  EXPECT_GT(pcm.size(), 44100u * 4 / 2);
  EXPECT_NEAR(sound_test::sineFrequency(sound_test::channelOf(pcm, 2, 0), 44100), 440.0, 440.0 * 0.02);
}

TEST_F(FunctionKeyTest, EnterAsksTheEntrysConfirmationFirst) {
  VCmpFunction* enter = openKey(key(257, 0, true));
  ASSERT_NE(enter, nullptr);
  // An entry whose confirmation time is 3.
  VCmpInput entry(static_cast<int>(offsets_[0]));
  entry.exCtrl = new VCmpExCtrl();
  entry.exCtrl->flags = VCmpExCtrl::kConfirm;
  entry.exCtrl->confirmTime = 3;
  ASSERT_GT(entry.entryConfirmTime(), 0);
  EXPECT_EQ(enter->maxConfirmTime(), 0) << "no entry in progress";
  // Kind and component together make an entry count as in progress. From here Enter takes over its
  // confirmation time, though the key has none itself.
  oldInputMsg.kind = VHoldMsg::kEntry;
  oldInputMsg.component = &entry;
  EXPECT_EQ(enter->maxConfirmTime(), entry.entryConfirmTime());
  static VCmpBase* asked = nullptr;
  asked = nullptr;
  VCmpBase::openConfirm = [](VCmpBase* c) { asked = c; };
  // The confirmation is asked for the key and not for the entry. The key logs its presses, so the
  // empty log shows that its function has not run yet.
  pressKey(enter);
  EXPECT_EQ(asked, enter);
  EXPECT_TRUE(drainLog().empty()) << "nothing done before the confirmation";
  // Other keys keep their own confirmation time.
  enter->code = 258;
  EXPECT_EQ(enter->maxConfirmTime(), 0);
  // Done here and not left to TearDown, because the entry on the stack is gone by then.
  oldInputMsg.clear();
}

TEST_F(FunctionKeyTest, TaskBarIconIsTheStretchedFaceAndNothingWithoutTemporaryMemory) {
  VCmpFunction* k = openKey(key(513, kGradedWin));
  ASSERT_NE(k, nullptr);
  // The icon's 16 by 8 differs from the 10 by 10 face, so filling it evenly takes real stretching.
  VMemory icon(16, 8, 16);
  auto all = [&](uint32_t c) {
    for (int y = 0; y < icon.height; ++y)
      for (int x = 0; x < icon.width; ++x)
        if (screen_test::px(icon, x, y) != c) return false;
    return true;
  };
  k->outputToTaskBar(icon, 0);
  EXPECT_TRUE(all(kColour0));
  k->outputToTaskBar(icon, 3);
  EXPECT_TRUE(all(kColour1)) << "state 3 draws state 1";
  // The temporary heap full: the icon stays as it was.
  icon.clrMemory();
  // Takes all that is left of the temporary heap, so the stretching finds no room for its buffer.
  // The heap is shared, so the block goes back right after the call.
  void* const rest = tempHeapObj.allocate(static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used()));
  ASSERT_NE(rest, nullptr);
  k->outputToTaskBar(icon, 1);
  tempHeapObj.freeCell(rest);
  EXPECT_TRUE(all(0));
}

TEST(FunctionKeyCaps, ShiftedCharactersAndUpperCase) {
  EXPECT_EQ(VCmpFunction::capsChar('1'), '!');
  EXPECT_EQ(VCmpFunction::capsChar('0'), ')');
  EXPECT_EQ(VCmpFunction::capsChar('a'), 'A');
  // The equals sign stays as it is even though its neighbours shift, and a letter already in upper
  // case is not changed either.
  EXPECT_EQ(VCmpFunction::capsChar('='), '=');
  EXPECT_EQ(VCmpFunction::capsChar('.'), '>');
  EXPECT_EQ(VCmpFunction::capsChar('`'), '~');
  EXPECT_EQ(VCmpFunction::capsChar('\''), '"');
  EXPECT_EQ(VCmpFunction::capsChar('A'), 'A');
}

}  // namespace

namespace {

// An entry that records what the keypad keys ask of it.
struct ProbeEntry : VCmpInput {
  using VCmpInput::VCmpInput;
  int inputHzk(int c) override { return note("hzk", c); }
  int inputASC(int c) override { return note("asc", c); }
  int inputUnicode(int c) override { return note("uni", c); }
  int dealEnter() override { return note("enter", 0); }
  void dealBackSpace() override { note("back", 0); }
  void dealClear() override { note("clear", 0); }
  void dealEsc() override { note("esc", 0); }
  void outPutEditor() override { calls.push_back("out"); }
  // Notes the call as a name and, if there is one, the character, such as "asc a". The answer lets
  // a test play an entry that accepts with 1 or refuses with 2; the overrides without a result
  // drop it.
  int note(const char* what, int c) {
    calls.push_back(c != 0 ? std::string(what) + " " + static_cast<char>(c) : what);
    return answer;
  }
  std::vector<std::string> calls;
  int answer = 1;
};

class KeyboardInputTest : public FunctionKeyTest {
 protected:
  void SetUp() override {
    FunctionKeyTest::SetUp();
    if (HasFatalFailure()) return;
    // The key with code 1539 does nothing. It is there so that offsets_ holds a record from which
    // the entry can be built.
    openWindow({{0x305, key(1539, 0)}});
    if (HasFatalFailure()) return;
    entry_ = std::make_unique<ProbeEntry>(static_cast<int>(offsets_[0]));
    oldInputMsg.kind = VHoldMsg::kEntry;
    oldInputMsg.component = entry_.get();
    hzkSpellInfo.flags = 0;
    std::memset(hzkSpellInfo.letters, 0, sizeof hzkSpellInfo.letters);
  }
  void TearDown() override {
    // The hold record points at the entry, so it is cleared before the entry is deleted.
    oldInputMsg.clear();
    entry_.reset();
    hzkSpellInfo.flags = 0;
    std::memset(hzkSpellInfo.letters, 0, sizeof hzkSpellInfo.letters);
    // The cursor may still point at a text buffer that was local to the test.
    cursor_info.resetCursorInfo();
    lw().clrLBDat(sysreg::kLbCapsLock, 1);
    FunctionKeyTest::TearDown();
  }
  // Returns just the calls made by this one code, since the list is emptied first. The result goes
  // out through the pointer when the caller wants it.
  std::vector<std::string> send(int code, int p, int* result = nullptr) {
    entry_->calls.clear();
    const int r = VCmpFunction::keyboardInput(code, p);
    if (result != nullptr) *result = r;
    return entry_->calls;
  }
  // Reads the pinyin letters back from LW 9152 to 9167, two to a word with the first in the low
  // byte: "zh" is 0x687A in LW 9152. The buffer is longer than the 32 bytes filled, so the text is
  // always terminated.
  std::string letters() {
    uint8_t b[64] = {};
    for (int i = 0; i < 16; ++i) {
      const int w = lw().readLwDat(9152 + i);
      b[2 * i] = static_cast<uint8_t>(w & 0xFF);
      b[2 * i + 1] = static_cast<uint8_t>((w >> 8) & 0xFF);
    }
    return reinterpret_cast<const char*>(b);
  }
  using Calls = std::vector<std::string>;
  std::unique_ptr<ProbeEntry> entry_;
};

TEST_F(KeyboardInputTest, NothingWithoutAnEntryOrOutsideTheKeypadCodes) {
  oldInputMsg.kind = 0;
  // 0 means the code was not handled at all, which differs from the 2 of a refused input. Codes
  // 257 to 264 are the keypad's, so 256 and 265 give 0 even with an entry open.
  for (int code = 257; code <= 264; ++code) EXPECT_EQ(VCmpFunction::keyboardInput(code, 'a'), 0) << code;
  oldInputMsg.kind = VHoldMsg::kEntry;
  EXPECT_EQ(VCmpFunction::keyboardInput(256, 'a'), 0);
  EXPECT_EQ(VCmpFunction::keyboardInput(265, 'a'), 0);
  EXPECT_TRUE(entry_->calls.empty());
}

TEST_F(KeyboardInputTest, CharactersByCapsLockPinyinAndUnicode) {
  struct Case {
    bool caps, pinyin, unicode;
    int c;
    Calls calls;
  };
  // The rows fix the order of the choices. Unicode wins over pinyin; pinyin takes letters but no
  // digits, and caps lock switches it off, so 'a' with both goes in as a plain 'A'. Caps lock
  // changes the character on each of the paths.
  const Case cases[] = {
      {false, false, false, '1', {"asc 1", "out"}}, {false, false, false, 'a', {"asc a", "out"}},
      {true, false, false, '1', {"asc !", "out"}},  {true, false, false, 'a', {"asc A", "out"}},
      {true, false, false, '=', {"asc =", "out"}},  {true, false, false, '/', {"asc ?", "out"}},
      {false, true, false, 'a', {"hzk a", "out"}},  {false, true, false, '5', {"asc 5", "out"}},
      {true, true, false, 'a', {"asc A", "out"}},   {false, false, true, 'a', {"uni a", "out"}},
      {true, true, true, 'a', {"uni A", "out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.c)) + (c.caps ? " caps" : "") +
                 (c.pinyin ? " pinyin" : "") + (c.unicode ? " unicode" : ""));
    if (c.caps)
      lw().setLBDat(sysreg::kLbCapsLock, 1);
    else
      lw().clrLBDat(sysreg::kLbCapsLock, 1);
    hzkSpellInfo.flags = c.pinyin ? VSpellInfo::kSwitchOn : 0;
    entry_->options.text = c.unicode ? EntryOptions::kUnicode : 0;
    int r = 0;
    EXPECT_EQ(send(261, c.c, &r), c.calls);
    EXPECT_EQ(r, 1);
  }
  // A refused character leaves the editor as it is.
  lw().clrLBDat(sysreg::kLbCapsLock, 1);
  hzkSpellInfo.flags = 0;
  entry_->options.text = 0;
  entry_->answer = 2;
  int r = 0;
  EXPECT_EQ(send(261, 'x', &r), Calls{"asc x"});
  EXPECT_EQ(r, 2);
}

TEST_F(KeyboardInputTest, EnterBackspaceClearAndEsc) {
  int r = 0;
  EXPECT_EQ(send(257, 0, &r), (Calls{"enter", "out"}));
  EXPECT_EQ(r, 1);
  // The refusing answer stays set for the rest of the test. Backspace, clear and esc still give 1,
  // because they have no result that could refuse.
  entry_->answer = 2;
  EXPECT_EQ(send(257, 0, &r), Calls{"enter"});
  EXPECT_EQ(r, 2);
  EXPECT_EQ(send(258, 0, &r), (Calls{"back", "out"}));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(send(259, 0, &r), (Calls{"clear", "out"}));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(send(260, 0, &r), (Calls{"esc", "out"}));
  EXPECT_EQ(r, 1);
  // While pinyin letters are typed, backspace and clear work on the letters.
  std::strcpy(hzkSpellInfo.letters, "zho");
  EXPECT_EQ(send(258, 0, &r), Calls{"out"});
  EXPECT_STREQ(hzkSpellInfo.letters, "zh");
  EXPECT_EQ(letters(), "zh");
  EXPECT_EQ(send(259, 0, &r), Calls{"out"});
  EXPECT_STREQ(hzkSpellInfo.letters, "");
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(send(258, 0, &r), (Calls{"back", "out"}));
}

TEST_F(KeyboardInputTest, CaretSelectionAndClipboardOnlyInMultiLineEditing) {
  int r = 0;
  // Outside multi-line editing these codes are refused with 2, and not even the editor is redrawn.
  for (int code : {262, 263, 264}) {
    EXPECT_TRUE(send(code, 0, &r).empty()) << code;
    EXPECT_EQ(r, 2) << code;
  }
  // The cursor edits this buffer in place, so it needs room beyond the eight letters for what is
  // pasted.
  unsigned char text[64] = "abcdefgh";
  cursor_info.setCorsorInfo(nullptr, nullptr, text, VFont(0, 0, 16), VRect(0, 0, 8, 16),
                            VRect(10, 20, 200, 100), 4, 16, 2, 0, 1, 0);
  ASSERT_NE(cursor_info.flags & VCursorInfo::kMultiLine, 0u);
  entry_->setRefreshState(0);
  // Parameter 7 takes the caret to the end of the text, and 6, used further down, to its start. A
  // move asks for a redraw of the component only while there is a selection to show.
  EXPECT_EQ(send(262, 7, &r), Calls{"out"});
  EXPECT_EQ(r, 1);
  EXPECT_EQ(entry_->refreshState(), 0u) << "no selection, no redraw";
  const unsigned end = cursor_info.caretIndex();
  EXPECT_GT(end, 0u);
  // A selection from the end to the start, copied and pasted at the start.
  EXPECT_EQ(send(263, 0, &r), Calls{"out"});
  EXPECT_EQ(cursor_info.selStart, static_cast<int32_t>(end));
  EXPECT_EQ(entry_->refreshState(), VCmpBase::kRefreshChanged);
  entry_->setRefreshState(0);
  EXPECT_EQ(send(262, 6, &r), Calls{"out"});
  EXPECT_EQ(cursor_info.caretIndex(), 0u);
  EXPECT_EQ(entry_->refreshState(), VCmpBase::kRefreshChanged) << "a selection shows the move";
  // Marks "abc" directly. 264 with 0 copies it, 263 with 1 then drops the selection by setting
  // both ends to -1, and 264 with 2 pastes.
  cursor_info.selStart = 0;
  cursor_info.selEnd = 3;
  EXPECT_EQ(send(264, 0, &r), Calls{"out"});
  EXPECT_EQ(r, 1);
  EXPECT_EQ(send(263, 1, &r), Calls{"out"});
  EXPECT_EQ(cursor_info.selStart, -1);
  EXPECT_EQ(cursor_info.selEnd, -1);
  EXPECT_EQ(send(264, 0, &r), Calls{}) << "copy without a selection fails";
  EXPECT_EQ(r, 2);
  EXPECT_EQ(send(264, 2, &r), Calls{"out"});
  EXPECT_EQ(r, 1);
  // The caret stood at 0, so "abc" goes in front of "abcdefgh" and makes 11 characters. The failed
  // copy in between has left the clipboard as it was.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 11), "abcabcdefgh");
}

}  // namespace
