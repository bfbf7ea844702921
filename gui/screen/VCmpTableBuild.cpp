/*
 * Turns a newly created table into a bordered one with two scroll bars and joins it to the window.
 * The composers differ in the class they create; each hands its table and the record's background
 * to buildTable, which does the checks and the joining. A refused table is deleted there, so a
 * composer must not use its pointer after the call.
 */
#include "gui/screen/VCmpTableBuild.h"

#include <cstdio>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/display/VBrowseBar.h"
#include "gui/display/VCmpEvtCsvDisp.h"
#include "gui/display/VCmpFrame.h"
#include "gui/display/VCmpOperLogDisp.h"
#include "gui/display/VCmpUserInfDisp.h"
#include "gui/history/VCmpSampDataList.h"
#include "gui/history/VEventObj.h"
#include "gui/screen/VWindow.h"

void buildTable(VManageWindow* win, VCmpBase* t, VColor background) {
  if (win == nullptr || t == nullptr) return;
  // A copy, because t->frame is overwritten below with edges computed from the full rectangle.
  const VRect r = t->frame;
  const int s = glob_append_info.loadSysScrBarWd();
  std::string why;
  bool fits = t->frameFits(&why) && t->recordFits(&why);
  // The scroll bars take s pixels off its right and bottom: a rectangle no larger leaves the table no
  // room, and its edges would run past what a coordinate holds.
  if (fits && (r.width() <= s + 1 || r.height() <= s + 1)) {
    why = "its rectangle of " + std::to_string(r.width()) + " x " + std::to_string(r.height()) +
          " pixels leaves no room beside its scroll bars";
    fits = false;
  }
  if (!fits) {
    // Printed before the delete, as the message reads the record offset from t.
    std::printf("gui: table of window %d (record at %d) refused: %s\n", win->winNo(), t->recordOffset,
                why.c_str());
    std::fflush(stdout);
    delete t;
    return;
  }
  const VKvWidget::FrameInfo fi = t->getFrame();
  const int w = fi.width;
  // The border grows outwards by w on each side: with w 3, a table of 200 x 100 at (10, 10) gets a
  // border of 206 x 106 at (7, 7).
  auto* border = new VCmpFrame(VRect(r.left - w, r.top - w, r.width() + 2 * w, r.height() + 2 * w), w,
                               fi.colour, background, t);
  // For that table and bars of 20, the right edge becomes 10 + 200 - 20 - 1 = 189 and the bottom
  // edge 89.
  t->frame = VRect::fromEdges(r.left, r.top, r.left + r.width() - s - 1, r.top + r.height() - s - 1);
  t->localRect = VRect(0, 0, t->frame.width(), t->frame.height());
  // Added ahead of the table, so that the border's background fill comes before the table's own
  // drawing.
  win->addCmpt(border);
  win->addCmpt(t);
  installVScrollBar(t, &win->cmpList, 0);
  installHScrollBar(t, &win->cmpList, 0);
}

void composeOperLogTable(VManageWindow* win, int recordOffset) {
  auto* t = new VCmpOperLogDisp(recordOffset);
  buildTable(win, t, t->formPrm().background);
}

void composeEvtCsvTable(VManageWindow* win, int recordOffset) {
  // Unlike the other tables here, this one also takes the object GetEvtCsv returns.
  auto* t = new VCmpEvtCsvDisp(recordOffset, VEventObj::GetEvtCsv());
  buildTable(win, t, t->formPrm().background);
}

void composeUserInfTable(VManageWindow* win, int recordOffset) {
  auto* t = new VCmpUserInfDisp(recordOffset);
  buildTable(win, t, t->formPrm().background);
}

void composeSampDataList(VManageWindow* win, int recordOffset) {
  auto* t = new VCmpSampDataList(recordOffset);
  buildTable(win, t, t->formPrm().background);
}
