// The two-state components on the panel's own registers: the face record, the lamp's thirteen
// modes on a stepped tick, the set button's and switch's presses, releases and window events, and
// the pulse (mode 256) on a local bit.
#include <cstdio>

#include "gui/base/VHmiFile.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/graphics/VImage.h"
#include "gui/services/VBackLight.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/pictures.h"

namespace bitmode_test {
namespace {

// The state the image shows: 0 or 1 by the colour at its centre, -1 for anything else.
int drawnState(const VCmpBase* c) {
  const uint32_t p = screen_test::px(c->image, 20, 10);
  return p == kColour0 ? 0 : p == kColour1 ? 1 : -1;
}

// Where the face's constructor leaves the project file for the kind's own fields.
struct FacePosition : VCmpBitmode {
  explicit FacePosition(int offset) : VCmpBitmode(offset), at(std::ftell(pfile)) {}
  long at;
};

VRegAddr lwWord(uint32_t a) {
  VRegAddr r = regcomm_test::regAddr(255, 2, a, 1, kNativeId);
  return r;
}

class Bitmode : public BitEnv {
 protected:
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
};

// ---- the face record ----

TEST_F(Bitmode, FaceRecordTablesAndFilePosition) {
  struct Case {
    const char* name;
    std::vector<int32_t> pictures;
    int maps;  // vector maps written (first n of two)
    int16_t textKind;
    bool texts;
    uint32_t pic0, pic1;
    bool map0, map1, text0, text1, live;
  };
  const Case cases[] = {
      {"nothing: never painted", {}, 0, 1, false, 0, 0, false, false, false, false, false},
      {"one entry each: state 1 has none", {7}, 1, 1, false, 7, 0, true, false, false, false, true},
      {"three entries: two used", {7, 8, 9}, 2, 1, false, 7, 8, true, true, false, false, true},
      {"labels", {}, 0, 1, true, 0, 0, false, false, true, true, true},
      {"text kind 0 drops the texts", {}, 0, 0, true, 0, 0, false, false, false, false, true},
      {"text kind 4 drops the texts", {}, 0, 4, true, 0, 0, false, false, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pb::BitLampDesc d;
    d.face = colourFace(10, 10, lwWord(300));
    d.face.vectmaps.resize(static_cast<size_t>(k.maps));
    if (k.name == std::string("three entries: two used")) d.face.vectmaps.push_back(d.face.vectmaps[0]);
    d.face.pictures = k.pictures;
    d.face.textKind = k.textKind;
    if (k.texts) d.face.texts = {u"0", u"1"};
    d.face.keyCode = 5;
    d.mode = 0x1234;
    openWindow({{0x201, lamp(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpBitmodeDisp>(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->picIds[0], k.pic0);
    EXPECT_EQ(c->picIds[1], k.pic1);
    EXPECT_EQ(c->vectmaps[0].count > 0, k.map0);
    EXPECT_EQ(c->vectmaps[1].count > 0, k.map1);
    EXPECT_EQ(c->texts[0] != nullptr, k.text0);
    EXPECT_EQ(c->texts[1] != nullptr, k.text1);
    EXPECT_EQ((c->flags & VKvWidget::kShown) != 0, k.live);
    EXPECT_EQ(c->mode, 0x1234);
    EXPECT_EQ(c->isKeyMatch(5), 1);
    EXPECT_EQ(c->isKeyMatch(6), 0);
    EXPECT_EQ(c->getImageBuf(2), nullptr);
    EXPECT_EQ(c->getImageBuf(-1), nullptr);
    // A component built on its own leaves the file at offset 20 of the face record, whatever
    // tables were visited.
    FacePosition again(static_cast<int>(offsets_[0]));
    EXPECT_EQ(again.at, static_cast<long>(offsets_[0] + 24 + 20));
    EXPECT_EQ(again.kindFieldsAt(), static_cast<int>(offsets_[0] + 24 + 20));
    closeWindow();
    offsets_.clear();
  }
}

TEST_F(Bitmode, DispStateDrawsStateAndOne) {
  pb::BitLampDesc d;
  d.face = colourFace(10, 10, lwWord(300));
  openWindow({{0x201, lamp(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeDisp>(0);
  ASSERT_NE(c, nullptr);
  const int expect[] = {0, 1, 0, 1};
  for (int s = 0; s < 4; ++s) {
    c->dispState(s);
    EXPECT_EQ(drawnState(c), expect[s]) << "state " << s;
  }
}

// ---- the lamp ----

TEST_F(Bitmode, LampModesPerTick) {
  // (live bit, drawn state) per tick after the value of that tick was set.
  using Seen = std::vector<std::pair<int, int>>;
  struct Case {
    int32_t mode, period;
    std::vector<int> values;
    Seen seen;
  };
  const std::vector<int> up = {1, 1, 1, 0, 0, 0};
  const Case cases[] = {
      {0, 1, {0, 1, 1, 0}, {{1, 0}, {1, 1}, {1, 1}, {1, 0}}},
      {1, 1, up, {{1, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}},
      {2, 1, up, {{1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 0}}},
      {3, 1, up, {{1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 0}, {1, 0}}},
      {4, 1, up, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 0}, {1, 0}}},
      {5, 1, up, {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 1}}},
      {6, 1, up, {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 0}, {1, 1}}},
      {7, 1, up, {{1, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 1}}},
      {8, 1, up, {{1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {9, 1, up, {{1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 1}, {1, 1}}},
      {10, 1, up, {{1, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 0}}},
      {11, 1, up, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 1}}},
      {12, 1, up, {{1, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 0}}},
      // Mode 8, period 5: vanishes and reappears every 5 ticks while on; state 1 steadily once off.
      {8,
       5,
       {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
       {{1, 1},
        {0, 1},
        {0, 1},
        {0, 1},
        {0, 1},
        {0, 1},
        {1, 1},
        {1, 1},
        {1, 1},
        {1, 1},
        {1, 1},
        {1, 1},
        {1, 1}}},
      // Mode 5 blinks state 1 while off, state 0 steadily while on.
      {5, 2, {0, 0, 0, 0, 1, 1, 1}, {{1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 0}}},
      // Mode 6 alternates from state 1 when the bit becomes 0.
      {6, 1, {1, 0, 0, 0, 1}, {{1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}}},
      // Periods 0 and -3 are taken as 1.
      {1, 0, {1, 1, 1, 1}, {{1, 0}, {0, 0}, {1, 0}, {0, 0}}},
      {4, -3, {0, 0, 0, 0}, {{1, 0}, {0, 0}, {1, 0}, {0, 0}}},
      // 2 is off, 3 is on.
      {0, 1, {2, 3, 2, 3}, {{1, 0}, {1, 1}, {1, 0}, {1, 1}}},
      // Outside the table: as mode 0.
      {13, 1, {0, 1, 1, 0}, {{1, 0}, {1, 1}, {1, 1}, {1, 0}}},
      {-1, 1, {1, 0}, {{1, 1}, {1, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("mode " + std::to_string(k.mode) + " period " + std::to_string(k.period));
    pb::BitLampDesc d;
    d.face = colourFace(10, 10, lwWord(300));
    d.mode = k.mode;
    d.period = k.period;
    openWindow({{0x201, lamp(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpBitmodeDisp>(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
    EXPECT_EQ(c->period, std::max(k.period, 1));
    Seen seen;
    for (int v : k.values) {
      setLw(300, v);
      tick();
      seen.emplace_back((c->flags & VKvWidget::kShown) != 0 ? 1 : 0, drawnState(c));
    }
    EXPECT_EQ(seen, k.seen);
    closeWindow();
  }
}

TEST_F(Bitmode, LampKeepsItsLookWithoutAValue) {
  pb::BitLampDesc d;
  d.face = colourFace(10, 10, lwWord(300));
  d.mode = 8;
  openWindow({{0x201, lamp(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeDisp>(0);
  setLw(300, 1);
  tick();
  ASSERT_EQ(drawnState(c), 1);
  // The buffer loses its value: no blink steps, nothing drawn.
  c->theReg()->row->filled = 0;
  uint8_t* rec = c->theReg()->row->getObjBuf(c->theReg()->slot);
  for (int i = 0; i < 4; ++i) {
    rec[0] = 0;
    tick();
    EXPECT_NE(c->flags & VKvWidget::kShown, 0u);
  }
}

// ---- set button and switch on local bits ----

TEST_F(Bitmode, SetButtonModesOnALocalBit) {
  struct Case {
    uint16_t mode;
    int before, after;
    int beep;
  };
  const Case cases[] = {{0, 0, 1, 1}, {1, 1, 0, 1}, {2, 0, 1, 1}, {2, 1, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE("mode " + std::to_string(k.mode) + " from " + std::to_string(k.before));
    pb::BitSetDesc d;
    d.face = colourFace(10, 10, lbBit(100));
    d.mode = k.mode;
    k.before ? lw().setLBDat(100, 1) : lw().clrLBDat(100, 1);
    openWindow({{0x301, setButton(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpBitmodeSet>(0);
    ASSERT_NE(c, nullptr);
    // Only the inverting mode reads its register through the buffer.
    EXPECT_EQ(c->theReg()->flag & 1, k.mode == 2 ? 1 : 0);
    tick();
    EXPECT_EQ(drawnState(c), 0);
    EXPECT_EQ(press(c), k.beep);
    EXPECT_EQ(drawnState(c), 1) << "the pressed face";
    EXPECT_EQ(lb(100), k.after);
    EXPECT_EQ(c->buttonUpingCmp(), 1);
    EXPECT_EQ(drawnState(c), 0);
    closeWindow();
  }
}

TEST_F(Bitmode, InversionLogsOnOrOff) {
  pb::BitSetDesc d;
  d.face = colourFace(10, 10, lbBit(100));
  d.mode = 2;
  d.control.extended.emplace();
  d.control.extended->flags = 0x2000;  // the operation log
  d.control.logText = u"Pump";
  lw().clrLBDat(100, 1);
  openWindow({{0x301, setButton(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeSet>(0);
  ASSERT_NE(c, nullptr);
  tick();
  press(c);
  c->buttonUpingCmp();
  tick();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(lb(100), 0);
  EXPECT_EQ(drainLog(), (std::vector<std::u16string>{u"\tPump(ON)", u"\tPump(OFF)"}));
}

TEST_F(Bitmode, EventModesWriteOnTheirEventOnly) {
  // A press on mode 4-15 gives the pressed face and beep bit 2 and writes nothing.
  for (uint16_t mode = 4; mode <= 15; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    lw().clrLBDat(100, 1);
    pb::BitSetDesc d;
    d.face = colourFace(10, 10, lbBit(100));
    d.mode = mode;
    openWindow({{0x301, setButton(d)}});
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpBitmodeSet>(0);
    ASSERT_NE(c, nullptr);
    // Mode 4 writes when the window opened.
    EXPECT_EQ(lb(100), mode == 4 ? 1 : 0);
    lw().clrLBDat(100, 1);
    EXPECT_EQ(press(c), 2);
    EXPECT_EQ(drawnState(c), 1);
    EXPECT_EQ(lb(100), 0);
    c->buttonUpingCmp();
    closeWindow();
    // Mode 6 writes as its window closes.
    EXPECT_EQ(lb(100), mode == 6 ? 1 : 0);
  }
}

TEST_F(Bitmode, BacklightOffWritesModeTwelveOnly) {
  pb::BitSetDesc on, off, other;
  on.face = colourFace(10, 10, lbBit(110));
  on.mode = 12;
  off.face = colourFace(60, 10, lbBit(111));
  off.mode = 13;
  other.face = colourFace(110, 10, lbBit(112));
  other.mode = 14;
  lw().clrLBDat(110, 3);
  lw().setLBDat(111, 1);
  backLight(1);
  openWindow({{0x301, setButton(on)}, {0x301, setButton(off)}, {0x301, setButton(other)}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(lw().readLBDat(110, 3), 0b010);
  ASSERT_EQ(backLight(0), 1);
  EXPECT_EQ(lw().readLBDat(110, 3), 0b001);
  // An already dark backlight switched off again writes nothing.
  lw().clrLBDat(110, 1);
  EXPECT_EQ(backLight(0), 0);
  EXPECT_EQ(lw().readLBDat(110, 3), 0b000);
  backLight(1);
}

TEST_F(Bitmode, MomentaryOnALocalBit) {
  pb::BitSetDesc d;
  d.face = colourFace(10, 10, lbBit(101));
  d.mode = 3;
  lw().clrLBDat(101, 1);
  openWindow({{0x301, setButton(d)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeSet>(0);
  ASSERT_NE(c, nullptr);
  // Held over ticks: 1 in the next tick, 0 at the release.
  tick();
  press(c);
  EXPECT_NE(c->flags & VCmpBitmodeWrite::kLocking, 0u);
  turn();
  EXPECT_EQ(lb(101), 0) << "never in the tick of the press";
  tick();
  EXPECT_EQ(lb(101), 1);
  tick();
  EXPECT_EQ(lb(101), 1);
  c->buttonUpingCmp();
  EXPECT_EQ(lb(101), 0);
  EXPECT_EQ(c->flags & VCmpBitmodeWrite::kLocking, 0u);
  // Tapped within a tick: one pulse, 1 at once and 0 again within two ticks.
  tick();
  press(c);
  c->buttonUpingCmp();
  EXPECT_EQ(lb(101), 1);
  turn();
  EXPECT_EQ(lb(101), 1) << "the reset waits for a later tick";
  tick();
  tick();
  EXPECT_EQ(lb(101), 0);
}

TEST_F(Bitmode, PulseOnLocalBitsAndASecondWhilePending) {
  VModeSetReg a;
  a.addr = lbBit(100);
  a.op.mode = VModeSetReg::kModePulse;
  lw().clrLBDat(100, 2);
  EXPECT_EQ(VCmpMessage::readChangeWriteCommDat(&a, 9, 0), 1);
  EXPECT_EQ(lb(100), 1);
  // A second pulse while the first waits leaves its register unchanged.
  VModeSetReg b = a;
  b.addr = lbBit(101);
  EXPECT_EQ(VCmpMessage::readChangeWriteCommDat(&b, 9, 0), 1);
  EXPECT_EQ(lb(101), 0);
  lw().setLBDat(101, 1);
  EXPECT_EQ(VCmpMessage::readChangeWriteCommDat(&b, 9, 0), 1);
  EXPECT_EQ(lb(101), 1);
  // The first main-loop turn of the same tick keeps it; the next tick's turn clears it.
  disposeProcMsg();
  EXPECT_EQ(lb(100), 1);
  timer_info.fetch_add(1);
  disposeProcMsg();
  EXPECT_EQ(lb(100), 0);
  EXPECT_EQ(VModeSetReg::pendingPulse.count, 0);
  EXPECT_TRUE(VModeSetReg::pulseFree());
  // Free again: a new pulse on LB 101 (still 1) takes.
  lw().clrLBDat(101, 1);
  EXPECT_EQ(VCmpMessage::readChangeWriteCommDat(&b, 9, 0), 1);
  EXPECT_EQ(lb(101), 1);
  timer_info.fetch_add(1);
  disposeProcMsg();
  EXPECT_EQ(lb(101), 0);
}

TEST_F(Bitmode, WindowClosedWhileMomentaryHeldWritesZero) {
  pb::BitSetDesc d;
  d.face = colourFace(10, 10, lbBit(102));
  d.mode = 3;
  pb::BitSwitchDesc s;
  s.face = colourFace(60, 10, lbBit(200));
  s.write = lbBit(103);
  s.mode = 3;
  lw().clrLBDat(102, 2);
  openWindow({{0x301, setButton(d)}, {0x303, switchOf(s)}});
  if (HasFatalFailure()) return;
  tick();
  press(cmp(0));
  press(cmp(1));
  tick();
  EXPECT_EQ(lw().readLBDat(102, 2), 0b11);
  closeWindow();
  EXPECT_EQ(lw().readLBDat(102, 2), 0b00);
}

TEST_F(Bitmode, SwitchShowsItsMainBitAndWritesTheOther) {
  pb::BitSwitchDesc s;
  s.face = colourFace(10, 10, lbBit(200));
  s.write = lbBit(201);
  s.mode = 2;
  lw().clrLBDat(200, 2);
  openWindow({{0x303, switchOf(s)}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeSwitch>(0);
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_EQ(drawnState(c), 0);
  // The write register follows the press; the face follows the main bit alone.
  press(c);
  EXPECT_EQ(c->buttonUpingCmp(), 0);
  EXPECT_EQ(lw().readLBDat(200, 2), 0b10);
  tick();
  EXPECT_EQ(drawnState(c), 0);
  lw().setLBDat(200, 1);
  tick();
  EXPECT_EQ(drawnState(c), 1);
  lw().clrLBDat(201, 1);
  tick();
  EXPECT_EQ(drawnState(c), 1);
}

TEST_F(Bitmode, OldFormatsHaveNoSoundOrControlBlock) {
  for (int32_t version : {23, 24, 25}) {
    SCOPED_TRACE(version);
    pb::BitSetDesc d;
    d.face = colourFace(10, 10, lbBit(100));
    d.mode = 0;
    lw().clrLBDat(100, 1);
    openWindow({{0x301, setButton(d, version)}}, version);
    if (HasFatalFailure()) return;
    auto* c = cmp<VCmpBitmodeSet>(0);
    ASSERT_NE(c, nullptr);
    tick();
    press(c);
    EXPECT_EQ(lb(100), 1);
    closeWindow();
  }
}

TEST_F(Bitmode, FactoryRows) {
  const CmpVariant v = VCmpFactory::current();
  EXPECT_NE(VCmpFactory::rowOf(0x201, v).make, nullptr);
  EXPECT_NE(VCmpFactory::rowOf(0x301, v).make, nullptr);
  EXPECT_NE(VCmpFactory::rowOf(0x303, v).make, nullptr);
  EXPECT_EQ(VCmpBitmodeSet::eventOfMode(3), 0);
  EXPECT_EQ(VCmpBitmodeSet::eventOfMode(16), 0);
  const int events[] = {258, 258, 259, 259, 261, 261, 262, 262, 203, 203, 201, 201};
  for (uint32_t m = 4; m <= 15; ++m) EXPECT_EQ(VCmpBitmodeSet::eventOfMode(m), events[m - 4]);
}

}  // namespace
}  // namespace bitmode_test
namespace bitmode_test {
namespace {

// The state pictures from the project file, each of its own colour.
TEST_F(Bitmode, PicturesOfTheStates) {
  pb::BitLampDesc d;
  d.face = face(10, 10, lwWord(300));
  d.face.texts = {std::nullopt, u"1"};
  d.face.textColour = 0xFFFF;
  d.face.pictures = {1, 1};
  // The pictures behind the lamp's own records; their offsets are their ids.
  auto writer = [&](uint32_t at, uint32_t* end) {
    uint32_t next = 0;
    pb::bitLampRecords(at, d, 26, &next);
    std::vector<pb::RawRecord> out;
    for (int i = 0; i < 2; ++i) {
      const uint16_t colour = i ? kColour1 : kColour0;
      pb::Picture p;
      p.width = 40;
      p.height = 20;
      const uint32_t row = pb::pictureRowBytes(40, 16);
      p.pixels.assign(row * 20, 0);
      for (uint32_t k = 0; k < row * 20; k += 2) {
        p.pixels[k] = colour & 0xFF;
        p.pixels[k + 1] = colour >> 8;
      }
      d.face.pictures[static_cast<size_t>(i)] = static_cast<int32_t>(next);
      out.push_back({next, pb::encodePicture(p, 16)});
      next = (next + static_cast<uint32_t>(out.back().bytes.size()) + 3) & ~3u;
    }
    for (auto& r : pb::bitLampRecords(at, d, 26, nullptr)) out.push_back(r);
    *end = next;
    return out;
  };
  openWindow({{0x201, writer}});
  if (HasFatalFailure()) return;
  auto* c = cmp<VCmpBitmodeDisp>(0);
  ASSERT_NE(c, nullptr);
  setLw(300, 1);
  tick();
  EXPECT_EQ(screen_test::px(c->image, 1, 1), kColour1);
  EXPECT_NE(c->texts[1], nullptr);
  EXPECT_EQ(c->texts[0], nullptr);
  setLw(300, 0);
  tick();
  EXPECT_EQ(screen_test::px(c->image, 1, 1), kColour0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(screen_test::px(c->image, x, y), kColour0) << "state 0 has no text";
}

}  // namespace
}  // namespace bitmode_test
