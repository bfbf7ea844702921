/*
 * Deletes recorded data, either for a start-up request or, in ClrDisk, for disks chosen at run
 * time. The request object lives from LoadInit to LoadFinish: init reads the request and deletes
 * files at once, add2 then takes the word ranges to keep, and finish clears the remaining words
 * and destroys the object. That order matters, because clrRw zeroes what has not been kept by
 * then. ClrDisk does not use the request object.
 */
#include "gui/services/VClrLogInf.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/services/VUsbMem.h"
#include "shared/system_registers.h"

namespace {

VClrLogInf* theRequest = nullptr;

// The same deletion on the three disks.
void onEveryDisk(const char* folder, const char* part) {
  for (const char* root : DirName_UsbLocals) VClrLogInf::delFiles(root, folder, part);
}

}  // namespace

VClrLogInf* VClrLogInf::Instance() {
  if (theRequest == nullptr) {
    void* p = VMallocSysHeap(sizeof(VClrLogInf));
    if (p != nullptr) theRequest = new (p) VClrLogInf;
  }
  return theRequest;
}

void VClrLogInf::LoadInit() {
  if (VClrLogInf* c = Instance()) c->init();
}

void VClrLogInf::LoadFinish() {
  // If no object exists here, Instance makes one with flags 0, so finish clears no words and just
  // resets LW 9904.
  if (VClrLogInf* c = Instance()) c->finish();
}

void VClrLogInf::init() {
  flags = static_cast<uint16_t>(VLwObj::Instance().readLwDat(sysreg::kLwClearHistory));
  count = 0;
  if (isClrErw()) clrErw();
  if (isClrFrw()) clrFrw();
  if (isClrEvt()) clrEvt();
  if (isClrSamp()) clrSamp();
}

void VClrLogInf::delFiles(const char* root, const char* folder, const char* part) {
  if (root == nullptr || folder == nullptr) return;
  VUsbMem m;
  if (m.go((std::string(root) + folder).c_str()) != 1) return;
  m.delAllFiles(part);
}

void VClrLogInf::clrErw() {
  // No access to an ERW file may run while its files go.
  const int n = pEmiMap != nullptr ? EmiMapLen : 0;
  // The maps are locked in rising order and held together until the files are gone. Code that
  // takes several of them must use the same order, or the two can deadlock.
  for (int i = 0; i < n; ++i) pEmiMap[i].lock();
  onEveryDisk(DirName_UsbSubs[kSubExMem], ".erp");
  for (int i = n - 1; i >= 0; --i) pEmiMap[i].unlock();
}

void VClrLogInf::clrFrw() {
  VMutexLock lock(VFrwObj::FMutex);
  ::unlink(VFrwObj::kFileName);
}

void VClrLogInf::clrEvt() {
  onEveryDisk(DirName_UsbSubs[kSubHistoryStore], ".evt");
  onEveryDisk(DirName_UsbSubs[kSubEvent], ".csv");
}

void VClrLogInf::clrSamp() {
  onEveryDisk(DirName_UsbSubs[kSubHistoryStore], ".trd");
  onEveryDisk(DirName_UsbSubs[kSubTrend], ".csv");
}

// Ranges that merely touch do not overlap: {10,5} and {15,3} span 8, which is not less than 5 + 3,
// while {10,5} and {14,3} span 7. The 64-bit sums keep start + count from overflowing.
int VClrLogInf::isCross(const int32_t* a, const int32_t* b) {
  const int64_t lo = std::min(a[0], b[0]);
  const int64_t hi = std::max(int64_t{a[0]} + a[1], int64_t{b[0]} + b[1]);
  return hi - lo < int64_t{a[1]} + b[1] ? 1 : 0;
}

void VClrLogInf::merge(const int32_t* a, int32_t* b) {
  const int64_t lo = std::min(a[0], b[0]);
  const int64_t hi = std::max(int64_t{a[0]} + a[1], int64_t{b[0]} + b[1]);
  b[0] = static_cast<int32_t>(lo);
  b[1] = static_cast<int32_t>(std::min<int64_t>(hi - lo, INT32_MAX));
}

