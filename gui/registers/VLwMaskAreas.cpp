// The mask areas of the local words: the PLC mask, the panel (port) mask and the PLC-id table, each
// as a working copy in the shared segment and a stored copy in battery SRAM. Each is moved whole.
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"

namespace {

constexpr int16_t kPlcMaskWords = 32;  // both station masks
constexpr int16_t kHmiMaskWords = 16;
constexpr int16_t kPlcIdWords = 16;

}  // namespace

int VLwObj::readPlcMaskOper(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwPlcMask, kPlcMaskWords), buf);
}
int VLwObj::writePlcMaskOper(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwPlcMask, kPlcMaskWords), data);
}
int VLwObj::readHmiMaskOper(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwPanelMask, kHmiMaskWords), buf);
}
int VLwObj::writeHmiMaskOper(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwPanelMask, kHmiMaskWords), data);
}
int VLwObj::readPlcIdOper(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwPlcIdTable, kPlcIdWords), buf);
}
int VLwObj::writePlcIdOper(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwPlcIdTable, kPlcIdWords), data);
}
int VLwObj::readPlcMaskStore(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwStoredPlcMask, kPlcMaskWords), buf);
}
int VLwObj::writePlcMaskStore(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwStoredPlcMask, kPlcMaskWords), data);
}
int VLwObj::readHmiMaskStore(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwStoredPanelMask, kHmiMaskWords), buf);
}
int VLwObj::writeHmiMaskStore(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwStoredPanelMask, kHmiMaskWords), data);
}
int VLwObj::readPlcIdStore(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwStoredPlcIdTable, kPlcIdWords), buf);
}
int VLwObj::writePlcIdStore(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwStoredPlcIdTable, kPlcIdWords), data);
}
