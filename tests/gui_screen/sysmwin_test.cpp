// The system windows: the information window's geometry, its project texts ("sitx") and its
// binding to the system messages, its drag item; the pinyin window's buttons; the cursor window's
// moves, shapes and show requests from another thread; the static text component and its factory row.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gui/base/VCursorRequest.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpSpellItem.h"
#include "gui/display/VCmpStaticText.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/screen/VSysMWin.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VUsbDev.h"
#include "tests/gui_screen/project_board.h"
#include "tests/gui_screen/window_env.h"
#include "tools/projectbuilder/controls.h"
#include "tools/projectbuilder/sysinfo_texts.h"

namespace screen_test {
namespace {

using project_builder::RawRecord;
using project_builder::SysInfoTexts;

// Gives an empty string for a null label or a label without text, so a failed cast at a call site
// shows up as a text mismatch and not as a crash. The length comes from the label itself; no
// terminator is relied on.
std::u16string labelOf(const VLabeltext* t) {
  return t != nullptr && t->str.text != nullptr
             ? std::u16string(reinterpret_cast<const char16_t*>(t->str.text), t->str.length)
             : std::u16string();
}

// Tests build their own project file through project(), because the format version and the text
// block differ from test to test. The window globals are put back on both sides of a test, since
// they outlive the fixture.
class SysWin : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    // A fatal failure in the base only returns from the base's own SetUp, so it has to be asked
    // for here before going on without a board.
    if (HasFatalFailure()) return;
    resetWindowGlobals();
  }
  void TearDown() override {
    // All four are globals that would carry over into the next test: the factory pointer, the
    // shared image, the mouse state and a cursor request not yet taken. They are reset while the
    // board still exists, hence the base comes last.
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    UsbDev.mouseState.store(0);
    cursorWinRequest.store(kCursorNoRequest);
    ProjectBoard::TearDown();
  }
  // A project of the format version with the "sitx" block of t (when given) behind the chain.
  void project(int version, const std::optional<SysInfoTexts>& t, std::vector<RawRecord> more = {}) {
    project_builder::Project p;
    p.formatVersion = version;
    // The offset is a multiple of 4 and leaves a gap behind the chain. A chain ending at 101 gives
    // 165, rounded down to 164.
    const uint32_t at = (project_builder::chainEnd(p).value_or(0) + 64u) & ~3u;
    if (t) {
      // The setting and the records must name the same offset, or the block is not found. Without
      // t the setting is left alone and no block is written.
      p.setSetting32(project_builder::settings::kSysInfoTexts, static_cast<int32_t>(at));
      auto recs = project_builder::sysInfoTextBlock(at, *t);
      more.insert(more.end(), recs.begin(), recs.end());
    }
    auto file = project_builder::buildWithRecords(p, more);
    // The assertion leaves only this helper; the calling test runs on, and sitxAt_ keeps its
    // earlier value.
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    applyChain(*file);
    // Kept so that a test can open the block directly at its offset, or change its bytes in the
    // file.
    sitxAt_ = at;
  }
  uint32_t sitxAt_ = 0;
};

TEST_F(SysWin, InformationWindowAt320x240) {
  project(26, std::nullopt);
  VInfoMWin w;
  ASSERT_EQ(w.open(-1), 1);
  // The window is 240 x 60 and centred: (320 - 240) / 2 = 40 and (240 - 60) / 2 = 90. Edges are
  // inclusive, so the right one is 40 + 240 - 1 = 279.
  EXPECT_EQ(w.frame, VRect::fromEdges(40, 90, 279, 149));
  EXPECT_EQ(w.header.frameWidth(), 8);
  EXPECT_EQ(w.header.brush.style, 2u);
  EXPECT_FALSE(w.flags & VKvWidget::kShown);
  ASSERT_NE(w.label, nullptr);
  EXPECT_EQ(w.firstCmp(), w.label);
  // The label's frame is relative to the window, so it is moved by the window's corner before
  // comparing. The result is the window less its border of 8 on each side: 40 + 8 = 48 and 279 - 8
  // = 271.
  const VRect text = w.label->frame;
  EXPECT_EQ(VRect::fromEdges(text.left + w.frame.left, text.top + w.frame.top, text.right + w.frame.left,
                             text.bottom + w.frame.top),
            VRect::fromEdges(48, 98, 271, 141));
  // The drag item lies over the message.
  auto* drag = dynamic_cast<VCmpSpellItem*>(VCmpBase::fromNode(w.cmpList.prev));
  // The component list is circular, so the head's prev is the last component. The cast checks the
  // kind of that component, and the test has to stop on null because the frame is read next.
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->frame, text);
  // The message label is the system messages' and the window is bound.
  EXPECT_EQ(VPLCErrInfo::pLabTextErrorInfo, w.label->text);
  EXPECT_EQ(VPLCErrInfo::pLabTextErrorInfo->font.colour(), VInfoMWin::kTextColour);
  EXPECT_EQ(VPLCErrInfo::infoWin(), &w.binding);
  // The position in the list and the stored index must agree for each message.
  for (int i = 0; i < VPLCErrInfo::kInfoCount; ++i) EXPECT_EQ(VPLCErrInfo::sysInfoList[i].index, i);
  EXPECT_EQ(w.getInfTxt(0), nullptr);
}