int VClrLogInf::add2(int start, int n) {
  if (!isClrRw() || start < 0 || n < 1) return 0;
  // Clipped so that start + count stays within int32_t: start 2147483640 with n 100 keeps 7 words.
  int32_t fresh[2] = {start, static_cast<int32_t>(std::min<int64_t>(n, int64_t{INT32_MAX} - start))};
  // A merge frees a place; without one a full list takes nothing.
  bool crosses = false;
  for (int i = 0; i < count && !crosses; ++i) crosses = isCross(ranges[i], fresh) == 1;
  if (!crosses && count >= kMaxRanges) return 0;
  // Merging may join ranges that lie after the new one's start, so every stored range is tried
  // against the growing span until none overlaps it any more.
  for (bool grew = true; grew;) {
    grew = false;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      // With {0,5} and {10,5} stored, a new {4,8} first becomes {0,12}, then {0,15}, and both old
      // entries go. kept never passes i, so moving entries down in place overwrites nothing still
      // to be read.
      if (isCross(ranges[i], fresh)) {
        merge(ranges[i], fresh);
        grew = true;
      } else {
        ranges[kept][0] = ranges[i][0];
        ranges[kept][1] = ranges[i][1];
        ++kept;
      }
    }
    count = kept;
  }
  int at = 0;
  while (at < count && ranges[at][0] <= fresh[0]) ++at;
  std::memmove(ranges[at + 1], ranges[at], sizeof ranges[0] * static_cast<size_t>(count - at));
  ranges[at][0] = fresh[0];
  ranges[at][1] = fresh[1];
  ++count;
  return 1;
}

void VClrLogInf::clrRw() {
  const int64_t sram = VSysInfo::sysSramSize();
  const int64_t end = std::max<int64_t>((sram - VRwObj::kRwFirstByte) / 2, 0);
  int64_t from = 0;
  auto clear = [&](int64_t to) {
    to = std::min(to, end);
    if (to > from) VRwObj::clrRw(static_cast<int>(from), static_cast<int>(to - from));
  };
  // Clears the gaps between the kept ranges, which must be sorted for this: with end 100 and
  // {10,5} and {40,20} kept, words 0-9, 15-39 and 60-99 are cleared.
  for (int i = 0; i < count; ++i) {
    if (ranges[i][1] <= 0) continue;
    clear(ranges[i][0]);
    from = std::max<int64_t>(from, int64_t{ranges[i][0]} + ranges[i][1]);
  }
  clear(end);
}

void VClrLogInf::finish() {
  if (isClrRw()) clrRw();
  const uint8_t zero[2] = {0, 0};
  VLwObj::Instance().writeLwDat(sysreg::kLwClearHistory, zero);
  // Forgotten before the memory goes, so the next Instance makes a new object. After the
  // destructor no member may be touched.
  if (theRequest == this) theRequest = nullptr;
  this->~VClrLogInf();
  VFreeSysHeap(this, sizeof(VClrLogInf));
}

void* VClrLogInf::ClrDisk(void* disks) {
  const auto mask = reinterpret_cast<uintptr_t>(disks);
  for (size_t d = 0; d < DirName_UsbLocals.size(); ++d) {
    // Bit d stands for entry d of DirName_UsbLocals: mask 5 takes entries 0 and 2. Mask 0 deletes
    // nothing, yet the message still comes.
    if ((mask & (uintptr_t{1} << d)) == 0) continue;
    const char* root = DirName_UsbLocals[d];
    delFiles(root, DirName_UsbSubs[kSubHistoryStore], ".evt");
    delFiles(root, DirName_UsbSubs[kSubHistoryStore], ".trd");
    delFiles(root, DirName_UsbSubs[kSubTrend], ".csv");
    delFiles(root, DirName_UsbSubs[kSubEvent], ".csv");
    delFiles(root, DirName_UsbSubs[kSubLog], ".csv");
    delFiles(root, DirName_UsbSubs[kSubScr], ".bmp");
  }
  VSysMsg::trigErrorInfo(VSysMsg::kMsgOperationComplete);
  return nullptr;
}
