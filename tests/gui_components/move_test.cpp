// The moving and the animated component built by the real factory from builder records in an
// opened window, on the panel's own words: the place each move mode gives for its values and
// ranges (record and limit register, each in its own field order, formats 25 and 26), ranges and
// corners at the edges of 32 and 16 bits, a limit register that is not valid, the animated
// component's points and both places repainted; and the records as the builder lays them out.
#include "gui/components/VCmpMove.h"
#include "shared/byteio.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/motion.h"

namespace bitmode_test {
namespace {

constexpr int kX = 30, kY = 40, kW = 20, kH = 10;  // the record's rectangle in the window
constexpr uint32_t kFaces[] = {0x001F, 0xF800};

VRegAddr lwWords(uint32_t a, int16_t count) { return regcomm_test::regAddr(255, 2, a, count, kNativeId); }

// A word face of two states on LW 300 and its followers: each state a filled rectangle.
pb::WordModeFace face(int16_t elements) {
  pb::WordModeFace f;
  f.left = kX;
  f.top = kY;
  f.right = kX + kW - 1;
  f.bottom = kY + kH - 1;
  f.reg = lwWords(300, elements);
  f.states = 2;
  for (uint32_t c : kFaces) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kW - 1, kH - 1, c);
    s.brushStyle = 1;
    s.brushFore = c;
    f.vectmaps.push_back({s});
  }
  return f;
}

pb::MoveDesc move(int32_t mode, pb::MoveRanges x, pb::MoveRanges y = {}, int16_t elements = 2) {
  pb::MoveDesc d;
  d.face = face(elements);
  d.mode = mode;
  d.x = x;
  d.y = y;
  return d;
}

int shownState(const VCmpBase* c) {
  const uint32_t p = screen_test::px(c->image, kW / 2, kH / 2);
  return p == kFaces[0] ? 0 : p == kFaces[1] ? 1 : -1;
}

class Motion : public BitEnv {
 protected:
  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  void setWords(const std::vector<int>& words) {
    int a = 300;
    for (int v : words) setLw(a++, v);
  }
  VCmpMove* openMove(const pb::MoveDesc& d, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(
        {{0x205, [d, version](uint32_t at, uint32_t* end) { return pb::moveRecords(at, d, version, end); }}},
        version);
    return cmp<VCmpMove>(0);
  }
  VCmpAnimate* openAnimate(const pb::AnimateDesc& d) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow({{0x206, [d](uint32_t at, uint32_t* end) { return pb::animateRecords(at, d, 26, end); }}});
    return cmp<VCmpAnimate>(0);
  }
  // Whether the window's invalid rectangles hold r.
  bool invalid(const VRect& r) const {
    for (int i = 0; i < win_.invalidCount && i < VManageWindow::kInvalidMax; ++i)
      if (win_.invalidRects[i] == r) return true;
    return false;
  }
};

