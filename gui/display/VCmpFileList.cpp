#include "gui/display/VCmpFileList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrjCpy.h"
#include "gui/services/VStrList.h"

namespace {

constexpr int kPublished = VCmpFolderList::kPublishedBytes;

// The right-hand lists' common column: F wide, from the record's right edge less F and the bar.
VRect fileListRect(const VRect& record) {
  const int s = glob_append_info.loadSysScrBarWd();
  const int F = std::max((record.width() - 2 * s) / 2, 0);
  return VRect(record.left + record.width() - F - s, record.top, F, std::max(record.height() / 2 - s, 0));
}

}  // namespace

// ---- the file list ----

VCmpFileList::VCmpFileList(int recordOffset, VCmpFolderList* folders)
    : VCmpListBox(recordOffset), dir(folders != nullptr ? folders->walker() : nullptr) {
  frame = fileListRect(frame);
  localRect = VRect(0, 0, frame.width(), frame.height());
  remodifyVects(frame);
}

VCmpFileList::~VCmpFileList() = default;

const char** VCmpFileList::filterOf(int value) {
  static const char* kPkg[] = {".pkg", ""};
  static const char* kRcp[] = {".rcp", ""};
  static const char* kBoth[] = {".pkg", ".rcp", ""};
  if (value == 1 || value == 2) return kPkg;
  if (value == 3 || value == 4) return kRcp;
  return kBoth;
}

void VCmpFileList::outputCurFile() {
  uint8_t words[kPublished] = {};
  if (const VStrList* e = getSelStr()) {
    // A longer name would reach the package list and the copy jobs as another file's.
    const size_t n = std::strlen(e->text());
    if (n <= sizeof words) std::memcpy(words, e->text(), n);
  }
  VLwObj::Instance().writeCurUsbFile(words);
}

void VCmpFileList::init() {
  const char** const endings = filterOf(VLwObj::Instance().readLwDat(sysreg::kLwBrowserFunction));
  delStrList();
  hOffset = 0;
  selected = 0;  // the first file is chosen by default
  topRow = 0;
  rowCount = dir != nullptr ? dir->getFileList(&rows, endings) : 0;
  contentWidth = rowsWidth();
  setRefreshState(kRefreshChanged);
  outputCurFile();
}

int VCmpFileList::isRefreshCmp() {
  if (dir == nullptr || dir->isEqualTo(loaded) ||
      VFolderShare::ChgDirOk.load(std::memory_order_acquire) == VFolderShare::kChgDirRunning)
    return 1;
  dir->loadDirs(loaded);
  init();
  return 1;
}

int VCmpFileList::dealButtonDown() {
  const int row = touchedRow();
  if (row < 0 || row == selected) return 2;
  selected = row;
  setRefreshState(kRefreshChanged);
  outputCurFile();
  return 1;
}

// ---- the package's projects ----

VCmpPkgHmiList::VCmpPkgHmiList(int recordOffset, const VCmpFileList* fileList)
    : VCmpListBox(recordOffset), files(fileList) {
  const VRect f = fileListRect(frame);
  const int s = glob_append_info.loadSysScrBarWd();
  frame = VRect(f.left, f.top + f.height() + s, f.width(), f.height());
  localRect = VRect(0, 0, frame.width(), frame.height());
  remodifyVects(frame);
  setRefreshState(kRefreshChanged);
}

VCmpPkgHmiList::~VCmpPkgHmiList() = default;

int VCmpPkgHmiList::newHmiList() {
  if (std::strstr(pkgName, ".pkg") == nullptr || files == nullptr) return 0;
  // The name comes from a word anyone may write: only a bare name of the file list's folder opens.
  if (std::strchr(pkgName, '/') != nullptr || std::strcmp(pkgName, ".") == 0 ||
      std::strcmp(pkgName, "..") == 0)
    return 0;
  char path[VUsbMem::kMaxPath + 1];
  if (std::snprintf(path, sizeof path, "%s%s", files->loaded, pkgName) >= static_cast<int>(sizeof path))
    return 0;
  if (checkDiskPath(path) == 0) return 0;
  // A package that does not open counts no project.
  const int n = HmiAmount(path);
  if (n <= 0) return 0;
  const char icons[2] = {static_cast<char>(VStrList::kProject), 0};
  for (int i = 0; i < n; ++i) {
    char description[kPkgDescMax + 1] = {};
    char text[sizeof "HMI" + 11 + 1 + kPkgDescMax];
    if (HmiDescpt(path, i, description) < 0)
      std::snprintf(text, sizeof text, "Unvalid HMI");
    else
      std::snprintf(text, sizeof text, "HMI%d:%s", i, description);
    new VStrList(&rows, text, icons);
  }
  return n;
}

void VCmpPkgHmiList::outputCurHmi() {
  const uint16_t v = static_cast<uint16_t>(selected);
  VLwObj::Instance().writeLwDat(sysreg::kLwPackageProject, &v);
}

void VCmpPkgHmiList::init() {
  delStrList();
  hOffset = 0;
  selected = 0;
  topRow = 0;
  rowCount = newHmiList();
  contentWidth = rowsWidth();
  setRefreshState(kRefreshChanged);
  outputCurHmi();
}

int VCmpPkgHmiList::isRefreshCmp() {
  // 64 bytes of the word and a zero behind them: a name without its terminator ends there.
  char name[kPublished + 1] = {};
  VLwObj::Instance().readCurUsbFile(name);
  if (std::strcmp(name, pkgName) == 0) return 1;
  std::memcpy(pkgName, name, sizeof name);
  init();
  return 1;
}

int VCmpPkgHmiList::dealButtonDown() {
  const int row = touchedRow();
  if (row < 0 || row == selected) return 2;
  selected = row;
  setRefreshState(kRefreshChanged);
  outputCurHmi();
  return 1;
}
