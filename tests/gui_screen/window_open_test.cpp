// Opening windows from builder records: frame and local rectangle, included windows, the optional
// bytes by format version, the register offset, the refusals (also of broken counts), the frame
// rings, and the invalid rectangles with the repair that update does.
#include <gtest/gtest.h>

#include "gui/base/VTimer.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/rectlist.h"
#include "tests/gui_screen/window_env.h"
#include "tools/projectbuilder/global_tables.h"

namespace screen_test {
namespace {

using project_builder::WinComponent;
using project_builder::WinRecordDesc;

// Edges are inclusive on both sides, so win(20, 30, 119, 79) describes a window of 100 by 50
// pixels. Values are narrowed to 16 bits, and fields not set here keep the descriptor's defaults.
WinRecordDesc win(int l, int t, int r, int b) {
  WinRecordDesc w;
  w.left = static_cast<int16_t>(l);
  w.top = static_cast<int16_t>(t);
  w.right = static_cast<int16_t>(r);
  w.bottom = static_cast<int16_t>(b);
  return w;
}

// With the default edges the component is 10 by 10 pixels at the window's origin. The code is what
// TestCmp::built lists later, so tests that check build order need distinct codes.
WinComponent cmp(int32_t code, int l = 0, int t = 0, int r = 9, int b = 9, uint32_t colour = 0,
                 uint32_t fl = 0) {
  return WinComponent{code, cmpRecord(l, t, r, b, colour, fl), std::nullopt};
}

class WindowOpen : public WindowEnv {};

TEST_F(WindowOpen, FrameLocalRectangleAndHeader) {
  WinRecordDesc w = win(20, 30, 119, 79);
  w.frameColour = 0x1234;
  w.brushStyle = 1;
  w.brushFore = 0x0F0F;
  w.frameByte = 0x42;  // width 2, transparency level 1
  w.attributes = 0x09;
  w.components = {cmp(7, 1, 2, 10, 20)};
  // Number 0 is left without a record, so opening window 1 also checks that an empty table entry
  // does not shift the numbering.
  loadWindows({std::nullopt, w});

  VManageWindow m;
  ASSERT_EQ(m.open(1), 1);
  EXPECT_EQ(m.frame, VRect::fromEdges(20, 30, 119, 79));
  // The local rectangle is the frame moved to the origin: 119 - 20 = 99 and 79 - 30 = 49. The
  // image sizes below are one more, 100 by 50, because the edges are inclusive.
  EXPECT_EQ(m.localRect, VRect::fromEdges(0, 0, 99, 49));
  EXPECT_EQ(m.winNo(), 1);
  EXPECT_EQ(m.header.frameWidth(), 2);
  EXPECT_EQ(static_cast<uint32_t>(m.header.frameColour), 0x1234u);
  EXPECT_EQ(m.header.brush.style, 1u);
  EXPECT_EQ(m.attributes(), 0x09);
  EXPECT_EQ(m.recordOffset, VManageWindow::GetWinDataOffset(1));
  EXPECT_GT(m.recordOffset, 0);
  // Masking both bits and comparing with kShown alone checks two things at once: the window is
  // shown and it is no longer busy.
  EXPECT_EQ(m.flags & (VKvWidget::kBusy | VKvWidget::kShown), VKvWidget::kShown);
  EXPECT_EQ(m.image.width, 100);
  EXPECT_EQ(m.image.height, 50);
  EXPECT_EQ(m.getFrame().width, 2);
  // The component took its rectangle from its record and the window as owner.
  ASSERT_EQ(cmpCount(m), 1);
  EXPECT_EQ(cmpAt(m, 0)->frame, VRect::fromEdges(1, 2, 10, 20));
  EXPECT_EQ(cmpAt(m, 0)->ownerWin(), &m);
  EXPECT_EQ(VManageWindow::CurOperMWin(nullptr), &m);
  // Its cut rectangle is dirty on the screen.
  ASSERT_EQ(dirtyCount(), 1);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], m.calcWinCutRect());
}