// Opening the window ties two static pointers to members of w. The inner scope ends w's life, and
// from then on both would dangle unless the window takes them back.
TEST_F(SysWin, InformationWindowUnbindsWhenGone) {
  project(26, std::nullopt);
  {
    VInfoMWin w;
    w.open(-1);
  }
  EXPECT_EQ(VPLCErrInfo::infoWin(), nullptr);
  EXPECT_EQ(VPLCErrInfo::pLabTextErrorInfo, nullptr);
}

TEST_F(SysWin, ProjectTextsOnlyAboveVersion25) {
  SysInfoTexts t;
  // The pairs are index and text, in no particular order. The highest index, 17, makes the table
  // 18 entries long, and the indices not listed are holes that answer null.
  t.labels = {{17, u"Akku schwach"}, {3, u"voll"}};
  // Both rounds write the same block, so the version alone decides whether the window reads it.
  for (int version : {25, 26}) {
    SCOPED_TRACE(version);
    project(version, t);
    VInfoMWin w;
    w.open(-1);
    // The lookup has to cope with having no table at all, which is why it is called here as well.
    if (version == 25) {
      EXPECT_EQ(w.sysTxt, nullptr);
      EXPECT_EQ(w.getInfTxt(17), nullptr);
      continue;
    }
    ASSERT_NE(w.sysTxt, nullptr);
    EXPECT_EQ(w.sysTxt->count, 18);
    EXPECT_EQ(labelOf(dynamic_cast<VLabeltext*>(w.getInfTxt(17))), u"Akku schwach");
    EXPECT_NE(w.getInfTxt(3), nullptr);
    // Index 4 is a hole inside the table, -1 lies before it, and 18 equals the count and is the
    // first index behind it.
    EXPECT_EQ(w.getInfTxt(4), nullptr);
    EXPECT_EQ(w.getInfTxt(-1), nullptr);
    EXPECT_EQ(w.getInfTxt(18), nullptr);
    VInfoText out;
    // The same texts as the system messages get them: a success flag, and a pointer with a count
    // from which the string is built.
    EXPECT_FALSE(w.binding.getInfTxt(-1, &out));
    EXPECT_FALSE(w.binding.getInfTxt(18, &out));
    ASSERT_TRUE(w.binding.getInfTxt(3, &out));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.chars), out.count), u"voll");
  }
}

