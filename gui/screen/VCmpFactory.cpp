/*
 * Turns the type code of a window's project record into a screen component and joins it to that
 * window. kTable holds the known codes; rowOf() picks the row's class for the running panel as
 * current() describes it, and build() then either hands the window to the row's composer or makes
 * one component, has fits() check it and joins it in the way the row names. An unknown code does
 * not stop the build but leaves a placeholder, and a record that its component refuses is left out
 * with a message on stdout.
 */
#include "gui/screen/VCmpFactory.h"

#include <cstdio>
#include <string>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpBitmode.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VCmpDataTranEx.h"
#include "gui/components/VCmpDigitSet.h"
#include "gui/components/VCmpDispEx.h"
#include "gui/components/VCmpDummy.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCmpMove.h"
#include "gui/components/VCmpMsgBoard.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VCmpNotepad.h"
#include "gui/components/VCmpRP.h"
#include "gui/components/VCmpScrollLamp.h"
#include "gui/components/VCmpTextSet.h"
#include "gui/components/VCmpTimer.h"
#include "gui/components/VCmpWindow.h"
#include "gui/display/VBrowseBar.h"
#include "gui/display/VCmpBar.h"
#include "gui/display/VCmpDateTimeDisp.h"
#include "gui/display/VCmpDynGraph.h"
#include "gui/display/VCmpEarlyDisp.h"
#include "gui/display/VCmpPicture.h"
#include "gui/display/VCmpPointer.h"
#include "gui/display/VCmpScrollBar.h"
#include "gui/display/VCmpStatic.h"
#include "gui/display/VCmpStaticText.h"
#include "gui/display/VCmpTabCtl.h"
#include "gui/display/VCmpTouchTrig.h"
#include "gui/display/VCmpVideo.h"
#include "gui/display/VScalePart.h"
#include "gui/history/VCmpAlarmBar.h"
#include "gui/history/VCmpAlarmDisp.h"
#include "gui/history/VCmpEventDisp.h"
#include "gui/history/VCmpOscillograph.h"
#include "gui/history/VCmpTide.h"
#include "gui/history/VCmpXY.h"
#include "gui/media/VideoCtrl.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VCmpListJoin.h"
#include "gui/screen/VCmpTableBuild.h"
#include "gui/screen/VInputThreads.h"
#include "gui/screen/VWindow.h"