TEST_F(WindowOpen, ReadWinInfoTakesTheHeadAlone) {
  WinRecordDesc w = win(4, 5, 44, 25);
  w.components = {cmp(7)};
  loadWindows({std::nullopt, w});
  VManageWindow m;
  const int off = VManageWindow::GetWinDataOffset(1);
  ASSERT_GT(off, 0);
  // On success the result is the file position 36 bytes behind the start of the record; a refused
  // number gives 0.
  EXPECT_EQ(m.readWinInfo(1), off + 36);
  EXPECT_EQ(m.frame, VRect::fromEdges(4, 5, 44, 25));
  EXPECT_EQ(m.localRect, VRect::fromEdges(0, 0, 40, 20));
  EXPECT_EQ(m.header.cmpCount, 1);
  EXPECT_EQ(cmpCount(m), 0);  // no component is built
  EXPECT_EQ(m.image.data, nullptr);
  // Window 0 has no record and window 2 lies just past the table of two, and both give 0. The
  // frame checked last is still the one from the good read, so a failed read must not touch it.
  EXPECT_EQ(VManageWindow::GetWinDataOffset(0), 0);
  EXPECT_EQ(m.readWinInfo(0), 0);
  EXPECT_EQ(m.readWinInfo(2), 0);
  EXPECT_EQ(m.frame, VRect::fromEdges(4, 5, 44, 25));
}

TEST_F(WindowOpen, IncludedWindowsBuildFirstInTheirOrder) {
  // The hundreds digit of each component code tells its window (1 for a, 2 for b, 3 for c, 4 for
  // self), so the list of built codes shows the order of the windows as well as of the components.
  WinRecordDesc a = win(0, 0, 9, 9), b = win(0, 0, 9, 9), c = win(0, 0, 9, 9), self = win(0, 0, 99, 99);
  a.components = {cmp(101), cmp(102)};
  b.components = {cmp(201)};
  c.components = {cmp(301), cmp(302), cmp(303)};
  self.components = {cmp(401)};
  // Included 1 is window 2 (b), 2 is window 0 (a), 3 is window 3 (c).
  self.included = {2, 0, 3};
  loadWindows({a, std::nullopt, b, c, self});

  VManageWindow m;
  ASSERT_EQ(m.open(4), 1);
  EXPECT_EQ(TestCmp::built, (std::vector<int32_t>{201, 101, 102, 301, 302, 303, 401}));
  // The header's count becomes the sum over the included windows and the window itself, 1 + 2 + 3
  // + 1 = 7, not the 1 of its own record.
  EXPECT_EQ(m.header.cmpCount, 7);
  EXPECT_EQ(cmpCount(m), 7);
}

TEST_F(WindowOpen, IncludedWindowsWithoutRecordAreSkipped) {
  WinRecordDesc a = win(0, 0, 9, 9), self = win(0, 0, 99, 99);
  a.components = {cmp(101)};
  self.components = {cmp(401)};
  // -1 none, window 1 has no record, window 9 is beyond the table.
  self.included = {1, 9, 0};
  loadWindows({a, std::nullopt, self});

  VManageWindow m;
  ASSERT_EQ(m.open(2), 1);
  EXPECT_EQ(TestCmp::built, (std::vector<int32_t>{101, 401}));
  // Only window 0 and the window itself count, 1 + 1 = 2; skipped entries neither add to the sum
  // nor make open fail.
  EXPECT_EQ(m.header.cmpCount, 2);
}

