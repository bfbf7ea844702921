// The function key: its codes with their results and side effects (posted messages, LB 9046, the
// browser's registers, the move record, the print queue), the enable bit, the confirmation of
// Enter, the title bar's look and the calibration at release.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gui/base/VAppendGlobSettings.h"
#include "gui/base/VBackLight.h"
#include "gui/base/VGlobInfo.h"
#include "gui/components/VCmpFunction.h"
#include "gui/history/VPrintItem.h"
#include "gui/regcomm/VInComObj.h"
#include "gui/regcomm/VSafeGrade.h"
#include "gui/regcomm/VSysRegs.h"
#include "gui/screen/VWinKinds.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/upload_password.h"

namespace {

using namespace bitmode_test;

constexpr int kKeyWin = 1, kGradedWin = 2, kPopWin = 3, kBrowserWin = 4;
constexpr int kEnableLb = 60;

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

class FunctionKeyTest : public BitEnv {
 protected:
  static constexpr uint32_t kGrade3Password = 3333;
  // The browser window (settings word 53), four grades with grade 3's password, and the upload
  // password (the default one without `upload`).
  static void tune(pb::Project& p, std::optional<std::string> upload) {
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
    if (HasFatalFailure()) return;
    // Window 2 needs grade 3, window 3 is a pop-up, window 4 the file browser (settings word 53).
    moreWindows = {smallWindow(3), smallWindow(), smallWindow()};
    tuneProject = [](pb::Project& p) { tune(p, std::nullopt); };
    taskbar_info = VTaskbarInfo{};
    globSafeGrade = 0;
    maxSafeGrade = 3;
    drain(procMsgList);
    drain(lastMsgList);
  }
  void TearDown() override {
    VManageWindow::FileBrwsMWin(nullptr, 1);
    win_.closeSubWin();
    VBaseMWin::Instance().header.clear();
    VCmpBase::openConfirm = nullptr;
    oldInputMsg.clear();
    oldMovCtrMsg.clear();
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
    VBaseMWin::Instance().header.winNo = kKeyWin;
    return cmp<VCmpFunction>(0);
  }
  // Windows 2 on.
  std::vector<std::optional<pb::WinRecordDesc>> moreWindows;
  int pressKey(VCmpFunction* k) {
    int beep = 0;
    k->buttonDowningCmp(beep);
    return beep;
  }
};

TEST_F(FunctionKeyTest, CodesGiveTheirResultsAndSideEffects) {
  struct Case {
    int32_t code, param;
    int grade;  // the operator's
    int result;
    int lb9046;
    int postedKind;  // 0: nothing posted, -1: not looked at
    void* target;
    const char* what;
  };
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
      {1028, 0, 0, 2, 0, 0, nullptr, "1028 until the drawing pad exists"},
      {1344, 0, 0, 2, 0, 0, nullptr, "1344 until the event records exist"},
      {1297, 5, 0, 8, 0, 0, nullptr, "1297 at the press"},
      {1539, 0, 0, 0, 0, 0, nullptr, "1539 does nothing"},
      {1540, 0, 0, 1, 0, 0, nullptr, "1540"},
      {257, 0, 0, 2, 0, 0, nullptr, "257 without an entry"},
      {261, 'a', 0, 2, 0, 0, nullptr, "261 without an entry"},
      {1537, 0, 0, 2, 0, 0, nullptr, "1537 without a task bar"},
      {1538, 0, 0, 2, 0, 0, nullptr, "1538 without a task bar"},
      {4242, 0, 0, 2, 0, 0, nullptr, "an unknown code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VCmpFunction* k = openKey(key(c.code, c.param));
    ASSERT_NE(k, nullptr);
    globSafeGrade = c.grade;
    lw().clrLBDat(sysreg::kLbGradeRefused, 1);
    EXPECT_EQ(k->dealButtonDown(), c.result);
    EXPECT_EQ(lb(sysreg::kLbGradeRefused), c.lb9046);
    std::vector<VProcMsg> posted = drain(procMsgList);
    for (const VProcMsg& m : drain(lastMsgList)) posted.push_back(m);
    if (c.postedKind == 0) {
      EXPECT_TRUE(posted.empty());
    } else if (c.postedKind > 0) {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].kind, c.postedKind);
      EXPECT_EQ(posted[0].target, c.target);
      EXPECT_EQ(posted[0].arg1, c.param);
    }
    k->dealButtonUp();
    TearDown();
    SetUp();
  }
}

TEST_F(FunctionKeyTest, CommonWindowIsRememberedAndSwitchBackUsesTheLastBaseScreen) {
  VCmpFunction* k = openKey(key(515, kPopWin));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(glob_append_info.i32At(glob_field::kComWinNo), kPopWin);
  drain(procMsgList);
  // 514 goes to the base screen shown before, by the same rules.
  k->code = 514;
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
  EXPECT_EQ(settingsHooks.switchBaseWin(kKeyWin, kGradedWin), 2);
  EXPECT_EQ(lb(sysreg::kLbGradeRefused), 1);
  // The grade-3 password in LW 9040 is taken at the next switch.
  const uint32_t password = kGrade3Password;
  lw().write2LwDat(sysreg::kLwPassword, &password);
  VLwObj::GlobLwStatus.fetch_or(VLwObj::kPasswordWritten);
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(globSafeGrade.load(), 3);
  EXPECT_EQ(drain(lastMsgList).size(), 1u);
  settingsHooks = SettingsHooks{};
}