// Each case changes one field of a block that is otherwise good, so a refusal can be put down to
// that field.
TEST_F(SysWin, MalformedBlocksLeaveTheTableEmpty) {
  struct Case {
    const char* what;
    SysInfoTexts t;
    // Whether the text table is expected to exist; label 1 can be found exactly when it does.
    bool array;
  };
  SysInfoTexts base;
  // The only label has index 1, so index 0 is a hole and must answer null in each case, the well
  // formed one included.
  base.labels = {{1, u"x"}};
  std::vector<Case> cases;
  cases.push_back({"well formed", base, true});
  SysInfoTexts flagClear = base;
  flagClear.flags = 0;
  cases.push_back({"flag clear", flagClear, false});
  SysInfoTexts big = base;
  // One above the largest count accepted; the 255 of the last case is that limit.
  big.count = 256;
  cases.push_back({"count 256", big, false});
  SysInfoTexts negative = base;
  // A negative count must be refused before it is used as a size.
  negative.count = -1;
  cases.push_back({"count -1", negative, false});
  SysInfoTexts max = base;
  max.count = 255;
  cases.push_back({"count 255", max, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project(26, c.t);
    // Built straight from the offset, without a window. It reads from the project opened just
    // before, so project() has to come first in each round.
    VSysInfTxt s(static_cast<int>(sitxAt_));
    EXPECT_EQ(s.texts != nullptr, c.array);
    EXPECT_EQ(s.getTxt(1) != nullptr, c.array);
    EXPECT_EQ(s.getTxt(0), nullptr);
  }
  // Another tag.
  project(26, base);
  {
    // Overwrites the first letter of the tag in the file after the project has been opened.
    // Closing the file flushes the byte, so the block read below sees the changed tag.
    auto f = std::fopen(work("HMI0.hmi").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(sitxAt_), SEEK_SET);
    std::fputc('S', f);
    std::fclose(f);
  }
  VSysInfTxt tagged(static_cast<int>(sitxAt_));
  EXPECT_EQ(tagged.getTxt(1), nullptr);
  EXPECT_EQ(tagged.flags, 0u);
  // A text offset outside the file, and a block offset outside it.
  SysInfoTexts outside = base;
  // One offset lies far behind the end of the file, the other before its start. Label 1 stays
  // readable, so a bad entry costs only itself and not the whole table.
  outside.rawOffsets = {{2, 0x7FFFFF00}, {3, -8}};
  project(26, outside);
  VSysInfTxt s(static_cast<int>(sitxAt_));
  EXPECT_NE(s.getTxt(1), nullptr);
  EXPECT_EQ(s.getTxt(2), nullptr);
  EXPECT_EQ(s.getTxt(3), nullptr);
  // Here the offset of the block itself is out of the file, and the lookup must still answer null.
  VSysInfTxt far(0x7FFFFF00);
  EXPECT_EQ(far.getTxt(0), nullptr);
}

TEST_F(SysWin, ProjectLabelReplacesMessage17) {
  SysInfoTexts t;
  t.labels = {{VPLCErrInfo::kMsgBatteryLow, u"Akku"}};
  t.colourWord = 0x07E0;
  project(26, t);
  VInfoMWin w;
  // The window must be bound before the message is examined, because the examination acts on the
  // bound window and its label.
  w.open(-1);
  timer_info.fetch_add(100);
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgBatteryLow);
  VPLCErrInfo::examSystemInfo();
  EXPECT_TRUE(w.flags & VKvWidget::kShown);
  // The shown text is the message number in brackets followed by the project's own text. Its
  // colour comes from the project too, here 0x07E0 in place of kTextColour.
  EXPECT_EQ(labelOf(VPLCErrInfo::pLabTextErrorInfo), u"[17]Akku");
  EXPECT_EQ(VPLCErrInfo::pLabTextErrorInfo->font.colour(), 0x07E0u);
  // The background is not taken from the project: the row of message 17 names an entry of
  // infoBrushes, and the header takes over that entry's style.
  EXPECT_EQ(w.header.brush.style,
            static_cast<uint32_t>(VPLCErrInfo::infoBrushes[VPLCErrInfo::errorInfoArr[17].background].style));
  // Clearing works like triggering: the window is checked after the next examination, and with no
  // other message pending it hides.
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgBatteryLow);
  VPLCErrInfo::examSystemInfo();
  EXPECT_FALSE(w.flags & VKvWidget::kShown);
}

TEST_F(SysWin, DraggingTheMessageMovesTheWindow) {
  project(26, std::nullopt);
  VInfoMWin w;
  w.open(-1);
  w.maximize();
  auto* drag = static_cast<VCmpBase*>(VCmpBase::fromNode(w.cmpList.prev));
  // The press point is in screen coordinates and lies inside the window, which covers (40, 90) to
  // (279, 149).
  curMsg.x = 100;
  curMsg.y = 110;
  EXPECT_EQ(drag->dealButtonDown(), 1);
  // A press does not move anything yet. It stores the window and the point that later moves are
  // measured from.
  EXPECT_EQ(oldMovCtrMsg.kind, VHoldMsg::kMoveArmed);
  EXPECT_EQ(oldMovCtrMsg.window, &w);
  EXPECT_EQ(oldMovCtrMsg.point, VPoint(100, 110));
  curMsg.x = 90;
  curMsg.y = 140;
  // The window moves by the distance from the stored point: 90 - 100 = -10 and 140 - 110 = 30 take
  // its corner from (40, 90) to (30, 120), with its size unchanged.
  EXPECT_EQ(w.onWndMovMsg(), 1);
  EXPECT_EQ(w.frame, VRect::fromEdges(30, 120, 269, 179));
}

