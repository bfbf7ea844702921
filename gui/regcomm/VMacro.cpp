#include "gui/regcomm/VMacro.h"

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimerSlot.h"
#include "gui/graphics/VDraw.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"
#include "shared/byteio.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

VMacroCodeSeg* pMacroCode = nullptr;
int macro_tab_len = 0;

alignas(8) uint8_t VMacroCodeSeg::macro_buf[kSides][kBufBytes];
::macro_interface VMacroCodeSeg::macro_interface{};
uint8_t* VMacroCodeSeg::heap_buf[kSides] = {nullptr, nullptr};

const VOperInf& VOperInf::Instance() {
  static const VOperInf table = {
      VOPERINF_TAG,
      VOPERINF_VERSION,
      &VInComObj::LocalRead,
      &VInComObj::LocalWrite,
      &VDraw::ScrDrawLineFunc,
      &VDraw::ScrDrawRectFunc,
      &VDraw::ScrDrawRndRectFunc,
      &VDraw::ScrDrawPolygFunc,
      &VDraw::ScrDrawEclipsFunc,
      &VDraw::ScrDrawArcFunc,
      &VDraw::ScrDrawPieFunc,
      &VDraw::LoadSysParam,
  };
  return table;
}

namespace {

constexpr uint8_t kDataKindNotRead = 0x08;
constexpr int kEntryHeadBytes = 4;

// Bytes of pfile from its position to its end; -1 when unknown.
int64_t fileRemaining() {
  if (pfile == nullptr) return -1;
  struct stat st {};
  const off_t pos = ftello(pfile);
  if (pos < 0 || ::fstat(fileno(pfile), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) - pos;
}

int roundUp(int v, int to) { return (v + to - 1) / to * to; }

// The rounded size in units that an entry's part is given.
int roundedUnits(int cls, int size) {
  if (cls <= 1) return roundUp(size, 4);
  if (cls == 2) return roundUp(size, 2);
  return size;
}

// A failed read counts only for a PLC that is neither disabled nor masked.
bool readCounts(const VRegAddr& a) {
  return VPLCErrInfo::detectDisableReg(a) == 0 && VExComObj::PlcMask.isMasked(a) == 0;
}

void swap8(uint8_t* p) {
  uint8_t t[4];
  std::memcpy(t, p, 4);
  std::memmove(p, p + 4, 4);
  std::memcpy(p + 4, t, 4);
}

void setMacroRunning(bool on) {
  const uint8_t v = on ? 1 : 0;
  VLwObj::Instance().writeLBDat(sysreg::kLbMacroRunning, &v, 1);
}

int32_t swapHalves(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return static_cast<int32_t>((u << 16) | (u >> 16));
}

// The life of one run's macro thread, shared between it and the control thread. The control thread
// cancels it only while it has not ended (ended is set under the lock as the thread's last touch of
// shared state), so a cancel never reaches a thread that is gone, and it waits for the end before
// it releases the areas the macro may still hold pointers into.
class MacroRun {
 public:
  void prepare() {
    std::lock_guard<std::mutex> lock(mu_);
    started_ = false;
    cancelAsked_ = false;
    ended_.store(false, std::memory_order_release);
  }
  // The macro thread at its start: false when a cancel came first (the thread ends at once).
  bool enter() {
    std::lock_guard<std::mutex> lock(mu_);
    tid_ = pthread_self();
    started_ = true;
    return !cancelAsked_;
  }
  void leave() {
    std::lock_guard<std::mutex> lock(mu_);
    ended_.store(true, std::memory_order_release);
  }
  void cancel() {
    std::lock_guard<std::mutex> lock(mu_);
    cancelAsked_ = true;
    if (started_ && !ended_.load(std::memory_order_acquire)) pthread_cancel(tid_);
  }
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  void waitEnded(int code) const {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (!ended()) {
      ::usleep(1000);
      if (!told && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
        std::printf("macro %d: waiting for its thread to end\n", code);
        told = true;
      }
    }
  }

 private:
  std::mutex mu_;
  pthread_t tid_{};
  bool started_ = false;
  bool cancelAsked_ = false;
  std::atomic<bool> ended_{true};
};

MacroRun g_run;

// Serialises the posters of macroList (components, timers and background objects post from more
// than one thread; the ring itself has one writer).
std::mutex g_sendMutex;

// What a run's macro thread leaves behind, undone when the thread ends, however it ends: a
// thread_local destructor runs at thread exit even when a cancel could not unwind through the
// macro's frames (code without unwind tables, where the unwinder gives up and the thread ends at
// once, skipping every cleanup on the way).
class MacroThreadEnd {
 public:
  void* lib = nullptr;

  // At the thread's start.
  void begin() {
#if defined(__SANITIZE_ADDRESS__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0) stackLow_ = reinterpret_cast<uintptr_t>(low);
      pthread_attr_destroy(&attr);
    }
#endif
  }

  ~MacroThreadEnd() {
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    forgetStackPoison(stackLow_);
#endif
    // A jump after a cancel would land in frames that are gone.
    VExcpSigInf::Disarm();
    if (lib != nullptr) ::dlclose(lib);
    lib = nullptr;
    // A cancelled thread does not return through the starter, which would clear the slot.
    unsigned long self = static_cast<unsigned long>(pthread_self());
    threadGroup[kSlotExeMacro].compare_exchange_strong(self, 0, std::memory_order_acq_rel);
    g_run.leave();
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  // The frames a cancel unwound (or skipped) never ran their epilogues, which take their stack
  // poison away, and the thread's last steps run over that memory. First everything below this
  // (uninstrumented) frame, where the sanitizer's own calls place their locals, then the rest.
  __attribute__((no_sanitize_address, noinline)) static void forgetStackPoison(uintptr_t low) {
    volatile char here = 0;
    const uintptr_t top = reinterpret_cast<uintptr_t>(&here);
    if (low != 0 && top > low) __asan_unpoison_memory_region(reinterpret_cast<void*>(low), top - low);
    __asan_handle_no_return();
  }
  uintptr_t stackLow_ = 0;
#endif
};

thread_local MacroThreadEnd t_macroEnd;

}  // namespace

// ---- entries ----

void VMacroCodeSeg::VMacroCodeEntry::clear() {
  if (addrs != nullptr) VFreeSysHeap(addrs, static_cast<unsigned>(n) * VRegAddr::kSize);
  addrs = nullptr;
  size = 0;
  n = 0;
}

int VMacroCodeSeg::VMacroCodeEntry::initEntryItem() {
  clear();
  if (pfile == nullptr) return 0;
  uint8_t head[kEntryHeadBytes];
  if (std::fread(head, 1, sizeof head, pfile) != sizeof head) return 0;
  const uint16_t sz = byteio::get_u16le(head);
  const int16_t count = byteio::get_i16le(head + 2);
  if (count < 0) return 0;
  if (count == 0) {
    size = sz;
    return 1;
  }
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(VRegAddr::kSize);
  const int64_t left = fileRemaining();
  if (left < bytes) return 0;
  auto* raw = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(bytes)));
  if (raw == nullptr) return 0;
  auto* list = reinterpret_cast<VRegAddr*>(raw);
  uint8_t rec[VRegAddr::kSize];
  for (int i = 0; i < count; ++i) {
    if (std::fread(rec, 1, sizeof rec, pfile) != sizeof rec) {
      VFreeSysHeap(raw, static_cast<unsigned>(bytes));
      return 0;
    }
    VRegAddr* a = new (list + i) VRegAddr(VRegAddr::decode(rec));
    setDataTypeBytes(*a, getBytes(*a));
  }
  size = sz;
  n = count;
  addrs = list;
  return 1;
}