TEST_F(FunctionKeyTest, PopUpOpensOnceAndClosesFromItsOwnKey) {
  VCmpFunction* k = openKey(key(517, kPopWin));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->dealButtonDown(), 1);
  VManageWindow* pop = KvHmiObj.FindPopMWin(kPopWin);
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->parentWin(), &win_);
  EXPECT_EQ(k->dealButtonDown(), 2) << "already open";
  // A close key in the pop-up posts the close to it.
  k->code = 518;
  EXPECT_EQ(k->dealButtonDown(), 2) << "the key's own window is no pop-up";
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
  win_.flags |= VKvWidget::kHasCtrlBar;
  curMsg.x = 50;
  curMsg.y = 40;
  EXPECT_EQ(k->dealButtonDown(), 1);
  EXPECT_EQ(oldMovCtrMsg.kind, VHoldMsg::kMoveArmed);
  EXPECT_EQ(oldMovCtrMsg.window, &win_);
  EXPECT_EQ(oldMovCtrMsg.component, k);
  EXPECT_EQ(oldMovCtrMsg.point, VPoint(50, 40));
  EXPECT_EQ(screen_test::px(k->image, 5, 5), kColour1);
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
      if (password) tuneProject = [](pb::Project& p) { tune(p, "4711"); };
      VCmpFunction* k = openKey(key(code, 0));
      ASSERT_NE(k, nullptr);
      const uint8_t dir[64] = {'x'};
      lw().writeCurUsbDir(dir);
      lw().setLBDat(sysreg::kLbUploadLocked, 1);
      EXPECT_EQ(k->dealButtonDown(), 1);
      VManageWindow* w = KvHmiObj.FindPopMWin(kBrowserWin);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(VManageWindow::FileBrwsMWin(nullptr, 0), w);
      EXPECT_EQ(lw().readLwDat(sysreg::kLwBrowserFunction), code - 1328);
      EXPECT_EQ(lb(sysreg::kLbUploadLocked), password && code == 1330 ? 1 : 0);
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

TEST_F(FunctionKeyTest, EnterAsksTheEntrysConfirmationFirst) {
  pb::FunctionKeyDesc entryDesc;
  entryDesc.face = colourFace(60, 10, VRegAddr{});
  entryDesc.code = 1539;
  entryDesc.control.extended.emplace();
  entryDesc.control.extended->flags = 0x1000;  // confirmation
  entryDesc.control.extended->confirmTime = 3;
  openWindow({{0x305, key(257, 0, true)}, {0x305, [entryDesc](uint32_t at, uint32_t* end) {
                                             return pb::functionKeyRecords(at, entryDesc, 26, end);
                                           }}});
  ASSERT_FALSE(HasFatalFailure());
  auto* enter = cmp<VCmpFunction>(0);
  auto* entry = cmp<VCmpFunction>(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(enter->maxConfirmTime(), 0) << "no entry in progress";
  oldInputMsg.kind = VHoldMsg::kEntry;
  oldInputMsg.component = entry;
  EXPECT_EQ(enter->maxConfirmTime(), entry->maxConfirmTime());
  EXPECT_GT(enter->maxConfirmTime(), 0);
  static VCmpBase* asked = nullptr;
  asked = nullptr;
  VCmpBase::openConfirm = [](VCmpBase* c) { asked = c; };
  pressKey(enter);
  EXPECT_EQ(asked, enter);
  EXPECT_TRUE(drainLog().empty()) << "nothing done before the confirmation";
  // Other keys keep their own confirmation time.
  entry->code = 258;
  EXPECT_EQ(entry->maxConfirmTime(), enter->maxConfirmTime());
  enter->code = 258;
  EXPECT_EQ(enter->maxConfirmTime(), 0);
}

TEST(FunctionKeyCaps, ShiftedCharactersAndUpperCase) {
  EXPECT_EQ(VCmpFunction::capsChar('1'), '!');
  EXPECT_EQ(VCmpFunction::capsChar('0'), ')');
  EXPECT_EQ(VCmpFunction::capsChar('a'), 'A');
  EXPECT_EQ(VCmpFunction::capsChar('='), '=');
  EXPECT_EQ(VCmpFunction::capsChar('.'), '>');
  EXPECT_EQ(VCmpFunction::capsChar('`'), '~');
  EXPECT_EQ(VCmpFunction::capsChar('\''), '"');
  EXPECT_EQ(VCmpFunction::capsChar('A'), 'A');
}

}  // namespace