TEST_F(SysWin, PinyinWindowButtons) {
  project(26, std::nullopt);
  VSpellMWin w;
  ASSERT_EQ(w.open(-1), 1);
  EXPECT_EQ(w.frame, spellWinRect);
  EXPECT_EQ(w.header.frameWidth(), 4);
  EXPECT_FALSE(w.flags & VKvWidget::kShown);
  int i = 0;
  // Walks the circular list until it is back at the head. The assertion keeps i inside the button
  // table should the window hold more than eight components.
  for (VListHead* n = w.cmpList.next; n != &w.cmpList; n = n->next, ++i) {
    ASSERT_LT(i, 8);
    EXPECT_EQ(hzkSpellInfo.buttons[i], VCmpBase::fromNode(n));
    // The buttons stand side by side behind a border of 4, each 24 wide: button 3 starts at 4 + 72
    // = 76.
    EXPECT_EQ(VCmpBase::fromNode(n)->frame, VRect(4 + 24 * i, 4, 24, 24));
  }
  EXPECT_EQ(i, 8);
  // The table is global and would keep pointers to this window's buttons beyond the window's life.
  for (auto*& b : hzkSpellInfo.buttons) b = nullptr;
}

// ---- cursor ----

class Cursor : public SysWin {
 protected:
  // Each cursor test starts with an open cursor window that is still hidden and stands at (0, 0).
  void SetUp() override {
    SysWin::SetUp();
    if (HasFatalFailure()) return;
    project(26, std::nullopt);
    ASSERT_EQ(m_.open(-1), 1);
  }
  // Sets the frame directly, past the limits of move(), so a case can start anywhere.
  // replaceRect() has to follow a direct change of the frame.
  void place(int x, int y) {
    m_.frame = VRect(x, y, VMouseMWin::kSide, VMouseMWin::kSide);
    m_.replaceRect();
  }
  VMouseMWin m_;
};

TEST_F(Cursor, MovesThatLeaveTheScreenAreUndonePerAxis) {
  EXPECT_FALSE(m_.flags & VKvWidget::kShown);
  EXPECT_EQ(m_.frame, VRect(0, 0, 24, 24));
  EXPECT_EQ(m_.transparence(), 1);
  struct Case {
    VPoint from, by, to;
  };
  // Only the top left corner, the cursor's tip, has to stay on the screen: x from 0 to 319 and y
  // from 1 to 239. Each axis is judged alone. From (310, 50) by (20, 5), x would be 330 and goes
  // back to 310, while y becomes 55.
  const Case cases[] = {
      {{10, 1}, {0, -1}, {10, 1}},  // up from y = 1: the top row is not allowed
      {{10, 2}, {0, -1}, {10, 1}},
      {{310, 50}, {20, 5}, {310, 55}},  // past the right edge: x undone, y kept
      {{319, 50}, {0, 0}, {319, 50}},
      {{5, 230}, {-10, 20}, {5, 230}},  // both axes out
      {{0, 239}, {0, 1}, {0, 239}},
      {{100, 100}, {-30, 40}, {70, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " by " << c.by.x << "," << c.by.y);
    place(c.from.x, c.from.y);
    m_.move(c.by.x, c.by.y);
    EXPECT_EQ(m_.frame.topLeft(), c.to);
    // An axis that is undone must take both of its edges back, or the frame would be stretched.
    EXPECT_EQ(m_.frame.width(), 24);
  }
}

TEST_F(Cursor, ShapeFollowsTheMouseState) {
  // The number of pixels of one colour serves as a fingerprint of the shape that was drawn.
  const auto pixelsOf = [this](VColor c) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) n += px(m_.image, x, y) == c;
    return n;
  };
  UsbDev.mouseState.store(3);  // no window claims the pointer
  // Emptied so that the count below shows just the rectangle added by this update.
  KvHmiObj.ScreenDirtyRects.count = 0;
  ASSERT_EQ(m_.update(), 1);
  EXPECT_EQ(m_.shape, 0);
  EXPECT_EQ(m_.invalidCount, 0);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 1);
  // The arrow: its tip pixel black, inside white, right of it transparent.
  EXPECT_EQ(px(m_.image, 0, 0), 1u);
  EXPECT_EQ(px(m_.image, 1, 3), 0xFFFFu);
  EXPECT_EQ(px(m_.image, 20, 3), 0u);
  const int arrowBlack = pixelsOf(1);
  EXPECT_EQ(m_.update(), 0);  // unchanged
  UsbDev.mouseState.store(1);
  ASSERT_EQ(m_.update(), 1);
  EXPECT_EQ(m_.shape, 1);
  // A different number of black pixels shows that another bitmap was drawn, not just another shape
  // number set.
  EXPECT_NE(pixelsOf(1), arrowBlack);
  EXPECT_EQ(px(m_.image, 0, 0), 0u);
  // State 2 leads back to shape 0. An equal count of black pixels also shows that nothing of the
  // other shape is left in the image.
  UsbDev.mouseState.store(2);
  ASSERT_EQ(m_.update(), 1);
  EXPECT_EQ(m_.shape, 0);
  EXPECT_EQ(pixelsOf(1), arrowBlack);
}

