// The many-state components on the panel's own registers: the word lamp's record and value table,
// the word switch's steps, the word set button's modes on a stepped tick and the multi-operation
// button's list, each built by the real factory from builder records.
#include "gui/base/VTempHeap.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/services/VBackLight.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/wordmodes.h"

namespace bitmode_test {
namespace {

constexpr uint32_t kStateColours[] = {0x001F, 0xF800, 0x07E0, 0xFFE0, 0x7BEF};

VRegAddr lwWord(uint32_t a, int16_t count = 1) { return regcomm_test::regAddr(255, 2, a, count, kNativeId); }

// A 40 x 20 word face at (x, y) on r with n states, each a filled rectangle of its colour.
// A word set button on LW 300 with its mode and parameters.
pb::WordSetDesc setDesc(uint16_t mode, std::array<int32_t, 4> p) {
  pb::WordSetDesc d;
  d.face = colourFace(10, 10, lwWord(300));
  d.mode = mode;
  d.p = p;
  return d;
}

pb::WordModeFace wordFace(int x, int y, const VRegAddr& r, int n) {
  pb::WordModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + 39);
  f.bottom = static_cast<int16_t>(y + 19);
  f.reg = r;
  f.states = static_cast<uint16_t>(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t c = kStateColours[i % 5];
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, 39, 19, c);
    s.brushStyle = 1;
    s.brushFore = c;
    f.vectmaps.push_back({s});
  }
  return f;
}

// The state the image shows by its centre colour (the two-state faces' colours are the first
// two); -1 for none of them.
int wordState(const VCmpBase* c) {
  const uint32_t p = screen_test::px(c->image, 20, 10);
  for (int i = 0; i < 5; ++i)
    if (p == kStateColours[i]) return i;
  return -1;
}

BitEnv::Writer wordLamp(const pb::WordLampDesc& d, int32_t v = 26) {
  return [d, v](uint32_t at, uint32_t* end) { return pb::wordLampRecords(at, d, v, end); };
}
BitEnv::Writer wordSwitch(const pb::WordSwitchDesc& d, int32_t v = 26) {
  return [d, v](uint32_t at, uint32_t* end) { return pb::wordSwitchRecords(at, d, v, end); };
}
BitEnv::Writer wordSet(const pb::WordSetDesc& d, int32_t v = 26) {
  return [d, v](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, d, v, end); };
}
BitEnv::Writer multiOper(const pb::MultiOperDesc& d, int32_t v = 26) {
  return [d, v](uint32_t at, uint32_t* end) { return pb::multiOperRecords(at, d, v, end); };
}

class Wordmode : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(tempHeapObj.create(131072), 1);
    VCmpMultimodeSet::connectWinEvents();
  }
  void TearDown() override {
    BitEnv::TearDown();
    tempHeapObj.destroy();
  }
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  int readLw(int a) { return lw().readLwDat(a); }
  // The button alone on its window, LW 300 holding `before`.
  VCmpMultimodeSet* openSet(const pb::WordSetDesc& d, int before) {
    setLw(300, before);
    reopen({{0x302, wordSet(d)}});
    return cmp<VCmpMultimodeSet>(0);
  }
  // The colour the page shows at the centre of c after c printed itself on a fresh white page.
  static uint32_t printed(VCmpBase* c, int* result) {
    VMemory page(screen_test::kScreenW, screen_test::kScreenH, 16);
    for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, 0xFFFF, page.width);
    *result = c->collectPrintData(page, 0);
    const VRect at = c->screenRect();
    return page.getMemPixel(at.left + 20, at.top + 10);
  }
  void reopen(const std::vector<std::pair<int32_t, Writer>>& cmps, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(cmps, version);
  }
};

// ---- the word lamp ----