int64_t VMacroCodeSeg::VMacroCodeEntry::areaBytes() const {
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += cls == 0 ? getBits(addrs[i]) : getBytes(addrs[i]);
  return total;
}

int VMacroCodeSeg::VMacroCodeEntry::recvMacroDat(void* area) {
  auto* p = static_cast<uint8_t*>(area);
  for (int i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    if ((a.dataKind & kDataKindNotRead) == 0 &&
        VComObj::recvDataDividePacks(a, p, VComObj::kChanMacro) != 1 && readCounts(a))
      return 0;
    p += getBytes(a);
  }
  return 1;
}

int VMacroCodeSeg::VMacroCodeEntry::recvMacroBitDat(void* area) {
  auto* p = static_cast<uint8_t*>(area);
  for (int i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    const int bits = getBits(a);
    if ((a.dataKind & kDataKindNotRead) == 0) {
      if (VComObj::finishRecvPackData(a, p, VComObj::kChanMacro) != 1 && readCounts(a)) return 0;
      // From the last bit backwards, so that no packed byte is overwritten before it is spread.
      for (int b = bits - 1; b >= 0; --b) p[b] = static_cast<uint8_t>((p[b / 8] >> (b % 8)) & 1u);
    }
    p += bits;
  }
  return 1;
}