TEST_F(Cursor, RequestFromAnotherThreadTakesEffectOnTheNextTurn) {
  // Joining makes sure the request is stored before the next check, so a window that is still
  // hidden is no matter of timing.
  std::thread([] { cursorWinRequest.store(kCursorShow); }).join();
  EXPECT_FALSE(m_.flags & VKvWidget::kShown);  // nothing until the main loop takes it
  m_.applyRequest();
  EXPECT_TRUE(m_.flags & VKvWidget::kShown);
  // Taking a request resets it, and the further call below finds none. No request means leave the
  // window as it is, not hide it.
  EXPECT_EQ(cursorWinRequest.load(), kCursorNoRequest);
  m_.applyRequest();
  EXPECT_TRUE(m_.flags & VKvWidget::kShown);
  std::thread([] { cursorWinRequest.store(kCursorHide); }).join();
  m_.applyRequest();
  EXPECT_FALSE(m_.flags & VKvWidget::kShown);
}

TEST(CursorIcons, TwoShapesOfOwnBitmaps) {
  // Each bitmap has pixels, and no pixel is both black and white.
  for (int s = 0; s < VMouseMWin::kShapes; ++s) {
    int black = 0, both = 0;
    for (int i = 0; i < VMouseMWin::kBitmapBytes; ++i) {
      // A shape takes 144 bytes: 72 for its black pixels, then 72 for its white ones, each 24 rows
      // of 3 bytes. The white bitmap of shape 1 therefore starts at 144 + 72 = 216.
      const uint8_t b = VMouseMWin::icons[static_cast<size_t>(s * 144 + i)];
      const uint8_t w = VMouseMWin::icons[static_cast<size_t>(s * 144 + 72 + i)];
      black += __builtin_popcount(b);
      both += __builtin_popcount(b & w);
    }
    EXPECT_GT(black, 20) << s;
    EXPECT_EQ(both, 0) << s;
  }
}

TEST(PrintWindow, HiddenAndNeverOpened) {
  VPrintMWin p;
  // Construction alone must neither show the window nor allocate an image; this test runs without
  // a board or a project.
  EXPECT_FALSE(p.flags & VKvWidget::kShown);
  EXPECT_EQ(p.image.data, nullptr);
}

// ---- static text ----

class StaticText : public SysWin {};

TEST_F(StaticText, KindsFromTheRecordAndTheFactoryRow) {
  // Records: kind 1 with a label, kind 7 (no text).
  const auto label = project_builder::labelTextRecord(u"Hallo", 0x001F);
  auto record = [&](uint8_t kind) {
    // The kind is the first byte of the component's own data, three zero bytes follow, and the
    // label starts at byte 4.
    std::vector<uint8_t> rest(4 + label.size(), 0);
    rest[0] = kind;
    std::copy(label.begin(), label.end(), rest.begin() + 4);
    return project_builder::componentRecord(5, 6, 104, 45, rest);
  };
  project_builder::Project p;
  const uint32_t at = (project_builder::chainEnd(p).value_or(0) + 64u) & ~3u;
  const auto one = record(1);
  // The second record goes behind the first, rounded up to a multiple of 4: 164 plus 50 bytes is
  // 214, which becomes 216.
  const uint32_t at2 = (at + static_cast<uint32_t>(one.size()) + 3u) & ~3u;
  auto file = project_builder::buildWithRecords(p, {{at, one}, {at2, record(7)}});
  ASSERT_TRUE(file.has_value());
  openProject(*file);
  applyChain(*file);

  VManageWindow w;
  w.frame = VRect(0, 0, 200, 100);
  w.replaceRect();
  // New components take the current window as their parent, as the component made by hand further
  // down shows, so it is set before anything is built.
  VManageWindow::CurOperMWin(&w);
  VCmpFactory::build(&w, GlobalTypeOffset{VCmpStaticText::kTypeCode, static_cast<int32_t>(at)});
  VCmpFactory::build(&w, GlobalTypeOffset{VCmpStaticText::kTypeCode, static_cast<int32_t>(at2)});
  auto* t = dynamic_cast<VCmpStaticText*>(w.firstCmp());
  ASSERT_NE(t, nullptr);
  // The four numbers in the record are inclusive edges, which makes the component 100 x 40.
  EXPECT_EQ(t->frame, VRect::fromEdges(5, 6, 104, 45));
  EXPECT_EQ(labelOf(dynamic_cast<VLabeltext*>(t->text)), u"Hallo");
  EXPECT_NE(t->image.data, nullptr);  // added: its image made and drawn
  EXPECT_EQ(t->swLibText(), 1);
  auto* none = dynamic_cast<VCmpStaticText*>(VCmpBase::fromNode(w.cmpList.prev));
  ASSERT_NE(none, nullptr);
  // Were only one component added, the first and the last in the list would be the same and the
  // checks below would prove nothing about kind 7.
  ASSERT_NE(none, t);
  EXPECT_EQ(none->text, nullptr);
  none->display();  // draws nothing, and does not fail
  VCmpStaticText plain;
  EXPECT_EQ(plain.text, nullptr);
  EXPECT_EQ(plain.parent, &w);
  w.destroy();
}