TEST_F(Motion, EachModePlacesTheComponentByItsValues) {
  const pb::MoveRanges x100{0, 100, 0, 200}, y10{0, 10, 0, 100};
  struct Case {
    const char* name;
    pb::MoveDesc d;
    int32_t version;
    std::vector<int> words;  // LW 300 (the state), 301, 302
    int dx, dy;              // from the origin
  };
  const Case cases[] = {
      {"mode 3 at 50 of 0-100 onto 0-200", move(3, x100), 26, {0, 50}, 100, 0},
      {"mode 3 at 150: the end of the range", move(3, x100), 26, {0, 150}, 200, 0},
      {"mode 3 at -5: its start", move(3, x100), 26, {0, -5}, 0, 0},
      {"mode 5 at 0: reverse from the far end", move(5, x100), 26, {0, 0}, 200, 0},
      {"mode 4: the X ranges downwards", move(4, x100), 26, {0, 25}, 0, 50},
      {"mode 6: reverse downwards", move(6, x100), 26, {0, 25}, 0, 150},
      {"mode 0 at 0xFFFF of a 16-bit word: 1 left", move(0, x100), 26, {0, 0xFFFF}, -1, 0},
      {"mode 0 at 120 raw", move(0, x100), 26, {0, 120}, 120, 0},
      {"mode 1 at 7 raw", move(1, x100), 26, {0, 7}, 0, 7},
      {"mode 2 of three elements", move(2, x100, {}, 3), 26, {0, 5, -3}, 5, -3},
      {"mode 2 of two elements: no value 2", move(2, x100), 26, {0, 5, 9}, 5, -1},
      {"mode 7", move(7, x100, y10, 3), 26, {0, 25, 3}, 50, 30},
      {"mode 8", move(8, x100, y10, 3), 26, {0, 25, 3}, 50, 70},
      {"mode 9", move(9, x100, y10, 3), 26, {0, 25, 3}, 150, 30},
      {"mode 10", move(10, x100, y10, 3), 26, {0, 25, 3}, 150, 70},
      {"mode 7 at format 25: no Y ranges", move(7, x100, y10, 3), 25, {0, 25, 3}, 50, 0},
      {"mode 10 at format 25", move(10, x100, y10, 3), 25, {0, 25, 3}, 150, 0},
      {"mode 11: the origin", move(11, x100), 26, {1, 50}, 0, 0},
      {"mode -1: the origin", move(-1, x100), 26, {1, 50}, 0, 0},
      {"an empty record range is one unit", move(3, {40, 40, 0, 200}), 26, {0, 41}, 200, 0},
      {"values 0-2,000,000,000 onto as many pixels",
       move(3, {0, 2000000000, 0, 2000000000}),
       26,
       {0, 100},
       100,
       0},
      {"values +-2,000,000,000 onto 0-200", move(3, {-2000000000, 2000000000, 0, 200}), 26, {0, 0}, 100, 0},
      // 0 is 2^31 of 2^32 - 1 through the values: 2^31 back from the far end of the offsets.
      {"the widest value range onto the widest offsets",
       move(5, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}),
       26,
       {0, 0},
       -1,
       0},
      {"an empty range at the largest value", move(3, {INT32_MAX, INT32_MAX, 0, 200}), 26, {0, 100}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setWords({0, 0, 0});
    setWords(k.words);
    auto* c = openMove(k.d, k.version);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frame, VRect(kX, kY, kW, kH)) << "at its origin until the first value";
    tick();
    EXPECT_EQ(c->frame, VRect(kX + k.dx, kY + k.dy, kW, kH));
    EXPECT_EQ(c->localRect, VRect(0, 0, kW, kH));
    EXPECT_EQ(shownState(c), k.words[0]);
  }
}