int VMacroCodeSeg::VMacroCodeEntry::sendMacroDat(const void* area) {
  const auto* p = static_cast<const uint8_t*>(area);
  int ok = 1;
  for (int i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    if (VComObj::sendDataDividePacks(a, p, VComObj::kChanMacro) != 1) ok = 0;
    p += getBytes(a);
  }
  return ok;
}

int VMacroCodeSeg::VMacroCodeEntry::sendMacroBitDat(void* area) {
  auto* p = static_cast<uint8_t*>(area);
  int ok = 1;
  for (int i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    const int bits = getBits(a);
    // Byte k gathers the bytes 8k..8k+7, which lie at or behind it: each is read before its place
    // is written.
    for (int k = 0; k < (bits + 7) / 8; ++k) {
      uint8_t packed = 0;
      for (int b = 0; b < 8 && 8 * k + b < bits; ++b)
        if (p[8 * k + b] == 1) packed = static_cast<uint8_t>(packed | (1u << b));
      p[k] = packed;
    }
    if (bits > 0 && VComObj::finishSendPackData(a, p, VComObj::kChanMacro) != 1) ok = 0;
    p += bits;
  }
  return ok;
}

void VMacroCodeSeg::VMacroCodeEntry::swapDouble2Dwords(void* area) const {
  if (cls != 3) return;
  auto* p = static_cast<uint8_t*>(area);
  for (int i = 0; i < n; ++i) {
    const VRegAddr& a = addrs[i];
    const int bytes = getBytes(a);
    if (a.elemBytes == 8) {
      for (int off = 0; off + 8 <= bytes; off += 8) swap8(p + off);
    } else if (bytes == 8) {
      swap8(p);
    }
    p += bytes;
  }
}

// ---- one macro ----

VMacroCodeSeg::VMacroCodeSeg() {
  for (auto& side : entry)
    for (int k = 0; k < kEntries; ++k) side[k].cls = static_cast<uint8_t>(k);
}

void VMacroCodeSeg::clear() {
  code = kNoMacro;
  for (auto& side : entry)
    for (auto& e : side) e.clear();
}

int VMacroCodeSeg::initMacroCodeSeg(int offset) {
  clear();
  bool ok = pfile != nullptr && offset >= 0 && std::fseek(pfile, offset, SEEK_SET) == 0;
  uint8_t word[4];
  ok = ok && std::fread(word, 1, sizeof word, pfile) == sizeof word;
  uint32_t number = ok ? byteio::get_u32le(word) : kNoMacro;
  for (int s = 0; ok && s < kSides; ++s)
    for (int k = 0; ok && k < kEntries; ++k) {
      VMacroCodeEntry& e = entry[s][k];
      ok = e.initEntryItem() == 1 &&
           e.areaBytes() <= static_cast<int64_t>(e.size) * static_cast<int64_t>(kUnitBytes[k]);
    }
  if (!ok) {
    if (pfile != nullptr) std::clearerr(pfile);
    std::printf("macro record at %d refused\n", offset);
    clear();
    return 0;
  }
  code = number;
  return 1;
}