// A text that draws a bar of its colour over the rows 2-5 of the rectangle it is given, into the
// drawing object's target.
struct BarText : VText {
  int output(const VRect& r, int, int, int) override {
    ++outputs;
    // Cut to the target memory, so that no pixel is written outside it wherever the text is
    // placed.
    const VRect bar = VRect(r.left, r.top + 2, r.width(), 4) & drawObj.curMem->tranToRect(0);
    for (int y = bar.top; y <= bar.bottom; ++y) drawObj.curMem->setMemPixel(bar.left, y, colour, bar.width());
    return 1;
  }
  uint32_t colour = 0x001F;
  int outputs = 0;
};

// Its print form is its text alone at its screen position, whatever the print groups; monochrome
// reduces the ink; without text nothing is printed.
TEST_F(StaticText, PrintsItsTextAtItsScreenPosition) {
  constexpr uint32_t kWhite = 0xFFFF, kBlue = 0x001F;
  VManageWindow w;
  w.frame = VRect(30, 20, 200, 100);
  w.replaceRect();
  VManageWindow::CurOperMWin(&w);
  VCmpStaticText t;
  t.frame = VRect(5, 6, 100, 40);
  t.localRect = VRect(0, 0, 100, 40);
  auto* bar = new BarText;
  t.text = bar;
  // The print position is worked out from the owner window's frame, so the position checks below
  // mean nothing without it.
  ASSERT_EQ(t.ownerWin(), &w);
  // Window, component and bar offsets add up: x is 30 + 5 = 35 and y is 20 + 6 + 2 = 28.
  const VRect where(35, 28, 100, 4);  // rows 2-5 of the text moved by the window
  struct Count {
    int inside = 0, outside = 0, blue = 0;
  };
  // Prints onto a white page of the screen's size and sorts each pixel that is no longer white by
  // whether it lies in the expected bar.
  auto print = [&](VCmpStaticText& c, int groups, int* result) {
    VMemory page(kScreenW, kScreenH, 16);
    for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, kWhite, page.width);
    *result = c.collectPrintData(page, groups);
    Count n;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const uint32_t v = static_cast<uint32_t>(page.getMemPixel(x, y));
        if (v == kWhite) continue;
        (where.contains(VPoint(x, y)) ? n.inside : n.outside)++;
        if (v == kBlue) ++n.blue;
      }
    return n;
  };
  int r = 0;
  const Count colour = print(t, 0, &r);  // no print group: printed all the same
  EXPECT_EQ(r, 1);
  EXPECT_EQ(bar->outputs, 1);
  EXPECT_EQ(colour.inside, where.width() * where.height());
  EXPECT_EQ(colour.outside, 0);
  EXPECT_EQ(colour.blue, colour.inside);
  const Count mono = print(t, VCmpBase::kPrintMono, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(mono.inside, where.width() * where.height());
  EXPECT_EQ(mono.outside, 0);
  // The bar draws in its own colour whatever is asked, so the blue can only vanish if printing
  // converts the pixels.
  EXPECT_EQ(mono.blue, 0);
  VCmpStaticText none;
  none.frame = VRect(0, 0, 20, 20);
  EXPECT_EQ(print(none, VCmpBase::kPrintMono, &r).inside + print(none, 0, &r).outside, 0);
  EXPECT_EQ(r, 0);
}

}  // namespace
}  // namespace screen_test