TEST_F(Motion, TheCornerKeepsTheWholeRectangleWithinSixteenBits) {
  struct Case {
    const char* name;
    pb::MoveDesc d;
    std::vector<int> words;
    int left, top;
  };
  const Case cases[] = {
      {"raw right past 32,767", move(0, {}), {0, 32767}, INT16_MAX - (kW - 1), kY},
      {"raw left to -32,768", move(0, {}), {0, -32768}, kX - 32768, kY},
      {"scaled right past 32,767", move(3, {0, 100, 0, 100000}), {0, 100}, INT16_MAX - (kW - 1), kY},
      {"scaled left below -32,768", move(3, {0, 100, 0, -100000}), {0, 100}, INT16_MIN, kY},
      {"scaled down past 32,767", move(4, {0, 100, 0, 100000}), {0, 100}, kX, INT16_MAX - (kH - 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setWords(k.words);
    auto* c = openMove(k.d);
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    tick();
    EXPECT_EQ(c->frame.left, k.left);
    EXPECT_EQ(c->frame.top, k.top);
    EXPECT_EQ(c->frame.width(), kW);
    EXPECT_EQ(c->frame.height(), kH);
    EXPECT_GE(c->frame.right, c->frame.left);
  }
}

TEST_F(Motion, AMoveRepaintsTheOldPlaceAndTheNew) {
  setWords({0, 10});
  auto* c = openMove(move(0, {}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  const VRect first(kX + 10, kY, kW, kH);
  EXPECT_EQ(c->frame, first);
  win_.invalidCount = 0;
  setLw(301, 60);
  tick();
  const VRect second(kX + 60, kY, kW, kH);
  ASSERT_NE(c->getDirtyRect(0), nullptr);
  EXPECT_EQ(*c->getDirtyRect(0), second);
  ASSERT_NE(c->getDirtyRect(1), nullptr);
  EXPECT_EQ(*c->getDirtyRect(1), first);
  EXPECT_EQ(c->getDirtyRect(2), nullptr);
  EXPECT_TRUE(invalid(second));
  EXPECT_TRUE(invalid(first));
  // The window paints its brush over the old place and the component at the new one.
  win_.update();
  EXPECT_EQ(screen_test::px(win_.image, first.left + 2, kY + 2), 0u);
  EXPECT_EQ(screen_test::px(win_.image, second.left + 2, kY + 2), kFaces[0]);
  // Values that stay: nothing to repaint. A state alone: the place, no old one.
  win_.invalidCount = 0;
  tick();
  EXPECT_EQ(win_.invalidCount, 0);
  setLw(300, 1);
  tick();
  EXPECT_EQ(c->getDirtyRect(1), nullptr);
  EXPECT_EQ(win_.invalidCount, 1);
  EXPECT_EQ(shownState(c), 1);
  // States beyond the table are its last one.
  for (int s : {2, 0xFFFF}) {
    setLw(300, 0);
    tick();
    setLw(300, s);
    tick();
    EXPECT_EQ(c->lastValue, 1) << s;
    win_.invalidCount = 0;
    tick();
    EXPECT_EQ(win_.invalidCount, 0) << "no change every scan";
  }
}

TEST_F(Motion, RangesFromTheLimitRegisterMinFirst) {
  // The record max first (10-110 onto 20-220), the register min first with the same ranges.
  pb::MoveDesc d = move(3, {10, 110, 20, 220});
  setWords({0, 60});
  auto* fromRecord = openMove(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(fromRecord, nullptr);
  tick();
  EXPECT_EQ(fromRecord->frame.left, kX + 120);
  d.x = {};
  d.option = VCmpMove::kLimitRegister;
  d.limit = lwWords(310, 4);
  for (int i = 0; i < 4; ++i) setLw(310 + i, std::array<int, 4>{10, 110, 20, 220}[i]);
  auto* c = openMove(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->regs[VCmpMove::kGroupLimit].part, nullptr);
  tick();
  EXPECT_EQ(c->frame.left, kX + 120);
  EXPECT_EQ(c->getLimits(), 1) << "unchanged";
  // min 10 and max 10: the value range becomes 10-11, the offsets 20-220 stay.
  setLw(311, 10);
  tick();
  EXPECT_EQ(c->x.valueMin, 10);
  EXPECT_EQ(c->x.valueMax, 11);
  EXPECT_EQ(c->frame.left, kX + 220);
  EXPECT_EQ(c->getLimits(), 1) << "the register still sends 10 and 10: no change, no repaint";
  win_.invalidCount = 0;
  tick();
  EXPECT_EQ(win_.invalidCount, 0);
  // An empty offset range is one unit too.
  setLw(313, 20);
  tick();
  EXPECT_EQ(c->x.offsetMin, 20);
  EXPECT_EQ(c->x.offsetMax, 21);
  EXPECT_EQ(c->frame.left, kX + 21);
  // Modes 7-10 take the Y ranges from elements 4-7.
  pb::MoveDesc xy = move(7, {}, {}, 3);
  xy.option = VCmpMove::kLimitRegister;
  xy.limit = lwWords(310, 8);
  const int limits[] = {0, 100, 0, 200, 0, 10, 0, 100};
  for (int i = 0; i < 8; ++i) setLw(310 + i, limits[i]);
  setWords({0, 25, 3});
  auto* both = openMove(xy);
  if (HasFatalFailure()) return;
  ASSERT_NE(both, nullptr);
  tick();
  EXPECT_EQ(both->frame.topLeft(), VPoint(kX + 50, kY + 30));
  // Format 24 has no option word: the record's ranges hold.
  auto* old = openMove(d, 24);
  if (HasFatalFailure()) return;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->regs[VCmpMove::kGroupLimit].part, nullptr);
  EXPECT_EQ(old->getLimits(), 1);
}

TEST_F(Motion, ALimitRegisterThatIsNotValidKeepsThePlaceWhileTheStateFollows) {
  pb::MoveDesc d = move(3, {});
  d.option = VCmpMove::kLimitRegister;
  d.limit = client_test::plcWord(kRemoteId, 20, 4);
  setWords({0, 50});
  auto* c = openMove(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  const VCommParts* l = c->regs[VCmpMove::kGroupLimit].part;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->row, nullptr);
  l->row->filled = 0;  // the block read is left out: the test sets the buffer
  uint8_t* rec = l->row->getObjBuf(l->slot);
  rec[0] = 0;
  EXPECT_EQ(c->getLimits(), 0);
  tick();
  EXPECT_EQ(c->frame, VRect(kX, kY, kW, kH));
  EXPECT_EQ(shownState(c), 0);
  setLw(300, 1);
  setLw(301, 80);
  tick();
  EXPECT_EQ(c->frame, VRect(kX, kY, kW, kH)) << "kept";
  EXPECT_EQ(shownState(c), 1) << "the state follows";
  // Valid with 0-100 onto 0-200: the cached value 80 moves it.
  rec[0] = 1;
  VRegBuf v(l->addr, static_cast<void*>(rec + 1), 2);
  for (int i = 0; i < 4; ++i) v.set(i, std::array<int, 4>{0, 100, 0, 200}[i]);
  tick();
  EXPECT_EQ(c->frame, VRect(kX + 160, kY, kW, kH));
}

TEST_F(Motion, TheRecordsAsTheBuilderLaysThemOut) {
  pb::MoveDesc d = move(9, {1, 2, 3, 4}, {5, 6, 7, 8});
  d.option = 0x1;
  d.limit = lwWords(310, 8);
  uint32_t end = 0;
  const auto recs = pb::moveRecords(1000, d, 26, &end);
  ASSERT_FALSE(recs.empty());
  const std::vector<uint8_t>& r = recs[0].bytes;
  // Rectangle, register, the word head and a text offset per state, then the kind's fields.
  const size_t at = 8 + VRegAddr::kSize + 12 + 4 * 2;
  ASSERT_GE(r.size(), at + 20);
  const int32_t fields[] = {9, 2, 1, 4, 3};  // mode, then max first
  for (int i = 0; i < 5; ++i) EXPECT_EQ(byteio::get_i32le(&r[at + 4 * i]), fields[i]) << i;
  // Behind the display block: the option word, the limit register, the Y ranges max first.
  const pb::RawRecord* tail = nullptr;
  for (const auto& x : recs)
    if (x.offset == 1000 + at + 20 + 8) tail = &x;
  ASSERT_NE(tail, nullptr);
  ASSERT_EQ(tail->bytes.size(), 4u + VRegAddr::kSize + 16u);
  EXPECT_EQ(byteio::get_u32le(tail->bytes.data()), 1u);
  EXPECT_EQ(VRegAddr::decode(tail->bytes.data() + 4), d.limit);
  const int32_t ys[] = {6, 5, 8, 7};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byteio::get_i32le(tail->bytes.data() + 20 + 4 * i), ys[i]) << i;
  // The animated component: the count, then x and y of each point.
  pb::AnimateDesc a;
  a.face = face(2);
  a.points = {{-3, 4}, {500, -600}};
  const auto arecs = pb::animateRecords(2000, a, 26);
  const std::vector<uint8_t>& b = arecs[0].bytes;
  ASSERT_GE(b.size(), at + 10);
  EXPECT_EQ(byteio::get_u16le(&b[at]), 2);
  const int16_t pts[] = {-3, 4, 500, -600};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byteio::get_i16le(&b[at + 2 + 2 * i]), pts[i]) << i;
}

// ---- the animated component ----

pb::AnimateDesc path(std::vector<pb::AnimatePoint> points) {
  pb::AnimateDesc d;
  d.face = face(2);
  d.points = std::move(points);
  return d;
}

TEST_F(Motion, AnimatedComponentStandsOnTheChosenPoint) {
  const std::vector<pb::AnimatePoint> four = {{5, 5}, {60, 5}, {60, 70}, {120, 90}};
  setWords({0, 0});
  auto* c = openAnimate(path(four));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pointCount, 4);
  EXPECT_EQ(c->frame, VRect(5, 5, kW, kH)) << "on point 0 from the start";
  tick();
  EXPECT_EQ(c->frame, VRect(5, 5, kW, kH));
  EXPECT_EQ(shownState(c), 0);
  // Index 9 of four points: the last one; both places repainted.
  win_.invalidCount = 0;
  setLw(301, 9);
  tick();
  const VRect at3(120, 90, kW, kH);
  EXPECT_EQ(c->frame, at3);
  EXPECT_EQ(c->index, 3u);
  ASSERT_NE(c->getDirtyRect(1), nullptr);
  EXPECT_EQ(*c->getDirtyRect(1), VRect(5, 5, kW, kH));
  EXPECT_TRUE(invalid(at3));
  EXPECT_TRUE(invalid(VRect(5, 5, kW, kH)));
  // Negative indexes and states are the last ones too.
  setLw(301, 1);
  tick();
  EXPECT_EQ(c->frame.topLeft(), VPoint(60, 5));
  setLw(300, 0xFFFF);
  setLw(301, 0xFFFF);
  tick();
  EXPECT_EQ(c->frame, at3);
  EXPECT_EQ(c->lastValue, 1);
  EXPECT_EQ(shownState(c), 1);
  win_.invalidCount = 0;
  tick();
  EXPECT_EQ(win_.invalidCount, 0) << "nothing changes";
}

TEST_F(Motion, AnimatedComponentWithoutPointsStaysWhereItsRecordPlacedIt) {
  setWords({0, 3});
  auto* c = openAnimate(path({}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pointCount, 0);
  tick();
  EXPECT_EQ(c->frame, VRect(kX, kY, kW, kH));
  EXPECT_EQ(c->getDirtyRect(1), nullptr);
  setLw(300, 1);
  tick();
  EXPECT_EQ(c->frame, VRect(kX, kY, kW, kH));
  EXPECT_EQ(shownState(c), 1) << "the state still follows";
}

TEST_F(Motion, AnimatedComponentDoesNothingWhileItsRegisterCannotBeRead) {
  pb::AnimateDesc d = path({{5, 5}, {60, 5}});
  d.face.reg = client_test::plcWord(kRemoteId, 20, 2);
  auto* c = openAnimate(d);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  const VCommParts* p = c->theReg();
  ASSERT_NE(p->row, nullptr);
  p->row->filled = 0;
  uint8_t* rec = p->row->getObjBuf(p->slot);
  rec[0] = 0;
  EXPECT_EQ(c->isRefreshCmp(), 0);
  EXPECT_EQ(c->refreshState(), VCmpBase::kRefreshWait);
  rec[0] = 1;
  VRegBuf(p->addr, static_cast<void*>(rec + 1), 0).set(1, 1);
  EXPECT_EQ(c->isRefreshCmp(), 1);
  EXPECT_EQ(c->frame.topLeft(), VPoint(60, 5));
}

TEST_F(Motion, BothPrintTheirStateAtTheirCurrentPlace) {
  setWords({1, 70});
  auto* c = openMove(move(0, {}));
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  VMemory page(screen_test::kScreenW, screen_test::kScreenH, 16);
  for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, 0xFFFF, page.width);
  EXPECT_EQ(c->collectPrintData(page, 0), 1);
  // The window stands at (10, 20) of the screen.
  EXPECT_EQ(page.getMemPixel(10 + kX + 70 + 2, 20 + kY + 2), kFaces[1]);
  EXPECT_EQ(page.getMemPixel(10 + kX + 2, 20 + kY + 2), 0xFFFFu);
}

}  // namespace
}  // namespace bitmode_test