int VMacroCodeSeg::attachMacroBuf() {
  detachMacroBuf();
  void** parts[kSides] = {macro_interface.in, macro_interface.out};
  for (int s = 0; s < kSides; ++s) {
    int units[kEntries];
    bool fits = true;
    for (int k = 0; k < kEntries; ++k) {
      units[k] = roundedUnits(k, entry[s][k].size);
      if (units[k] > kFixedUnits) fits = false;
    }
    uint8_t* base = macro_buf[s];
    int offs[kEntries];
    int total = kBufBytes;
    if (fits) {
      std::copy(std::begin(kPartOffset), std::end(kPartOffset), offs);
    } else {
      total = 0;
      for (int k = 0; k < kEntries; ++k) {
        offs[k] = total;
        total += units[k] * kUnitBytes[k];
      }
      base = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(total)));
      if (base == nullptr) {
        detachMacroBuf();
        return 0;
      }
      heap_buf[s] = base;
    }
    std::memset(base, 0, static_cast<size_t>(total));
    for (int k = 0; k < kEntries; ++k) parts[s][k] = base + offs[k];
  }
  return 1;
}

void VMacroCodeSeg::detachMacroBuf() {
  for (auto*& b : heap_buf) {
    if (b != nullptr) VFreeSysHeap2(b);
    b = nullptr;
  }
  macro_interface = {};
}

int VMacroCodeSeg::readDataFromInputInterface() {
  void* const* parts[kSides] = {macro_interface.in, macro_interface.out};
  for (int s = 0; s < kSides; ++s)
    for (int k = 0; k < kEntries; ++k) {
      VMacroCodeEntry& e = entry[s][k];
      const int r = k == 0 ? e.recvMacroBitDat(parts[s][k]) : e.recvMacroDat(parts[s][k]);
      if (r != 1) return 0;
      e.swapDouble2Dwords(parts[s][k]);
    }
  return 1;
}

int VMacroCodeSeg::writeDataToOutputInterface() {
  int ok = entry[kSideOut][0].sendMacroBitDat(macro_interface.out[0]);
  for (int k = 1; k < kEntries; ++k) {
    VMacroCodeEntry& e = entry[kSideOut][k];
    e.swapDouble2Dwords(macro_interface.out[k]);
    if (e.sendMacroDat(macro_interface.out[k]) != 1) ok = 0;
  }
  return ok;
}

// ---- the table ----

void VMacroCodeSeg::initMacroTable(const int32_t* offsets, int count) {
  freeMacroTable();
  if (count <= 0 || offsets == nullptr) return;
  auto* table = new (std::nothrow) VMacroCodeSeg[static_cast<size_t>(count)];
  if (table == nullptr) {
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgSystemError);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (offsets[i] != 0) table[i].initMacroCodeSeg(offsets[i]);
  pMacroCode = table;
  macro_tab_len = count;
}

void VMacroCodeSeg::freeMacroTable() {
  delete[] pMacroCode;
  pMacroCode = nullptr;
  macro_tab_len = 0;
}

// ---- threads ----

void* VMacroCodeSeg::exeMacroThreadFunc(void* arg) {
  // gui code: no cancel acts here. Cancels are enabled and asynchronous around the macro only
  // (deferred besides, since a cancel signal on its way acts on arrival whenever the type is
  // asynchronous, whatever the state).
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  const int code = static_cast<int>(reinterpret_cast<uintptr_t>(arg));
  auto& sign = VMacroCodeNum::exeMacroThreadSign;
  MacroThreadEnd& end = t_macroEnd;  // from here on the thread's end is looked after
  end.begin();
  if (!g_run.enter()) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "./macro_%d.so", code);
  end.lib = ::dlopen(name, RTLD_NOW);
  auto entry =
      end.lib != nullptr ? reinterpret_cast<VMacroMainFunc>(::dlsym(end.lib, "macro_main")) : nullptr;
  if (entry == nullptr) {
    sign.store(VMacroCodeNum::kSignFailed, std::memory_order_release);
    return nullptr;
  }
  const ::macro_interface areas = VMacroCodeSeg::macro_interface;
  const VOperInf& ops = VOperInf::Instance();
  sign.store(VMacroCodeNum::kSignRunning, std::memory_order_release);
  VExcpSigInf::RegExcepFuns(1);
  if (sigsetjmp(VExcpSigInf::Instance(1), 1) == 0) {
    // Only now may a cancel act, at once when one is pending.
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    entry(areas, ops);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    VExcpSigInf::Disarm();
    sign.store(VMacroCodeNum::kSignFinished, std::memory_order_release);
  } else {
    // A crash inside the macro (the jump disarmed the buffer).
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    sign.store(VMacroCodeNum::kSignFailed, std::memory_order_release);
  }
  // The library is closed when the thread ends.
  return nullptr;
}

