/*
 * Builds list composites in a fixed order: each composer creates all its parts, asks them in turn
 * whether their frame and record fit, and only then changes the window. A refusal therefore costs
 * just the parts, which are deleted before any has entered cmpList. After the check the parts are
 * prepared and inserted one after another, and a scroll bar is installed only once its list is in.
 */
#include "gui/screen/VCmpListJoin.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/display/VBrowseBar.h"
#include "gui/display/VCmpFileList.h"
#include "gui/display/VCmpFolderList.h"
#include "gui/display/VCmpNormList.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/screen/VWindow.h"

namespace {

// Whether every part may be built: a refused record leaves the window without the composite.
bool fits(VManageWindow* win, int recordOffset, std::initializer_list<const VCmpBase*> parts) {
  std::string why;
  for (const VCmpBase* c : parts) {
    // The frame is asked first and a refusal there skips the record, so the line printed gives the
    // first check that failed.
    if (c->frameFits(&why) && c->recordFits(&why)) continue;
    std::printf("gui: list of window %d (record at %d) refused: %s\n", win->winNo(), recordOffset,
                why.c_str());
    std::fflush(stdout);
    return false;
  }
  return true;
}

// The component enters cmpList last, so a walk over the list does not meet it before its image is
// made.
void prepare(VManageWindow* win, VCmpMultimode* c) {
  c->remodifyVects(c->frame);
  c->initObjMem();
  c->readyToRedraw();
  c->insert(&win->cmpList);
}

}  // namespace

void composeSelectionList(VManageWindow* win, int recordOffset) {
  auto* const list = new VCmpSetList(recordOffset, 0, VRect::Zero());
  if (!fits(win, recordOffset, {list})) {
    delete list;
    return;
  }
  // Asked once, before the frame is narrowed, so that the narrowing and the bar cannot disagree.
  const bool bar = list->hasVBrows();
  if (bar) {
    // Narrowed before its image is made, so that the image is the list's size.
    list->frame.right = static_cast<int16_t>(list->frame.right - glob_append_info.loadSysScrBarWd());
    // Both follow the narrowed frame: a list 200 wide beside a bar of 20 gets a local rectangle
    // and a content width of 180.
    list->localRect = VRect(0, 0, list->frame.width(), list->frame.height());
    list->contentWidth = list->frame.width();
  }
  prepare(win, list);
  if (bar) installVScrollBar(list, &win->cmpList, 0);
}

void composeDropDown(VManageWindow* win, int recordOffset) {
  auto* const display = new VCmpNormList(recordOffset, VCmpNormList::kDisplay, VRect::Zero());
  auto* const popUp = new VCmpSetList(recordOffset, VCmpNormList::kPopUp, VRect::Zero());
  auto* const drop = new VCmpDropList(recordOffset, display, popUp);
  if (!fits(win, recordOffset, {display, popUp, drop})) {
    // Deleted in reverse order of creation, since drop was given pointers to the other two.
    delete drop;
    delete popUp;
    delete display;
    return;
  }
  display->setTrigExe(drop);
  prepare(win, display);
  prepare(win, popUp);
  popUp->flags = (popUp->flags & ~VKvWidget::kShown) | VKvWidget::kTouchOpaque;
  if (popUp->hasVBrows()) installVScrollBar(popUp, &win->cmpList, VBrowseBar::kKeepPress);
  win->addCmpt(drop);
}

void composeFileBrowser(VManageWindow* win, int recordOffset) {
  // LB 9152 as the window is built chooses the tree.
  VCmpFolderList* const folders =
      VCmpFactory::current().folderTree ? new VCmpFolderTree(recordOffset) : new VCmpFolderList(recordOffset);
  auto* const files = new VCmpFileList(recordOffset, folders);
  auto* const projects = new VCmpPkgHmiList(recordOffset, files);
  if (!fits(win, recordOffset, {folders, files, projects})) {
    delete projects;
    delete files;
    delete folders;
    return;
  }
  VCmpListBox* const parts[] = {folders, files, projects};
  for (VCmpListBox* c : parts) prepare(win, c);
  // The bars wait for a second pass, so that the three lists stand together in cmpList ahead of
  // them.
  for (VCmpListBox* c : parts) {
    installHScrollBar(c, &win->cmpList, 0);
    installVScrollBar(c, &win->cmpList, 0);
  }
}
