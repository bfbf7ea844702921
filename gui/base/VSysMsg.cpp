// The raising half of the system messages: callable from any thread, so it touches nothing but
// the two atomic bit words (and reads the mask and the panel model). Then the system words.
#include "gui/base/VSysMsg.h"

#include "gui/base/VGlobInfo.h"

// Many threads raise and clear bits; fetch_or/fetch_and never lose a neighbour's update.
constinit std::atomic<uint32_t> VSysMsg::errorInfoCode[2]{};
constinit std::atomic<uint32_t> VSysMsg::maskCtrl[2]{};

bool VSysMsg::modelHidesMsg(int model, int index) {
  const bool comMsg = index == kMsgPlcResponseError || index == kMsgPlcNoResponse ||
                      index == kMsgSocketConnectError || index == kMsgSocketCommError ||
                      index == kMsgServerNotReady;
  return comMsg && ((model >= 52 && model <= 55) || model == 232);
}

void VSysMsg::trigErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  const uint32_t bit = 1u << (index % 32);
  if (maskCtrl[index / 32].load(std::memory_order_acquire) & bit) return;
  if (modelHidesMsg(panelModel(), index)) return;
  errorInfoCode[index / 32].fetch_or(bit, std::memory_order_acq_rel);
}

void VSysMsg::clearErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  errorInfoCode[index / 32].fetch_and(~(1u << (index % 32)), std::memory_order_acq_rel);
}

int VSysMsg::isErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return 0;
  return (errorInfoCode[index / 32].load(std::memory_order_acquire) >> (index % 32)) & 1u;
}

int VSysMsg::isPlcComOk() {
  return !isErrorInfo(kMsgPlcResponseError) && !isErrorInfo(kMsgPlcNoResponse) ? 1 : 0;
}

namespace {

// Installed once at static start-up and read by any thread, the tick's signal context among them.
constinit std::atomic<int (*)(int, uint32_t)> g_write2{nullptr};
constinit std::atomic<bool (*)()> g_semHeld{nullptr};
constinit std::atomic<int (*)()> g_clockCopy{nullptr};

}  // namespace

void VSysWord::install(const Writers& w) {
  g_write2.store(w.write2, std::memory_order_release);
  g_semHeld.store(w.semHeldByThisThread, std::memory_order_release);
  g_clockCopy.store(w.setClockCopy, std::memory_order_release);
}

int VSysWord::write2(int lwAddr, uint32_t value) {
  auto* f = g_write2.load(std::memory_order_acquire);
  return f != nullptr ? f(lwAddr, value) : 0;
}

bool VSysWord::semHeldByThisThread() {
  auto* f = g_semHeld.load(std::memory_order_acquire);
  return f != nullptr && f();
}

int VSysWord::setClockCopy() {
  auto* f = g_clockCopy.load(std::memory_order_acquire);
  return f != nullptr ? f() : 0;
}