TEST_F(Wordmode, LampShowsTheStateOfTheFirstEqualValue) {
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    int value;
    int state;  // -1: blank
  };
  const Case cases[] = {
      {"value 1 of {0, 1, 2}", {0, 1, 2}, 1, 1},        {"value 5 of {0, 1, 2}: blank", {0, 1, 2}, 5, -1},
      {"duplicates: the first", {7, 7, 9}, 7, 0},       {"the last", {7, 8, 9}, 9, 2},
      {"a negative word", {0, 0xFFFFFFFFu, 2}, -1, 1},  {"the same word unsigned", {0, 0xFFFFu, 2}, -1, 1},
      {"only the word's bits", {0x10001u, 1, 2}, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::WordLampDesc d;
    d.face = wordFace(10, 10, lwWord(300), 3);
    d.values = k.values;
    setLw(300, k.value);
    reopen({{0x202, wordLamp(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpMultimodeDispEx>(0);
    ASSERT_NE(c, nullptr);
    tick();
    tick();
    EXPECT_EQ(c->getDispState(), k.state);
    EXPECT_EQ((c->flags & VKvWidget::kShown) != 0, k.state >= 0);
    if (k.state >= 0) {
      EXPECT_EQ(wordState(c), k.state);
    }
  }
}

TEST_F(Wordmode, LampFollowsItsRegisterAndHidesBetweenValues) {
  pb::WordLampDesc d;
  d.face = wordFace(10, 10, lwWord(300), 3);
  d.values = {10, 20, 30};
  setLw(300, 10);
  reopen({{0x202, wordLamp(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultimodeDispEx>(0);
  ASSERT_NE(c, nullptr);
  const std::pair<int, int> steps[] = {{10, 0}, {20, 1}, {25, -1}, {30, 2}, {10, 0}};
  for (const auto& [value, state] : steps) {
    setLw(300, value);
    tick();
    EXPECT_EQ((c->flags & VKvWidget::kShown) != 0, state >= 0) << value;
    if (state >= 0) {
      EXPECT_EQ(wordState(c), state) << value;
    }
  }
}

TEST_F(Wordmode, LampPrintsTheFaceOfItsStateAndNothingWithoutOne) {
  pb::WordLampDesc d;
  d.face = wordFace(10, 10, lwWord(300), 3);
  d.values = {10, 20, 30};
  pb::WordSwitchDesc s;
  s.face = wordFace(60, 10, lwWord(300), 3);
  s.values = d.values;
  s.write = lwWord(300);
  reopen({{0x202, wordLamp(d)}, {0x304, wordSwitch(s)}});
  if (HasFatalFailure()) return;
  for (int i = 0; i < 2; ++i) {
    auto* c = cmp<VCmpMultimodeDisp>(i);
    ASSERT_NE(c, nullptr);
    int r = 0;
    c->lastValue = 20;
    EXPECT_EQ(printed(c, &r), kStateColours[1]) << i;
    EXPECT_EQ(r, 1);
    c->lastValue = 25;
    EXPECT_EQ(printed(c, &r), 0xFFFFu) << i;
    EXPECT_EQ(r, 0);
  }
}

TEST_F(Wordmode, RecordTablesTextsAndStatesOutsideTheTable) {
  // No states and no tables: never painted, whatever the register holds.
  pb::WordLampDesc none;
  none.face = wordFace(10, 10, lwWord(300), 0);
  none.face.vectmaps.clear();
  setLw(300, 0);
  reopen({{0x202, wordLamp(none)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultimodeDispEx>(0);
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_EQ(c->getDispState(), -1);
  EXPECT_EQ(c->flags & VKvWidget::kShown, 0u);
  EXPECT_FALSE(c->hasFace());
  // States outside 0 .. n-1 draw nothing and have no picture (n = 0 here: ASan watches).
  EXPECT_EQ(c->dispState(-1), 0);
  EXPECT_EQ(c->VCmpMultimode::dispState(-1), 0);
  EXPECT_EQ(c->VCmpMultimode::dispState(0), 0);
  EXPECT_EQ(c->getImageBuf(-1), nullptr);
  EXPECT_EQ(c->getImageBuf(0), nullptr);
  EXPECT_EQ(c->VCmpMultimode::getDispState(), 0);
  c->remodifyVects(VRect(0, 0, 10, 10));

  // Three states, a picture table of one entry, a vector table of four: the later states have no
  // picture, the extra drawing is ignored; texts of kind 1; key 5.
  pb::WordLampDesc d;
  d.face = wordFace(10, 10, lwWord(300), 3);
  d.face.vectmaps.push_back(d.face.vectmaps[0]);
  d.face.pictures = {77};
  d.face.texts = {u"a", std::nullopt, u"c"};
  d.face.keyCode = 5;
  d.values = {1, 2, 3};
  reopen({{0x202, wordLamp(d)}});
  if (HasFatalFailure()) return;
  c = cmp<VCmpMultimodeDispEx>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->stateCount, 3);
  ASSERT_NE(c->picIds, nullptr);
  EXPECT_EQ(c->picIds[0], 77u);
  EXPECT_EQ(c->picIds[1], 0u);
  EXPECT_EQ(c->picIds[2], 0u);
  EXPECT_EQ(c->getImageBuf(1), nullptr);
  EXPECT_EQ(c->getImageBuf(3), nullptr);
  ASSERT_NE(c->vectmaps, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_GT(c->vectmaps[i].count, 0) << i;
  EXPECT_NE(c->texts[0], nullptr);
  EXPECT_EQ(c->texts[1], nullptr);
  EXPECT_NE(c->texts[2], nullptr);
  EXPECT_EQ(c->isKeyMatch(5), 1);
  EXPECT_EQ(c->isKeyMatch(6), 0);
  // The base's state: the main value clamped into 0 .. n-1.
  c->lastValue = -3;
  EXPECT_EQ(c->VCmpMultimode::getDispState(), 0);
  c->lastValue = 99;
  EXPECT_EQ(c->VCmpMultimode::getDispState(), 2);
  EXPECT_EQ(c->VCmpMultimode::dispState(-5), c->VCmpMultimode::dispState(0));
  EXPECT_EQ(wordState(c), 0);
  EXPECT_EQ(c->dispState(3), 0);
  EXPECT_EQ(c->flags & VKvWidget::kShown, 0u);

  // Text kind 0 with text offsets: no text objects.
  d.face.textKind = 0;
  reopen({{0x202, wordLamp(d)}});
  if (HasFatalFailure()) return;
  c = cmp<VCmpMultimodeDispEx>(0);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->texts[i], nullptr);

  // A text-offset scratch the temporary heap refuses: no texts, the rest of the face stays.
  d.face.textKind = 1;
  void* rest = tempHeapObj.allocate(static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used()));
  ASSERT_NE(rest, nullptr);
  reopen({{0x202, wordLamp(d)}});
  tempHeapObj.freeCell(rest);
  if (HasFatalFailure()) return;
  c = cmp<VCmpMultimodeDispEx>(0);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->texts[i], nullptr);
  EXPECT_NE(c->vectmaps, nullptr);
}

TEST_F(Wordmode, KeyZeroNeverMatches) {
  // A component without a key code and the console's unknown key 0.
  pb::WordLampDesc d;
  d.face = wordFace(10, 10, lwWord(300), 2);
  d.values = {0, 1};
  pb::BitSetDesc b;
  b.face = colourFace(60, 10, lbBit(100));
  reopen({{0x202, wordLamp(d)}, {0x301, setButton(b)}});
  if (HasFatalFailure()) return;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(cmp(i), nullptr);
    EXPECT_EQ(cmp(i)->isKeyMatch(0), 0) << i;
  }
}

// ---- the word switch ----

TEST_F(Wordmode, SwitchSteps) {
  struct Case {
    const char* name;
    uint16_t mode;
    uint32_t option;
    int32_t version;
    int before, after;
    int beep;
  };
  const Case cases[] = {
      {"forward wraps", 0, 0, 26, 30, 10, 0},
      {"forward, no wrap", 0, 1, 26, 30, 30, 0},
      {"forward", 0, 0, 26, 10, 20, 0},
      {"backward wraps", 1, 0, 26, 10, 30, 0},
      {"backward, no wrap", 1, 1, 26, 10, 10, 0},
      {"not in the table, forward", 0, 0, 26, 15, 10, 0},
      {"not in the table, backward", 1, 0, 26, 15, 10, 0},
      {"format 25 has no option: wraps", 0, 1, 25, 30, 10, 0},
      {"mode 2 writes nothing", 2, 0, 26, 10, 10, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::WordSwitchDesc d;
    d.face = wordFace(10, 10, lwWord(300), 3);
    d.values = {10, 20, 30};
    d.write = lwWord(301);
    d.mode = k.mode;
    d.option = k.option;
    setLw(300, 10);
    setLw(301, k.before);
    reopen({{0x304, wordSwitch(d, k.version)}}, k.version);
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpMultimodeSwitch>(0);
    ASSERT_NE(c, nullptr);
    tick();
    EXPECT_EQ(press(c) & 2, k.beep);
    c->buttonUpingCmp();
    EXPECT_EQ(readLw(301), k.after);
    // The face follows the main register alone.
    tick();
    EXPECT_EQ(wordState(c), 0);
  }
}

TEST_F(Wordmode, SwitchLogsTheValueItWrites) {
  pb::WordSwitchDesc d;
  d.face = wordFace(10, 10, lwWord(300), 3);
  d.values = {10, 20, 30};
  d.write = lwWord(301);
  d.control.extended.emplace();
  d.control.extended->flags = 0x2000;  // the operation log
  d.control.logText = u"Speed";
  setLw(301, 20);
  reopen({{0x304, wordSwitch(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultimodeSwitch>(0);
  ASSERT_NE(c, nullptr);
  tick();
  press(c);
  c->buttonUpingCmp();
  tick();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(readLw(301), 10);
  EXPECT_EQ(drainLog(), (std::vector<std::u16string>{u"\tSpeed(30)", u"\tSpeed(10)"}));
}

TEST_F(Wordmode, SwitchWithoutStatesWritesNothing) {
  pb::WordSwitchDesc d;
  d.face = wordFace(10, 10, lwWord(300), 0);
  d.write = lwWord(301);
  setLw(301, 15);
  reopen({{0x304, wordSwitch(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultimodeSwitch>(0);
  ASSERT_NE(c, nullptr);
  tick();
  press(c);
  tick();
  EXPECT_EQ(readLw(301), 15);
  EXPECT_EQ(c->getDataAfterSwChg(15, 1), 15);
}

TEST_F(Wordmode, SwitchPressesWhileItsWriteIsQueuedWaitInARingOfThree) {
  // A PLC word of a communication server: the write stays queued (the tests run the writer).
  pb::WordSwitchDesc d;
  d.face = wordFace(10, 10, lwWord(300), 3);
  d.values = {10, 20, 30};
  d.write = client_test::plcWord(kRemoteId, 40);
  reopen({{0x304, wordSwitch(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultimodeSwitch>(0);
  ASSERT_NE(c, nullptr);
  setBuffer(c->regs[VCmpMultimodeSwitch::kGroupWrite].part, 1, 20);
  press(c);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
  for (int i = 0; i < 4; ++i) press(c);
  EXPECT_EQ(c->ringHeld(), 3);
  // Remembered presses wait while the write is still queued, then run one per scan.
  c->isRefreshCmp();
  EXPECT_EQ(c->ringHeld(), 3);
  for (int i = 0; i < 20 && VCmpMessage::IncludeWrRegItem(c); ++i) VCmpMessage::writeRegsPass();
  ASSERT_EQ(VCmpMessage::IncludeWrRegItem(c), 0);
  c->isRefreshCmp();
  EXPECT_EQ(c->ringHeld(), 2);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
  // A register not yet valid (status 2) is retried at every scan.
  for (int i = 0; i < 20 && VCmpMessage::IncludeWrRegItem(c); ++i) VCmpMessage::writeRegsPass();
  ASSERT_EQ(VCmpMessage::IncludeWrRegItem(c), 0);
  setBuffer(c->regs[VCmpMultimodeSwitch::kGroupWrite].part, 2, 20);
  c->ringWr = c->ringRd = 0;
  EXPECT_EQ(c->execComm(), 1);
  EXPECT_EQ(c->readStatus, 2);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 0);
  setBuffer(c->regs[VCmpMultimodeSwitch::kGroupWrite].part, 1, 20);
  c->isRefreshCmp();
  EXPECT_EQ(c->readStatus, 1);
  EXPECT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
}

// ---- the word set button ----

TEST_F(Wordmode, SetButtonStepsOnceWithinItsBound) {
  struct Case {
    const char* name;
    uint16_t mode;
    int32_t p0, p1;
    int before, after;
  };
  const Case cases[] = {
      {"add up to the bound", 8, 5, 100, 98, 100},
      {"add at the bound", 8, 5, 100, 100, 100},
      {"add", 8, 5, 100, 10, 15},
      {"subtract down to the bound", 9, 5, 0, 3, 0},
      {"subtract", 9, 5, 0, 30, 25},
      {"write p0", 0, 1234, 0, 7, 1234},
      {"mode 12 does nothing", 12, 5, 0, 7, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* c = openSet(setDesc(k.mode, {k.p0, k.p1, 0, 0}), k.before);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    tick();
    EXPECT_EQ(press(c) & 2, 0);
    EXPECT_EQ(wordState(c), 1);
    c->buttonUpingCmp();
    EXPECT_EQ(wordState(c), 0);
    EXPECT_EQ(readLw(300), k.after);
  }
}

TEST_F(Wordmode, SetButtonRepeatsWhileHeld) {
  // The value per tick after the press (tick 0), from the rules: one step at the press unless the
  // press-step option is 1; the countdown of p2 ticks; then a step on every tick whose count is a
  // multiple of the interval (p3, below 1 counted as 1).
  struct Case {
    const char* name;
    uint16_t pressStep;
    int32_t p2, p3;
    int heldTicks;
  };
  const Case cases[] = {
      {"delay 10, every 2nd tick", 0, 10, 2, 20},
      {"press-step option 1", 1, 10, 2, 20},
      {"press-step option 1, released early", 1, 10, 2, 6},
      {"interval 0 counts as 1", 0, 3, 0, 8},
      {"delay 0 never repeats", 0, 0, 1, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::WordSetDesc d = setDesc(10, {1, 1000, k.p2, k.p3});
    d.pressStep = k.pressStep;
    auto* c = openSet(d, 0);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    tick();
    const uint32_t pressedAt = timer_info.load();
    press(c);
    int expect = k.pressStep == 1 ? 0 : 1;
    EXPECT_EQ(readLw(300), expect);
    const int every = k.p3 < 1 ? 1 : k.p3;
    for (int t = 1; t <= k.heldTicks; ++t) {
      tick();
      const uint32_t now = timer_info.load();
      if (k.p2 > 0 && t > k.p2 && now % static_cast<uint32_t>(every) == 0) ++expect;
      ASSERT_EQ(readLw(300), expect) << "tick " << t << " (" << now - pressedAt << ")";
    }
    c->buttonUpingCmp();
    EXPECT_EQ(c->repeat, VCmpMultimodeSet::kIdle);
    for (int t = 0; t < 4; ++t) tick();
    EXPECT_EQ(readLw(300), expect) << "released";
    if (k.heldTicks < k.p2 && k.pressStep == 1) {
      EXPECT_EQ(expect, 0);
    }
  }
}

TEST_F(Wordmode, SetButtonParametersFromARegister) {
  // A 4-byte parameter register: two 16-bit halves (step, bound) in modes 8-11, the whole 32-bit
  // value in mode 0.
  for (uint16_t mode : {8, 0}) {
    SCOPED_TRACE(mode);
    pb::WordSetDesc d = setDesc(mode, {1, 2, 0, 0});
    d.paramReg = lwWord(400, 2);
    setLw(400, 5);
    setLw(401, 42);
    auto* c = openSet(d, 40);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    const VCommParts* r = c->regs[VCmpMultimodeSet::kGroupParams].part;
    ASSERT_NE(r, nullptr);
    tick();
    tick();
    press(c);
    c->buttonUpingCmp();
    if (mode == 8) {
      EXPECT_EQ(c->p[0], 5);
      EXPECT_EQ(c->p[1], 42);
      EXPECT_EQ(readLw(300), 42);
    } else {
      EXPECT_EQ(c->p[0], 42 << 16 | 5);
      EXPECT_EQ(readLw(300), 5);
    }
    // A value that is not valid leaves the parameters as they were.
    setBuffer(r, 0, 9);
    EXPECT_EQ(c->getPrms(), 0);
    EXPECT_EQ(c->p[0], mode == 8 ? 5 : (42 << 16 | 5));
  }
  // Format 25: no option word, no parameter register.
  pb::WordSetDesc old;
  old.face = colourFace(10, 10, lwWord(300));
  old.paramReg = lwWord(400, 2);
  reopen({{0x302, wordSet(old, 25)}}, 25);
  if (HasFatalFailure()) return;
  EXPECT_EQ(cmp<VCmpMultimodeSet>(0)->getPrms(), 1);
}

TEST_F(Wordmode, SetButtonEventModesWriteOnTheirEvent) {
  // Mode 7 writes p0 when an entry of the window refuses a value (202); mode 6 on 201; a press
  // writes nothing but shows the pressed face.
  for (uint16_t mode : {6, 7}) {
    SCOPED_TRACE(mode);
    auto* c = openSet(setDesc(mode, {77, 0, 0, 0}), 1);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    tick();
    EXPECT_EQ(press(c) & 2, 0);
    EXPECT_EQ(wordState(c), 1);
    c->buttonUpingCmp();
    EXPECT_EQ(readLw(300), 1);
    ModeSetCmpWinRecord::dealMsgFromWin(&win_, mode == 7 ? 201 : 202);
    EXPECT_EQ(readLw(300), 1) << "the other entry event";
    ModeSetCmpWinRecord::dealMsgFromWin(&win_, mode == 7 ? 202 : 201);
    EXPECT_EQ(readLw(300), 77);
  }
  // Mode 5 writes p0 when the backlight goes off, whichever window it lies in; mode 1 as its
  // window opens.
  pb::WordSetDesc dark, opened;
  dark.face = colourFace(10, 10, lwWord(302));
  dark.mode = 5;
  dark.p = {55, 0, 0, 0};
  opened.face = colourFace(60, 10, lwWord(303));
  opened.mode = 1;
  opened.p = {66, 0, 0, 0};
  setLw(302, 0);
  setLw(303, 0);
  backLight(1);
  reopen({{0x302, wordSet(dark)}, {0x302, wordSet(opened)}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(readLw(302), 0);
  EXPECT_EQ(readLw(303), 66);
  ASSERT_EQ(backLight(0), 1);
  EXPECT_EQ(readLw(302), 55);
  backLight(1);
  const int events[] = {0, 258, 259, 261, 262, 203, 201, 202, 0};
  for (uint32_t m = 0; m <= 8; ++m) EXPECT_EQ(VCmpMultimodeSet::eventOfMode(m), events[m]) << m;
}

// ---- the multi-operation button ----

TEST_F(Wordmode, MultiOperationRunsItsListInOrder) {
  pb::MultiOperDesc d;
  d.face = colourFace(10, 10, lwWord(300));
  d.opers = {
      {769, lbBit(120), 0, {}}, {770, lwWord(310), 0, {100, 0, 0, 0}}, {770, lwWord(311), 8, {5, 50, 0, 0}},
      {769, lbBit(121), 2, {}}, {770, lwWord(312), 9, {5, 0, 0, 0}},   {770, lwWord(313), 3, {5, 0, 0, 0}}};
  lw().clrLBDat(120, 2);
  setLw(310, 0);
  setLw(311, 48);
  setLw(312, 3);
  setLw(313, 9);
  reopen({{0x312, multiOper(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultiOper>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count, 6);
  tick();
  EXPECT_EQ(press(c) & 2, 0);
  EXPECT_EQ(wordState(c), 1);
  c->buttonUpingCmp();
  EXPECT_EQ(wordState(c), 0);
  EXPECT_EQ(lb(120), 1);
  EXPECT_EQ(readLw(310), 100);
  EXPECT_EQ(readLw(311), 50);
  EXPECT_EQ(lb(121), 1) << "inverted by the serving side";
  EXPECT_EQ(readLw(312), 0);
  EXPECT_EQ(readLw(313), 9) << "another word mode leaves the value";
  tick();
  press(c);
  EXPECT_EQ(lb(121), 0);
  EXPECT_EQ(readLw(311), 50);
}

TEST_F(Wordmode, MultiOperationOffsetAndLength) {
  // 17 operations: the first 16 are kept.
  pb::MultiOperDesc d;
  d.face = colourFace(10, 10, lwWord(300));
  for (int i = 0; i < 17; ++i)
    d.opers.push_back({770, lwWord(320 + static_cast<uint32_t>(i)), 0, {i + 1, 0, 0, 0}});
  for (int i = 0; i < 17; ++i) setLw(320 + i, 0);
  reopen({{0x312, multiOper(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpMultiOper>(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count, 16);
  tick();
  press(c);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(readLw(320 + i), i + 1) << i;
  EXPECT_EQ(readLw(336), 0);
  // A register offset of the button moves every operation by it.
  for (int i = 0; i < 17; ++i) setLw(340 + i, 0);
  c->offsetValues[VCmpMessage::kGroupMain] = 20;
  c->doOffsetReg();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c->opers[i].reg->addr.address, 340u + static_cast<uint32_t>(i));
  c->buttonUpingCmp();
  tick();
  press(c);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(readLw(340 + i), i + 1) << i;
}

TEST_F(Wordmode, MultiOperationStopFlagAndQueuedPress) {
  // Operations on a server that is not there: the multi-register write stays queued.
  for (uint32_t option : {0u, 1u}) {
    SCOPED_TRACE(option);
    pb::MultiOperDesc d;
    d.face = colourFace(10, 10, lwWord(300));
    d.option = option;
    d.opers = {{770, client_test::plcWord(kRemoteId, 40), 0, {1, 0, 0, 0}}, {769, lbBit(130), 0, {}}};
    reopen({{0x312, multiOper(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpMultiOper>(0);
    ASSERT_NE(c, nullptr);
    tick();
    EXPECT_EQ(press(c) & 2, 0);
    c->buttonUpingCmp();
    ASSERT_EQ(VCmpMessage::IncludeWrRegItem(c), 1);
    const auto* order = static_cast<const VMultRegCtrl*>(VRegWrCtrl::fromNode(VCmpMessage::RegWrHead.next));
    EXPECT_EQ(order->count, 2);
    EXPECT_EQ(order->flags & VCmpMultiOper::kStopFlag, option != 0 ? VCmpMultiOper::kStopFlag : 0u);
    EXPECT_EQ(order->kinds[0], VRegWrCtrl::kWrite);
    EXPECT_EQ(order->datas[0][0], 1);
    EXPECT_EQ(order->kinds[1], VRegWrCtrl::kWrite);
    EXPECT_EQ(order->targets[0].address, 40u);
    EXPECT_EQ(order->targets[1].address, 130u);
    // A second press while the first is queued: refused, nothing added.
    EXPECT_EQ(press(c) & 2, 2);
    c->buttonUpingCmp();
    int orders = 0;
    for (const VListHead* n = VCmpMessage::RegWrHead.next; n != &VCmpMessage::RegWrHead; n = n->next)
      ++orders;
    EXPECT_EQ(orders, 1);
    // The first operation fails (no server answers): the stop flag keeps the second unwritten.
    lw().clrLBDat(130, 1);
    for (int i = 0; i < 20 && !VCmpMessage::RegWrHead.empty(); ++i) VCmpMessage::writeRegsPass();
    ASSERT_TRUE(VCmpMessage::RegWrHead.empty());
    EXPECT_EQ(lb(130), option != 0 ? 0 : 1);
  }
}

TEST_F(Wordmode, FactoryRows) {
  const CmpVariant v = VCmpFactory::current();
  for (int32_t code : {0x202, 0x302, 0x304, 0x312})
    EXPECT_NE(VCmpFactory::rowOf(code, v).make, nullptr) << code;
}

}  // namespace
}  // namespace bitmode_test