// The record as a version-26 file lays it out (option byte 1, grade 2, option word 1); the project
// reads only what its own version has.
TEST_F(WindowOpen, OptionalBytesByFormatVersion) {
  struct Case {
    int version;
    bool transparent;
    uint16_t optionWord;
    int grade;
  };
  // The rows sit on both sides of each threshold: the option byte counts from version 6, the grade
  // byte from 25 and the option word from 26. Below 25 the grade comes from the attributes, where
  // 0x30 >> 4 gives 3; from 25 on the record's own 2 replaces it.
  const Case cases[] = {
      {5, false, 0, 3}, {6, true, 0, 3}, {24, true, 0, 3}, {25, true, 0, 2}, {26, true, 1, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    WinRecordDesc w = win(0, 0, 49, 49);
    w.components = {cmp(1), cmp(2)};
    w.attributes = 0x30;  // grade 3 in bits 4-5
    w.optionByte = 1;
    w.grade = 2;
    w.optionWord = 1;
    project_builder::Project p;
    p.formatVersion = k.version;
    // The window count is set by hand because the table below is written from raw bytes instead of
    // through loadWindows.
    p.setSetting32(project_builder::settings::kWinCount, 1);
    // The bytes are laid out for version 26 in every pass, while p.formatVersion varies.
    // Differences in the results therefore come from the reader, not from the record.
    const std::vector<uint8_t> rec = project_builder::winRecordBytes(w, 0, 26);
    p.setTable(project_builder::Table::WindowTable, [rec](project_builder::FileLayout& f) {
      project_builder::Segment s;
      s.raw(rec);
      return project_builder::writeOffsets(f, {f.add(std::move(s))});
    });
    load(p);

    VManageWindow m;
    ASSERT_EQ(m.open(0), 1);
    EXPECT_EQ((m.flags & VKvWidget::kWinOption) != 0, k.transparent);
    EXPECT_EQ(m.optionWord, k.optionWord);
    EXPECT_EQ(VKvHmiScr::getSafeGradeWithWinIdx(0), k.grade);
  }
}

TEST_F(WindowOpen, RegisterOffsetOfTheNamedWindow) {
  WinRecordDesc w = win(0, 0, 49, 49);
  w.components = {cmp(1), cmp(2)};
  loadWindows({w, w});
  // The pair is the window number and the offset. It is static, shared by all windows, and has to
  // be set before open, which applies it.
  VManageWindow::PlcAddrOffset = {1, 40};

  VManageWindow named, other;
  ASSERT_EQ(named.open(1), 1);
  ASSERT_EQ(other.open(0), 1);
  EXPECT_EQ(named.regOffset, 40);
  // The test component lists the offsets it was given, so a single 40 means it was applied exactly
  // once to each component.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(cmpAt(named, i)->offsets, std::vector<int>{40});
  EXPECT_EQ(other.regOffset, 0);
  EXPECT_TRUE(cmpAt(other, 0)->offsets.empty());

  // An offset of 0 or below is not applied.
  VManageWindow::PlcAddrOffset = {1, 0};
  VManageWindow again;
  ASSERT_EQ(again.open(1), 1);
  // An empty list tells "not applied" apart from an applied offset of 0, which would leave an
  // entry.
  EXPECT_TRUE(cmpAt(again, 0)->offsets.empty());
}

// Every refusal leaves the window as it was: no record read, no component, no dirty rectangle.
TEST_F(WindowOpen, RefusedRecordsLeaveTheWindowUnchanged) {
  WinRecordDesc ok = win(0, 0, 9, 9);
  ok.components = {cmp(1)};
  WinRecordDesc negative = ok;
  negative.count = -1;
  WinRecordDesc big1 = ok, big2 = ok, sum = ok;
  big1.count = 20000;  // their tables lie inside the file, in the padding behind the windows
  big2.count = 20000;
  // Windows 4 and 5 are big1 and big2. Each count of 20,000 is within the limit, but 20,000 +
  // 20,000 + 1 = 40,001 is above 32,767, so only the check of the sum can refuse this window.
  sum.included = {4, 5, -1};
  sum.count = 1;
  WinRecordDesc outside = ok;
  outside.count = 32767;  // 262,136 bytes of table, more than the file holds
  WinRecordDesc includesNegative = ok;
  // Window 2 is the one with the count of -1; a broken included window refuses the whole opening,
  // unlike an included window without a record, which is skipped.
  includesNegative.included = {2, -1, -1};
  project_builder::Project p;
  // The position in this list is the window number that the cases below use: 0 is good, 1 empty, 2
  // negative, 3 outside, 4 and 5 big, 6 sum, 7 includesNegative.
  project_builder::setWindows(p, {ok, std::nullopt, negative, outside, big1, big2, sum, includesNegative});
  // The sound data is padding. A table entry takes 8 bytes, so 20,000 of them need 160,000 bytes
  // and fit into these 200,000, which keeps the big windows from being refused for their tables'
  // size.
  project_builder::setAudioMap(p, {project_builder::AudioEntry{std::vector<uint8_t>(200000, 0), {}, {}}});
  load(p);
  // This guards the premise of the "outside" case: 32,767 entries of 8 bytes are 262,136 bytes,
  // and a larger file could hold that table and turn the case into another one.
  ASSERT_LT(std::filesystem::file_size(dir_ + "/HMI0.hmi"), 262136u);

  struct Case {
    const char* what;
    int number;
  };
  const Case cases[] = {{"at the count", 8},     {"far beyond", 1000},      {"negative", -1},
                        {"offset 0", 1},         {"negative n", 2},         {"table outside the file", 3},
                        {"sum above 32,767", 6}, {"included negative n", 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The list is emptied in each pass, so a count of 0 afterwards shows that this open added
    // nothing.
    KvHmiObj.ScreenDirtyRects.count = 0;
    VManageWindow m;
    // The frame and the offset 77 are markers that a partly done open would overwrite.
    m.frame = VRect(5, 5, 10, 10);
    m.recordOffset = 77;
    EXPECT_EQ(m.open(k.number), 0);
    EXPECT_EQ(m.frame, VRect(5, 5, 10, 10));
    EXPECT_EQ(m.recordOffset, 77);
    EXPECT_EQ(m.header.winNo, 0xFFFF);
    EXPECT_EQ(m.flags, VKvWidget::kShown);
    EXPECT_EQ(cmpCount(m), 0);
    EXPECT_EQ(m.image.data, nullptr);
    EXPECT_EQ(dirtyCount(), 0);
  }
  // This has to come before the last open, which builds a component. It covers all eight cases, so
  // no component was built even for a short time.
  EXPECT_TRUE(TestCmp::built.empty());
  VManageWindow m;
  // The good window still opens from the same file, so the refusals come from the records and not
  // from a project that failed to load.
  EXPECT_EQ(m.open(0), 1);
}

TEST_F(WindowOpen, FrameRingsInTheHeadersWidthAndColour) {
  for (uint32_t bits : {16u, 8u}) {
    SCOPED_TRACE(bits);
    WinRecordDesc w = win(10, 10, 69, 49);
    w.frameColour = 0xF81F;
    w.frameByte = 3;
    loadWindows({w});
    // The depth must be set before both open and the reference drawing below, so that both rings
    // are graded alike.
    glob_append_info.setU32(0, bits);  // the project's colour depth grades the rings

    VManageWindow m;
    ASSERT_EQ(m.open(0), 1);
    // The reference has the window's size, 69 - 10 + 1 = 60 by 49 - 10 + 1 = 40, and gets its
    // frame straight from drawFrame. Comparing every pixel also checks that nothing strays into
    // the inside.
    VMemory ref(60, 40, 16);
    VDraw d;
    d.curMem = &ref;
    d.pen = VPen(1, 1, 0xF81F);
    drawFrame(d, 60, 40, 3);
    int ring = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        ASSERT_EQ(px(m.image, x, y), static_cast<uint32_t>(ref.getMemPixel(x, y))) << x << "," << y;
        if (x < 3 || y < 3 || x > 56 || y > 36) ring += static_cast<uint32_t>(ref.getMemPixel(x, y)) != 0;
      }
    // The four sides of width 3 give 2 * 100 * 3 = 600 pixels, but each 3 by 3 corner is counted
    // twice, so 36 go off and 564 remain.
    EXPECT_EQ(ring, 2 * (60 + 40) * 3 - 4 * 9);  // every ring pixel is drawn
  }
}

// ---- invalid rectangles and the repair of update ----

class WindowInvalid : public WindowEnv {
 protected:
  // Opens a window of 100 by 60 with a frame of 2, so its client area runs from (2, 2) to (97,
  // 57). Style 1 fills with the fore colour, style 0 does not fill. A failed ASSERT here leaves
  // only this helper, not the calling test.
  void openBase(uint32_t brushStyle) {
    WinRecordDesc w = win(0, 0, 99, 59);
    w.frameByte = 2;
    w.frameColour = 0x07E0;
    w.brushStyle = brushStyle;
    w.brushFore = 0x001F;
    w.brushBack = 0xFFFF;
    w.components = {cmp(1, 10, 10, 29, 19, 0xAAAA), cmp(2, 50, 30, 69, 39, 0x5555)};
    loadWindows({w});
    ASSERT_EQ(m_.open(0), 1);
  }
  VManageWindow m_;
};

TEST_F(WindowInvalid, EightUnmergeableRectanglesMarkTheWholeWindow) {
  openBase(1);
  m_.update();  // the first update after opening draws everything
  EXPECT_EQ(m_.invalidCount, 0);
  // The 4 by 4 squares step 12 right and 6 down, from (5, 5) to (77, 41), so no two touch and none
  // can be merged.
  for (int i = 0; i < 7; ++i) m_.appendInvalidRect(VRect(5 + 12 * i, 5 + 6 * i, 4, 4));
  EXPECT_EQ(m_.invalidCount, 7);
  ASSERT_NE(m_.getDirtyRect(6), nullptr);
  EXPECT_EQ(m_.getDirtyRect(7), nullptr);
  m_.appendInvalidRect(VRect(90, 5, 4, 4));
  // A count of 8 is the mark for "whole window", not eight stored rectangles: index 0 then gives
  // the local rectangle and index 1 is already null.
  EXPECT_EQ(m_.invalidCount, 8);
  ASSERT_NE(m_.getDirtyRect(0), nullptr);
  EXPECT_EQ(*m_.getDirtyRect(0), m_.localRect);
  EXPECT_EQ(m_.getDirtyRect(1), nullptr);
  m_.appendInvalidRect(VRect(0, 0, 1, 1));  // whole already: nothing more
  EXPECT_EQ(m_.invalidCount, 8);

  // The next update fills the whole client area and every component repaints.
  m_.image.clrMemory();
  // The counters start again at 0, so the 1 expected below belongs to this update alone.
  for (int i = 0; i < 2; ++i) cmpAt(m_, i)->paints = 0;
  EXPECT_EQ(m_.update(), 1);
  EXPECT_EQ(m_.invalidCount, 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(cmpAt(m_, i)->paints, 1);
  EXPECT_EQ(px(m_.image, 0, 0), 0u);       // the frame ring is not client area
  EXPECT_EQ(px(m_.image, 2, 2), 0x001Fu);  // solid brush: fore colour
  EXPECT_EQ(px(m_.image, 97, 57), 0x001Fu);
  EXPECT_EQ(px(m_.image, 98, 57), 0u);
  EXPECT_EQ(px(m_.image, 10, 10), 0xAAAAu);
  EXPECT_EQ(px(m_.image, 69, 39), 0x5555u);
}

TEST_F(WindowInvalid, BrushWithoutFillClearsTheInvalidParts) {
  openBase(0);
  m_.update();
  // The last argument but one is the colour and the last the run length: each call fills a row of
  // 100 pixels, so the marker covers the frame ring too.
  for (int y = 0; y < 60; ++y) m_.image.setMemPixel(0, y, 0x1111, 100);
  m_.appendInvalidRect(VRect::fromEdges(0, 0, 39, 5));  // reaches into the frame ring
  m_.update();
  EXPECT_EQ(px(m_.image, 1, 1), 0x1111u);  // ring kept
  // The invalid part 0..39 by 0..5 less the ring leaves 2..39 by 2..5. Its first and last pixels
  // are cleared, while the neighbours at x = 40 and y = 6 keep the marker.
  EXPECT_EQ(px(m_.image, 2, 2), 0u);
  EXPECT_EQ(px(m_.image, 39, 5), 0u);
  EXPECT_EQ(px(m_.image, 40, 5), 0x1111u);
  EXPECT_EQ(px(m_.image, 2, 6), 0x1111u);
}

TEST_F(WindowInvalid, HiddenWindowKeepsItsInvalidRectangles) {
  openBase(1);
  m_.flags |= VKvWidget::kHidden;
  EXPECT_EQ(m_.update(), 0);
  // Opening left the window marked as whole, and an update while hidden must not use that up, or
  // the window would appear unpainted once it is shown again.
  EXPECT_EQ(m_.invalidCount, 8);
  m_.flags &= ~VKvWidget::kHidden;
  EXPECT_EQ(m_.update(), 1);
}

TEST_F(WindowInvalid, ScreenListAt31And32) {
  // The squares are 10 apart and alternate between rows 0 and 20, so they stay separate and fill
  // the list to one below its limit.
  for (int i = 0; i < 31; ++i) KvHmiObj.appendInvalidRect(VRect(10 * i, (i % 2) * 20, 5, 5));
  EXPECT_EQ(dirtyCount(), 31);
  int n = 0;
  while (KvHmiObj.getDirtyRect(n) != nullptr) ++n;
  EXPECT_EQ(n, 31);
  KvHmiObj.appendInvalidRect(VRect(5, 100, 2, 2));
  // As in the window's list, reaching the limit is itself the mark for the whole screen, and later
  // rectangles leave the count at 32.
  EXPECT_EQ(dirtyCount(), 32);
  ASSERT_NE(KvHmiObj.getDirtyRect(0), nullptr);
  EXPECT_EQ(*KvHmiObj.getDirtyRect(0), VRect(0, 0, kScreenW, kScreenH));
  EXPECT_EQ(KvHmiObj.getDirtyRect(1), nullptr);
  KvHmiObj.appendInvalidRect(VRect(50, 200, 2, 2));
  EXPECT_EQ(dirtyCount(), 32);
}

TEST_F(WindowInvalid, UpdateInvalidRectsClipsToLocalAndCutRectangles) {
  // A window reaching past the right screen edge, and a component reaching past the window.
  WinRecordDesc w = win(290, 100, 329, 139);
  w.components = {cmp(1, 25, 5, 59, 14)};
  loadWindows({w});
  VManageWindow m;
  ASSERT_EQ(m.open(0), 1);
  m.update();
  // The update has emptied the window's list; emptying the screen's as well leaves only what the
  // next call adds.
  KvHmiObj.ScreenDirtyRects.count = 0;
  m.updateInvalidRects(cmpAt(m, 0));
  ASSERT_EQ(m.invalidCount, 1);
  // In the window, 25..59 is cut to the local right edge 39. On the screen that is 290 + 25 = 315
  // to 329, cut again at the screen's right edge 319.
  EXPECT_EQ(m.invalidRects[0], VRect::fromEdges(25, 5, 39, 14));
  ASSERT_EQ(dirtyCount(), 1);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.rects[0], VRect::fromEdges(315, 105, 319, 114));

  // Off the screen: only the window list takes it.
  cmpAt(m, 0)->frame = VRect::fromEdges(35, 20, 45, 25);
  KvHmiObj.ScreenDirtyRects.count = 0;
  m.updateInvalidRects(cmpAt(m, 0));
  // The component's visible part starts at 290 + 35 = 325, right of the last screen column 319. In
  // the window it lies apart from the first rectangle, so it becomes a second entry.
  EXPECT_EQ(dirtyCount(), 0);
  EXPECT_EQ(m.invalidCount, 2);
}

TEST_F(WindowInvalid, FlashingTogglesOncePerTickAndEndsShown) {
  openBase(1);
  m_.update();
  m_.flags |= VKvWidget::kFlashing;
  // The counter holds the toggles left: the first tick hides the window, the second shows it and
  // ends the flashing.
  m_.counter = 2;
  const uint32_t t0 = timer_info.load();
  m_.stamp = t0;
  m_.update();  // same tick: nothing
  EXPECT_TRUE(m_.flags & VKvWidget::kShown);
  timer_info.store(t0 + 1);
  m_.update();
  EXPECT_FALSE(m_.flags & VKvWidget::kShown);
  EXPECT_TRUE(m_.flags & VKvWidget::kFlashing);
  timer_info.store(t0 + 2);
  m_.update();
  EXPECT_TRUE(m_.flags & VKvWidget::kShown);
  EXPECT_FALSE(m_.flags & VKvWidget::kFlashing);
  // The timer is global, so it is put back for the tests that follow.
  timer_info.store(t0);
}

TEST_F(WindowInvalid, AddCmptDrawsAndAppendsAComponent) {
  openBase(1);
  auto* c = new TestCmp(0, 9);
  c->localRect = VRect::fromEdges(5, 6, 14, 11);  // a rectangle computed after construction
  c->frame = VRect::fromEdges(5, 6, 14, 11);
  m_.addCmpt(c);
  EXPECT_EQ(cmpAt(m_, 2), c);
  EXPECT_EQ(c->frame, VRect::fromEdges(5, 6, 14, 11));
  // addCmpt keeps the frame as the place in the window and moves the local rectangle to the
  // origin: 5..14 becomes 0..9 and 6..11 becomes 0..5.
  EXPECT_EQ(c->localRect, VRect::fromEdges(0, 0, 9, 5));
  EXPECT_EQ(c->image.width, 10);
  EXPECT_EQ(c->image.height, 6 + 4);
}

TEST_F(WindowInvalid, LanguageSwitchInvalidatesTheComponentsThatAnswer) {
  openBase(1);
  m_.update();
  cmpAt(m_, 1)->langAnswer = 1;
  EXPECT_EQ(m_.swLibText(), 1);
  // The update above emptied the list, so the one entry is the frame of the component that
  // answered 1; the other, which did not, adds nothing.
  ASSERT_EQ(m_.invalidCount, 1);
  EXPECT_EQ(m_.invalidRects[0], cmpAt(m_, 1)->frame);
}

TEST_F(WindowInvalid, PrintDataWithAndWithoutTheBackground) {
  openBase(1);
  VMemory out(kScreenW, kScreenH, 16);
  EXPECT_EQ(m_.collectPrintData(out, 0), 0);  // the components print nothing
  EXPECT_EQ(m_.collectPrintData(out, VManageWindow::kPrintBackground), 1);
  // The last pixel of the window has the brush colour although it lies in the frame ring, so the
  // printed background covers the full window and no more: x = 100 stays empty.
  EXPECT_EQ(px(out, 99, 59), 0x001Fu);
  EXPECT_EQ(px(out, 100, 59), 0u);
  m_.flags &= ~VKvWidget::kShown;
  EXPECT_EQ(m_.collectPrintData(out, VManageWindow::kPrintBackground), 0);
}

TEST_F(WindowInvalid, LockingOfTheWindowItsComponentsAndChildren) {
  openBase(1);
  EXPECT_EQ(m_.isLocking(), 0);
  cmpAt(m_, 1)->flags |= VKvWidget::kBusy;
  EXPECT_EQ(m_.isLocking(), 1);
  cmpAt(m_, 1)->flags &= ~VKvWidget::kBusy;
  auto* child = new VManageWindow(&m_);
  // The child counts for isLocking through the parent's list, which it joins by its sibling node.
  m_.childList.addBack(&child->sibling);
  child->flags |= VKvWidget::kBusy;
  EXPECT_EQ(m_.isLocking(), 1);
  child->flags &= ~VKvWidget::kBusy;
  EXPECT_EQ(m_.isLocking(), 0);
}

}  // namespace
}  // namespace screen_test
