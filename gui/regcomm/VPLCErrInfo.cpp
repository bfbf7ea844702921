// The raising half of the system messages: callable from any thread, so it touches nothing but
// the two atomic bit words (and reads the mask and the panel model).
#include "gui/regcomm/VPLCErrInfo.h"

#include "gui/base/VGlobInfo.h"

// Many threads raise and clear bits; fetch_or/fetch_and never lose a neighbour's update.
constinit std::atomic<uint32_t> VPLCErrInfo::errorInfoCode[2]{};
constinit std::atomic<uint32_t> VPLCErrInfo::maskCtrl[2]{};

bool VPLCErrInfo::modelHidesMsg(int model, int index) {
  const bool comMsg = index == kMsgPlcResponseError || index == kMsgPlcNoResponse ||
                      index == kMsgSocketConnectError || index == kMsgSocketCommError ||
                      index == kMsgServerNotReady;
  return comMsg && ((model >= 52 && model <= 55) || model == 232);
}

void VPLCErrInfo::trigErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  const uint32_t bit = 1u << (index % 32);
  if (maskCtrl[index / 32].load(std::memory_order_acquire) & bit) return;
  if (modelHidesMsg(panelModel(), index)) return;
  errorInfoCode[index / 32].fetch_or(bit, std::memory_order_acq_rel);
}

void VPLCErrInfo::clearErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  errorInfoCode[index / 32].fetch_and(~(1u << (index % 32)), std::memory_order_acq_rel);
}

int VPLCErrInfo::isErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return 0;
  return (errorInfoCode[index / 32].load(std::memory_order_acquire) >> (index % 32)) & 1u;
}

int VPLCErrInfo::isPlcComOk() {
  return !isErrorInfo(kMsgPlcResponseError) && !isErrorInfo(kMsgPlcNoResponse) ? 1 : 0;
}
