#include "gui/display/VCmpFolderList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VCommon.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VStrList.h"
#include "gui/services/VUsbDev.h"

namespace {

uint32_t diskMaskNow() { return UsbDev.status.load(std::memory_order_acquire); }

int preReadState() { return VFolderShare::ChgDirOk.load(std::memory_order_acquire); }

// The flat list's rows of a folder: "../" first, where a touch on row 0 goes one folder up. Not
// every file system lists "." and ".." first (ext4 lists a folder in the order of its names'
// hashes); the other rows keep the folder's order.
int listFolders(const VUsbMem& dir, VListHead* rows) {
  const int n = dir.getFolderList(rows, VUsbMem::kSkipDot | VUsbMem::kAddFolderIcon);
  for (VListHead* l = rows->next; l != rows; l = l->next) {
    if (std::strcmp(VStrList::fromLink(l)->text(), "../") != 0) continue;
    l->unlink();
    rows->addFront(l);
    break;
  }
  return n;
}

}  // namespace

// ---- the flat list ----

VCmpFolderList::VCmpFolderList(int recordOffset)
    : VCmpListBox(recordOffset), dir(std::make_unique<VUsbMem>(kRoot)) {
  const int s = glob_append_info.loadSysScrBarWd();
  const int W = frame.width(), H = frame.height();
  // A browser narrower or lower than its bars leaves its lists without area, never a negative one.
  frame = VRect(frame.left, frame.top, std::max((W - 2 * s) / 2, 0), std::max(H - s, 0));
  localRect = VRect(0, 0, frame.width(), frame.height());
  remodifyVects(frame);
}

VCmpFolderList::~VCmpFolderList() = default;

void VCmpFolderList::outputCurDir() {
  std::memcpy(CurrentUsbDir, dir->path, sizeof CurrentUsbDir);
  uint8_t words[kPublishedBytes] = {};
  const size_t n = std::strlen(dir->path);
  if (n <= sizeof words) std::memcpy(words, dir->path, n);
  VLwObj::Instance().writeCurUsbDir(words);
}

int VCmpFolderList::refresh() {
  const int state = preReadState();
  if (state == kChgDirIdle) {
    dir->loadDirs(dirs);
    ChgDirOk.store(kChgDirRunning, std::memory_order_release);
    // A thread that does not start would leave every browser waiting: the folder is read here.
    if (createSlotThreadOnce(kSlotPreReadUsb, VUsbDev::PreReadUsbFile, dirs, 1) != 1)
      VUsbDev::PreReadUsbFile(dirs);
    return 0;
  }
  if (state != kChgDirFolders && state != kChgDirNoFolders) return 0;
  init();
  dir->loadDirs(loaded);
  diskMask = diskMaskNow();
  ChgDirOk.store(kChgDirIdle, std::memory_order_release);
  return 1;
}

int VCmpFolderList::isRefreshCmp() {
  if (diskMask == diskMaskNow() && dir->isEqualTo(loaded)) return 1;
  refresh();
  return 1;
}

void VCmpFolderList::init() {
  delStrList();
  selected = -1;
  hOffset = 0;
  topRow = 0;
  rowCount = listFolders(*dir, &rows);
  if (rowCount <= 0) {
    delStrList();
    initDir();
    rowCount = listFolders(*dir, &rows);
  }
  contentWidth = rowsWidth();
  setRefreshState(kRefreshChanged);
  outputCurDir();
}

int VCmpFolderList::chgDir() {
  if (selected == 0) {
    // Row 0 is one folder up, whatever it reads; "/disk/" is never left.
    if (dir->isEqualTo(kRoot) || dir->esc() == 0) return 0;
  } else if (selected > 0) {
    const VStrList* const e = getSelStr();
    // ent refuses "..", "." and inner "/": a row from the disk cannot lead out of "/disk/".
    if (e == nullptr || dir->ent(e->text()) == 0) return 0;
  } else {
    return 0;
  }
  refresh();
  return 1;
}

int VCmpFolderList::dealButtonDown() {
  const int row = touchedRow();
  if (row >= 0 && row != selected) {
    selected = row;
    setRefreshState(kRefreshChanged);
  }
  if (preReadState() != kChgDirIdle) return 2;
  return chgDir() == 1 ? 1 : 2;
}

// ---- the tree ----

VCmpFolderTree::VCmpFolderTree(int recordOffset) : VCmpFolderList(recordOffset) {
  topRow = 0;
  hOffset = 0;
  selected = -1;
}

VCmpFolderTree::~VCmpFolderTree() = default;

void VCmpFolderTree::init() {
  if (preReadState() == kChgDirNoFolders || diskMask != diskMaskNow()) {
    initDir();
    delStrList();
  }
  if (rows.next == &rows) {
    dir->getFolderList(
        &rows, VUsbMem::kSkipDot | VUsbMem::kSkipDotDot | VUsbMem::kAddClosedIcon | VUsbMem::kAddFoldedIcon);
    outputCurDir();
  }
  rowCount = VStrList::Items(&rows);
  contentWidth = rowsWidth();
  setRefreshState(kRefreshChanged);
  std::printf("_inf.items:%d, _inf.width:%d\n", rowCount, contentWidth);
  std::fflush(stdout);
}

int VCmpFolderTree::dealButtonDown() {
  const int row = touchedRow();
  if (row < 0) return 2;
  const bool changed = row != selected;
  if (changed) {
    selected = row;
    setRefreshState(kRefreshChanged);
  }
  // "/disk/" and the names down to the row; a path that would not fit the walker leaves the
  // current folder as it is: the touch only selected the row.
  char layers[VUsbMem::kMaxPath + 1];
  char path[VUsbMem::kMaxPath + 1];
  if (VStrList::LoadLayerStr(&rows, row, layers, sizeof layers) == 0 ||
      std::snprintf(path, sizeof path, "%s%s", kRoot, layers) >= static_cast<int>(sizeof path))
    return changed ? 1 : 2;
  dir->go(path);
  outputCurDir();
  if (changed) return 1;
  VStrList* const e = getSelStr();
  if (e == nullptr) return 2;
  // More than "." and "..": the folder has sub-folders to show.
  if (dir->folders() > 2) {
    if (e->unfold() == 1) {
      dir->getFolderList(&e->children, VUsbMem::kSkipDot | VUsbMem::kSkipDotDot | VUsbMem::kAddClosedIcon |
                                           VUsbMem::kAddFoldedIcon);
    } else if (e->fold() == 1) {
      VStrList::Free(&e->children);
    }
    rowCount = VStrList::Items(&rows);
    contentWidth = rowsWidth();
  } else {
    e->disfold();
  }
  setRefreshState(kRefreshChanged);
  return 1;
}