namespace {

// Which rule picks between a row's two classes.
enum class Rule : uint8_t {
  None,
  VersionAbove7,  // the first class above format version 7, else the second
  TouchModel,     // the first on models with a touch reader, else the second
  Video,          // the first with the video control, else the placeholder
  FolderTree,     // the first (its folder part) with LB 9152 set, else the second
};

// A row with a composer leaves make null, and build() looks at the composer first. alt and altMake
// matter only under a rule that swaps the class; the video rule has no use for them.
struct Entry {
  int32_t code;
  CmpJoin join;
  const char* cls;
  CmpMaker make = nullptr;
  Rule rule = Rule::None;
  const char* alt = nullptr;
  CmpMaker altMake = nullptr;
  CmpComposer compose = nullptr;
};

using J = CmpJoin;

template <class C>
VCmpBase* make(int recordOffset) {
  // Gives a component's constructor a plain function signature, so that the table can hold it as a
  // CmpMaker. The caller owns the result until it joins a window.
  return new C(recordOffset);
}

// The X/Y chart of points: its channels have two dimensions.
VCmpBase* makeXY(int recordOffset) { return new VCmpXY(recordOffset, 2); }

// Whether the window may take c, built from the record at offset for code; a refusal is told.
bool fits(const VManageWindow* win, int32_t code, int offset, const VCmpBase* c) {
  std::string why;
  // recordFits() is asked only after frameFits() has agreed. A refused component is not deleted
  // here; it still belongs to the caller.
  if (c->frameFits(&why) && c->recordFits(&why)) return true;
  // A record the component cannot work with: the window is built without it.
  std::printf("gui: component 0x%x of window %d (record at %d) refused: %s\n", static_cast<unsigned>(code),
              win->winNo(), offset, why.c_str());
  std::fflush(stdout);
  return false;
}

// The alarm and event lists: prepared and inserted as every horizontally scrolled kind, then their
// browse bar inside their lower edge.
template <class C, int32_t Code>
void composeHScrolled(VManageWindow* win, int recordOffset) {
  // Code appears only in the refusal message; it must match the row that names this composer.
  auto* const c = new C(recordOffset);
  if (!fits(win, Code, recordOffset, c)) {
    delete c;
    return;
  }
  // The same three calls in the same order as build() makes for the HScrolled join, so a change to
  // one belongs in the other.
  c->initObjMem();
  c->readyToRedraw();
  c->insert(&win->cmpList);
  installHScrollBar(c, &win->cmpList, VBrowseBar::kInsideOwner | VBrowseBar::kAutoHide);
}

// The bar, then its scale part right behind it, hidden until its first scan follows the bar.
void composeBar(VManageWindow* win, int recordOffset) {
  auto* const bar = new VCmpBar(recordOffset);
  if (!fits(win, 0x208, recordOffset, bar)) {
    // The scale part is taken out and deleted separately, ahead of the bar. A null result would be
    // harmless, as C++ allows deleting null.
    delete bar->takeScalePart();
    delete bar;
    return;
  }
  // The bar joins before its scale is checked, so a refused scale costs the window only the scale.
  win->addCmpt(bar);
  VScalePart* const part = bar->scalePart();
  if (part == nullptr) return;
  if (!fits(win, 0x208, recordOffset, part)) {
    delete bar->takeScalePart();
    return;
  }
  win->addCmpt(part);
  part->flags &= ~VKvWidget::kShown;
}

// Every code the panel knows. A row without maker or composer builds the placeholder.
// Composites (Table, SelectionList, DropDown, FileBrowser, Bar, HScrolled) join through their
// composer, which comes with their classes.
const Entry kTable[] = {
    {0x101, J::Inserted, "VCmpPolyLine", makePolyLine},
    {0x102, J::Inserted, "VCmpArc", makeArc},
    {0x103, J::Inserted, "VCmpRect", makeRect},
    {0x104, J::Inserted, "VCmpPolyg", makePolyg},
    {0x105, J::Inserted, "VCmpPie", makePie},
    {0x106, J::Inserted, "VCmpElips", makeElips},
    {0x107, J::Inserted, "VCmpVectmap", makeVectmapCmp},
    {0x108, J::Inserted, "VCmpPicture", makePictureCmp},
    {0x109, J::Added, "VCmpStaticText", makeStaticText},
    {0x10a, J::Inserted, "VCmpLinearScale", makeLinearScale},
    {0x10b, J::Inserted, "VCmpCurveScale", makeCurveScale},
    {0x201, J::Added, "VCmpBitmodeDisp", make<VCmpBitmodeDisp>},
    {0x202, J::Added, "VCmpMultimodeDispEx", make<VCmpMultimodeDispEx>},
    {0x203, J::Added, "VCmpDigitDispEx", make<VCmpDigitDispEx>, Rule::VersionAbove7, "VCmpDigitDisp",
     make<VCmpDigitDisp>},
    {0x204, J::Added, "VCmpTextDispEx", make<VCmpTextDispEx>, Rule::VersionAbove7, "VCmpTextDisp",
     make<VCmpTextDisp>},
    {0x205, J::Added, "VCmpMove", make<VCmpMove>},
    {0x206, J::Added, "VCmpAnimate", make<VCmpAnimate>},
    {0x207, J::Added, "VCmpPointer", make<VCmpPointer>},
    {0x208, J::Bar, "VCmpBar", nullptr, Rule::None, nullptr, nullptr, composeBar},
    {0x209, J::Added, "VCmpWordScrollLamp", make<VCmpWordScrollLamp>},
    {0x20a, J::Added, "VCmpBitScrollLamp", make<VCmpBitScrollLamp>},
    {0x20b, J::Added, "VCmpDateTimeDisp", make<VCmpDateTimeDisp>},
    {0x20c, J::Added, "VCmpTouchTrig", make<VCmpTouchTrig>},
    {0x20d, J::Added, "VCmpDispMem", make<VCmpDispMem>},
    {0x20e, J::Inserted, "VCmpDynGraph", make<VCmpDynGraph>},
    {0x20f, J::Table, "VCmpOperLogDisp", nullptr, Rule::None, nullptr, nullptr, composeOperLogTable},
    {0x210, J::Table, "VCmpEvtCsvDisp", nullptr, Rule::None, nullptr, nullptr, composeEvtCsvTable},
    {0x211, J::Table, "VCmpUserInfDisp", nullptr, Rule::None, nullptr, nullptr, composeUserInfTable},
    {0x212, J::Added, "VCmpUsbVideo", make<VCmpUsbVideo>},
    {0x301, J::Added, "VCmpBitmodeSet", make<VCmpBitmodeSet>},
    {0x302, J::Added, "VCmpMultimodeSet", make<VCmpMultimodeSet>},
    {0x303, J::Added, "VCmpBitmodeSwitch", make<VCmpBitmodeSwitch>},
    {0x304, J::Added, "VCmpMultimodeSwitch", make<VCmpMultimodeSwitch>},
    {0x305, J::Added, "VCmpFunction", make<VCmpFunction>},
    // The numeric entry.
    {0x306, J::Entry, "VCmpDigitSet", make<VCmpDigitSet>, Rule::TouchModel, "VCmpDovDigitSet",
     make<VCmpDovDigitSet>},
    // The text entry.
    {0x307, J::Entry, "VCmpTextSet", make<VCmpTextSet>},
    {0x308, J::Added, "VCmpRP", make<VCmpRP>},
    {0x309, J::Inserted, "VCmpScrollBar", make<VCmpScrollBar>},
    {0x30a, J::Added, "VCmpMsgBoard", make<VCmpMsgBoard>},
    {0x30b, J::Entry, "VCmpNotepad", make<VCmpNotepad>},
    {0x30c, J::Inserted, "VCmpVideo", make<VCmpVideo>, Rule::Video},
    {0x30d, J::FileBrowser, "VCmpFolderTree", nullptr, Rule::FolderTree, "VCmpFolderList", nullptr,
     composeFileBrowser},
    {0x30e, J::Added, "VCmpDataTranEx", make<VCmpDataTranEx>},
    {0x30f, J::SelectionList, "VCmpSetList", nullptr, Rule::None, nullptr, nullptr, composeSelectionList},
    {0x310, J::DropDown, "VCmpDropList", nullptr, Rule::None, nullptr, nullptr, composeDropDown},
    {0x311, J::Added, "VCmpTabCtl", make<VCmpTabCtl>},
    {0x312, J::Added, "VCmpMultiOper", make<VCmpMultiOper>},
    {0x501, J::HScrolled, "VCmpAlarmDisp", nullptr, Rule::None, nullptr, nullptr,
     composeHScrolled<VCmpAlarmDisp, 0x501>},
    {0x502, J::Added, "VCmpAlarmBar", make<VCmpAlarmBar>},
    {0x503, J::HScrolled, "VCmpEventDisp", nullptr, Rule::None, nullptr, nullptr,
     composeHScrolled<VCmpEventDisp, 0x503>},
    {0x504, J::Added, "VCmpTide", make<VCmpTide>},
    {0x505, J::Added, "VCmpOscillograph", make<VCmpOscillograph>},
    {0x506, J::Added, "VCmpXY", makeXY},  // constructed with (offset, 2 dimensions)
    {0x507, J::Added, "VCmpTrackXY", make<VCmpTrackXY>},
    {0x508, J::Added, "VCmpTrendXY", make<VCmpTrendXY>},
    {0x509, J::Table, "VCmpSampDataList", nullptr, Rule::None, nullptr, nullptr, composeSampDataList},
    {0x601, J::Inserted, "VCmpIndirectWindow", make<VCmpIndirectWindow>},
    {0x602, J::Inserted, "VCmpDirectWindow", make<VCmpDirectWindow>},
    {0xff01, J::Inserted, "VCmpDataTranTimer", make<VCmpDataTranTimer>},
    {0xff02, J::Inserted, "VCmpMacroCodeTimer", make<VCmpMacroCodeTimer>},
    {0xff03, J::Inserted, "VCmpModeSetTimer", make<VCmpModeSetTimer>},
};

// The touch trigger taps through the screen's trigger ring.
[[maybe_unused]] const bool kTapInstalled = (VCmpTouchTrig::queueTap = VManageWindow::MakeTrigMsg, true);

const Entry* find(int32_t code) {
  // The first match wins, so a second row with the same code would never be used.
  for (const Entry& e : kTable)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

// Entries reach the input list through this pointer, so the function can be exchanged; build()
// skips the call when it is null.
void (*VCmpFactory::enterInputList)(VListHead*, VCmpBase*) = VCmpInput::enterInputList;

// Depends on its arguments and kTable alone and reads no panel state, so the same code and variant
// give the same row.
CmpFactoryRow VCmpFactory::rowOf(int32_t code, const CmpVariant& v) {
  CmpFactoryRow r;
  r.code = code;
  const Entry* e = find(code);
  if (e == nullptr) return r;
  r.join = e->join;
  r.cls = e->cls;
  r.make = e->make;
  r.compose = e->compose;
  // Format version 7 itself still takes the second class: code 0x203 gives VCmpDigitDisp at 7 and
  // VCmpDigitDispEx at 8.
  const bool second = (e->rule == Rule::VersionAbove7 && v.formatVersion <= 7) ||
                      (e->rule == Rule::TouchModel && !v.touchModel) ||
                      (e->rule == Rule::FolderTree && !v.folderTree);
  // Only name and maker change; join and composer stay. For 0x30d both makers are null, so just
  // the name differs and composeFileBrowser serves both kinds.
  if (second) {
    r.cls = e->alt;
    r.make = e->altMake;
  }
  // Without the video control 0x30c loses its maker and name, so the placeholder stands in for it.
  if (e->rule == Rule::Video && !v.video) {
    r = CmpFactoryRow{};
    r.code = code;
  }
  return r;
}

// Read afresh on each build() call, so a change of LB 9152 or of the video control counts from the
// next component on.
CmpVariant VCmpFactory::current() {
  CmpVariant v;
  v.formatVersion = static_cast<int>(glob_start_area.formatVersion());
  const int model = panelModel();
  // The range test comes first because the model code is the index into the table; a model whose
  // entry is null counts as one without a touch reader.
  v.touchModel = model >= 0 && model < kModelCodes && TouchThreadFuncs[static_cast<size_t>(model)] != nullptr;
  v.video = videoCtl != nullptr;
  v.folderTree = VLwObj::Instance().readLBDat(sysreg::kLbFolderTree, 1) != 0;
  return v;
}

void VCmpFactory::build(VManageWindow* win, const GlobalTypeOffset& entry) {
  if (win == nullptr) return;
  const CmpFactoryRow r = rowOf(entry.typeCode, current());
  // A composer makes and joins its parts itself, so the steps below are skipped.
  if (r.compose != nullptr) {
    r.compose(win, entry.offset);
    return;
  }
  VCmpBase* const c = r.make != nullptr ? r.make(entry.offset) : nullptr;
  // The placeholder goes straight into the list, without fits() and whatever join the row names.
  if (c == nullptr) {
    // Never stops the build: the code becomes a placeholder.
    if (VCmpBase* d = new VCmpDummy()) d->insert(&win->cmpList);
    return;
  }
  // The component is in no list yet, so a refused one can be deleted here without leaving a trace
  // in the window.
  if (!fits(win, entry.typeCode, entry.offset, c)) {
    delete c;
    return;
  }
  // Rows with a composer have returned by now, so the join decides for rows with a maker; in
  // kTable these are Inserted, Added and Entry.
  switch (r.join) {
    case CmpJoin::Inserted:
      c->insert(&win->cmpList);
      break;
    case CmpJoin::Prepared:
    case CmpJoin::SelectionList:
    case CmpJoin::DropDown:
    case CmpJoin::FileBrowser:
    case CmpJoin::HScrolled:
      // Memory and drawing state are set up before the insert, so the list does not receive an
      // unprepared component.
      c->initObjMem();
      c->readyToRedraw();
      c->insert(&win->cmpList);
      break;
    case CmpJoin::Entry:
      // An entry goes on the input list as well as through addCmpt(). Only the first one built
      // becomes firstEntry; later ones leave it alone.
      if (enterInputList != nullptr) enterInputList(&win->inputList, c);
      if (win->firstEntry == nullptr) win->firstEntry = c;
      win->addCmpt(c);
      break;
    case CmpJoin::Added:
    case CmpJoin::Table:
    case CmpJoin::Bar:
      win->addCmpt(c);
      break;
  }
}
