#include "gui/regcomm/VPLCErrInfo.h"

// Many threads raise and clear bits; fetch_or/fetch_and never lose a neighbour's update.
constinit std::atomic<uint32_t> VPLCErrInfo::errorInfoCode[2]{};

void VPLCErrInfo::trigErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  errorInfoCode[index / 32].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
}

void VPLCErrInfo::clearErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return;
  errorInfoCode[index / 32].fetch_and(~(1u << (index % 32)), std::memory_order_acq_rel);
}

int VPLCErrInfo::isErrorInfo(int index) {
  if (index < 0 || index >= kInfoBits) return 0;
  return (errorInfoCode[index / 32].load(std::memory_order_acquire) >> (index % 32)) & 1u;
}
