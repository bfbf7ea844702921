// A window's register buffer rows: built from its components' parts when it opens, enrolled with
// the PLC error watch, refreshed every turn, withdrawn and freed when it closes or its register
// offset changes.
#include <cstring>

#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpBase.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "gui/screen/VWindow.h"

namespace {

constexpr int kIdsPerCmp = 32;

}  // namespace

void VManageWindow::initWinComBuf() {
  rowCount = 0;
  rows = nullptr;
  const int bytes = static_cast<int>(sizeof(unsigned) * VWinCommBuf::kTags);
  auto* const counts = static_cast<unsigned*>(tempHeapObj.allocate(bytes));
  if (counts == nullptr) return;  // no counting table, no rows
  std::memset(counts, 0, static_cast<size_t>(bytes));
  unsigned n = 0;
  for (VListHead* l = cmpList.next; l != &cmpList; l = l->next) {
    unsigned ids[kIdsPerCmp];
    const int k = VCmpBase::fromNode(l)->getCommServerID(ids);
    for (int i = 0; i < k && i < kIdsPerCmp; ++i) {
      if (ids[i] >= static_cast<unsigned>(VWinCommBuf::kTags)) continue;
      if (counts[ids[i]]++ == 0) ++n;
    }
  }
  if (n != 0) {
    rows = VWinCommBuf::CreatComBuf(counts, n);
    if (rows != nullptr) {
      rowCount = n;
      for (VListHead* l = cmpList.next; l != &cmpList; l = l->next)
        VCmpBase::fromNode(l)->setWinComBufIndex(rows, static_cast<int>(n));
      VWinCommBuf::AllocData(rows, n);
    }
  }
  tempHeapObj.freeCell(counts);
}

void VManageWindow::freeWinComBuf() {
  VWinCommBuf::ReleaseComBuf(rows, rowCount);
  rows = nullptr;
  rowCount = 0;
}

void VManageWindow::blockEnrol() {
  for (uint32_t i = 0; i < rowCount; ++i) rows[i].login();
}

void VManageWindow::blockWithdraw() {
  for (uint32_t i = 0; i < rowCount; ++i) rows[i].logout(winNo());
}

void VManageWindow::blockComm() {
  if (attached != nullptr)
    for (uint32_t i = 0; i < attached->rowCount; ++i) attached->rows[i].syncComBuf(attached->winNo());
  for (uint32_t i = 0; i < rowCount; ++i) rows[i].syncComBuf(winNo());
}

int VManageWindow::offsetPlcAddr(int offset) {
  if (offset == regOffset) return 0;
  blockWithdraw();
  freeWinComBuf();
  // A part's offset counts from its address as configured, so every component takes the new
  // offset itself rather than the difference to the current one.
  for (VListHead* l = cmpList.next; l != &cmpList; l = l->next) VCmpBase::fromNode(l)->offsetPlcAddr(offset);
  initWinComBuf();
  blockEnrol();
  regOffset = offset;
  return 1;
}