namespace {

// One request of the queue, from its macro record to the end of its run.
void runMacroRequest(int32_t request) {
  const int index = static_cast<int>(static_cast<uint32_t>(request) >> 16);
  if (pMacroCode == nullptr || index >= macro_tab_len) return;
  VMacroCodeSeg& seg = pMacroCode[index];
  if (seg.code == VMacroCodeSeg::kNoMacro) return;
  const int code = static_cast<int>(seg.code);

  setMacroRunning(true);
  if (seg.attachMacroBuf() != 1 || seg.readDataFromInputInterface() != 1) {
    seg.detachMacroBuf();
    setMacroRunning(false);
    return;
  }
  auto& sign = VMacroCodeNum::exeMacroThreadSign;
  sign.store(VMacroCodeNum::kSignNotStarted, std::memory_order_release);
  g_run.prepare();
  if (createSlotThread(kSlotExeMacro, VMacroCodeSeg::exeMacroThreadFunc,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(seg.code)), 1) != 1)
    g_run.leave();  // never started: it times out below, with nothing to cancel

  const int allowed =
      std::max(VLwObj::Instance().readLwDat(sysreg::kLwMacroTimeout), 1) * VMacroCodeSeg::kStepsPerUnit;
  int running = 0;
  int waiting = 0;
  int state = sign.load(std::memory_order_acquire);
  while (state <= 2) {
    ::usleep(VMacroCodeSeg::kWaitStepMs * 1000);
    state = sign.load(std::memory_order_acquire);
    if (state > 2) break;
    if (state == VMacroCodeNum::kSignRunning ? ++running >= allowed : ++waiting >= VMacroCodeSeg::kStartSteps)
      break;
  }

  if (state == VMacroCodeNum::kSignFinished) {
    g_run.waitEnded(code);
    seg.writeDataToOutputInterface();
  } else if (state == VMacroCodeNum::kSignFailed) {
    VMacroCodeNum::execptMacroCode.store(code, std::memory_order_release);
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgMacroError);
  } else {
    g_run.cancel();
    VMacroCodeNum::execptMacroCode.store(code, std::memory_order_release);
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgMacroTimeout);
  }
  // The macro may hold pointers into the areas until its thread has ended.
  g_run.waitEnded(code);
  seg.detachMacroBuf();
  setMacroRunning(false);
}

}  // namespace

void* VMacroCodeSeg::ctlMacroThreadFunc(void*) {
  for (;;) {
    int32_t request = 0;
    if (macroList.peek(&request) == 0) {
      VIpMapTable::DetectConnect(VComObj::kChanMacro);
      macroList.waitForRecord(VIpMapTable::KeepAliveWait(VComObj::kChanMacro));
      continue;
    }
    // Marked as being run before it leaves the queue, so that a poster always sees it in one place.
    VTimerSlot::currMacroTimer.store(swapHalves(request), std::memory_order_release);
    macroList.take(nullptr);
    runMacroRequest(request);
    VTimerSlot::currMacroTimer.store(-1, std::memory_order_release);
  }
  return nullptr;
}

// ---- requests ----

void VMacroCodeNum::sendStartMacro(int macroNo) { VMacroCodeNum{request(macroNo)}.sendMacroRequest(); }

int VMacroCodeNum::sendMacroRequest() const {
  std::lock_guard<std::mutex> lock(g_sendMutex);
  if (index() >= macro_tab_len) return 1;
  const auto request = static_cast<int32_t>(code);
  // The queue first, then the request being run: the control thread marks a request as being run
  // before it takes it out of the queue.
  for (int32_t i = macroList.tail(), head = macroList.head(); i != head; i = (i + 1) % macroList.kSlots)
    if (macroList.slot(i) == request) return 1;
  const int32_t current = VTimerSlot::currMacroTimer.load(std::memory_order_acquire);
  if (current != -1 && swapHalves(current) == request) return 1;
  if (macroList.post(request) != 1) return 0;
  createSlotThreadOnce(kSlotCtlMacro, VMacroCodeSeg::ctlMacroThreadFunc, nullptr, 1);
  return 1;
}
