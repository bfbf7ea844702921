/*
 * Polls for removable disks, a mouse and a USB printer, and publishes what it finds through
 * atomics and LB registers. After init, the tick hook runs checkBlkStore, checkMouse and
 * checkUsbPrinter in turn. checkBlkStore compares the listed disks with status, mounts or unmounts
 * the differences, and runs the free-space test on polls without a difference. mutex_ guards the
 * disk state; the Locked helpers expect it held, since one thread cannot take it twice. A disk's
 * index is also its bit number in the masks.
 */
#include "gui/services/VUsbDev.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gui/base/VCursorRequest.h"
#include "gui/base/VFolderShare.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VUsbMem.h"
#include "platform/board.h"
#include "platform/storage.h"

// Constant initialisation makes the object usable before any dynamic initialiser runs, including
// the one below that hands it to the tick.
constinit VUsbDev UsbDev;

char DevName_Usbs[VUsbDev::kDisks][VUsbDev::kDevNameSize] = {"", "/dev/sda1", "/dev/sdb1"};
const int TestPriod[VUsbDev::kTestPriods] = {4, 8, 16, 32};
const int errIdxs[VUsbDev::kDisks] = {VSysMsg::kMsgSdFull, VSysMsg::kMsgUsb1Full, VSysMsg::kMsgUsb2Full};

namespace {

constexpr const char* kDiskDir = "/disk/";
constexpr const char* kPrinterDev = "/dev/usblp0";
constexpr const char* kFsType = "vfat";
constexpr const char* kMountOptions = "iocharset=cp936";
// Models that mount without synchronous writes.
constexpr int kAsyncModelFirst = 110, kAsyncModelLast = 229;
constexpr int kFreeShareDivisor = 32;  // nearly full below 1/32 free

VLwObj& lw() { return VLwObj::Instance(); }

// Packed in the order of status, so a disk's status bit also selects its present bit.
uint8_t presentBits() { return static_cast<uint8_t>(lw().readLBDat(sysreg::kLbSdPresent, VUsbDev::kDisks)); }
void setPresentBits(uint8_t bits) { lw().writeLBDat(sysreg::kLbSdPresent, &bits, VUsbDev::kDisks); }

std::string mountPoint(int disk) { return board::path(DirName_UsbLocals[static_cast<size_t>(disk)]); }

// The ten-tick work of the tick checks the removable devices.
const bool checkedOnTheTick = [] {
  // Evaluating the bool's initialiser installs this hook during static initialisation.
  tickSteps.devices = [] {
    UsbDev.checkBlkStore();
    UsbDev.checkMouse();
    UsbDev.checkUsbPrinter();
  };
  return true;
}();

}  // namespace

void VUsbDev::init() {
  std::lock_guard lock(mutex_);
  status.store(0, std::memory_order_release);
  mouseState.store(0, std::memory_order_relaxed);
  printer.store(0, std::memory_order_relaxed);
  failed_ = 0;
  for (int& left : countdown_) left = 0;
  for (const char* point : DirName_UsbLocals) {
    board::umount(point);
    // Only an empty folder goes: one still mounted, or holding files, stays.
    ::rmdir(board::path(point).c_str());
  }
  // A folder needs its search bit: 0700.
  ::mkdir(board::path(kDiskDir).c_str(), 0700);
  // Nothing is mounted now, whatever the bits said before a restart.
  setPresentBits(0);
  // The register and the printer field must both start at 0: checkUsbPrinter writes the register
  // only on a change, so a stale 1 would stay while no printer is attached.
  const uint8_t none = 0;
  lw().writeLBDat(sysreg::kLbUsbPrinter, &none, 1);
  // Stored last with release order, so a poll that reads true also sees the state cleared above.
  started_.store(true, std::memory_order_release);
}

uint32_t VUsbDev::massLocked() {
  const board::MassStorage m = board::test_mass();
  if (m.mask & kSdCard) {
    // strncpy adds no NUL when the name fills the bound, so the last byte is set separately; at
    // most 31 characters are kept.
    std::strncpy(DevName_Usbs[0], m.sd_device.c_str(), kDevNameSize - 1);
    DevName_Usbs[0][kDevNameSize - 1] = '\0';
  }
  return static_cast<uint32_t>(m.mask) & (kSdCard | kUsbDisk1 | kUsbDisk2);
}

uint32_t VUsbDev::testMass() {
  std::lock_guard lock(mutex_);
  return massLocked();
}

void VUsbDev::CreateSysSubDirs(const char* root) {
  if (root == nullptr) return;
  for (const char* sub : DirName_UsbSubs) ::mkdir(board::path(std::string(root) + sub).c_str(), 0700);
}

bool VUsbDev::mountDisk(int disk) {
  const char* point = DirName_UsbLocals[static_cast<size_t>(disk)];
  const std::string dir = mountPoint(disk);
  ::mkdir(dir.c_str(), 0700);
  const int model = panelModel();
  const unsigned long flags = (model >= kAsyncModelFirst && model <= kAsyncModelLast) ? 0 : MS_SYNCHRONOUS;
  const char* dev = DevName_Usbs[disk];
  // A medium that refuses a writable mount gets a second try with MS_RDONLY; the disk counts as
  // failed only when both are refused.
  if (board::mount(dev, point, kFsType, flags, kMountOptions) != 0 &&
      board::mount(dev, point, kFsType, flags | MS_RDONLY, kMountOptions) != 0) {
    board::umount(point);
    ::rmdir(dir.c_str());
    return false;
  }
  // On a read-only mount these folders cannot be made; the results are ignored and the mount still
  // succeeds.
  CreateSysSubDirs(point);
  return true;
}

bool VUsbDev::unmountDisk(int disk) {
  const char* point = DirName_UsbLocals[static_cast<size_t>(disk)];
  if (board::umount(point) != 0) return false;
  ::rmdir(mountPoint(disk).c_str());
  return true;
}

int VUsbDev::checkBlkStore() {
  if (!started()) return 0;
  std::lock_guard lock(mutex_);
  const uint32_t listed = massLocked();
  // A disk that would not mount stays absent until it leaves the list and comes back.
  failed_ &= listed;
  // With status 1 and listed 3, a failed mount of disk 1 sets failed_ to 2 and leaves status at 1.
  // The next poll gets 3 & ~2 = 1, equal to status, so no mount is tried.
  uint32_t current = listed & ~failed_;
  const uint32_t old = status.load(std::memory_order_relaxed);
  if (current == old) {
    freeSpaceLocked();
    return 0;
  }
  for (int disk = 0; disk < kDisks; ++disk) {
    const uint32_t bit = 1u << disk;
    if (((current ^ old) & bit) == 0) continue;
    uint8_t present = presentBits();
    if (current & bit) {
      if (mountDisk(disk)) {
        present |= bit;
      } else {
        current &= ~bit;
        failed_ |= bit;
      }
    } else if (unmountDisk(disk)) {
      present &= ~bit;
    } else if (present & bit) {
      current |= bit;  // still in use: the next poll tries again
    }
    setPresentBits(present);
  }
  // Published once after the loop, so readers never see a half-updated mask.
  status.store(current, std::memory_order_release);
  return 1;
}

int VUsbDev::freeSpaceLocked() {
  int result = 1;
  const uint32_t mounted = status.load(std::memory_order_relaxed);
  for (int disk = 0; disk < kDisks; ++disk) {
    if ((mounted & (1u << disk)) == 0) continue;
    int& left = countdown_[disk];
    // A count of 4 skips three polls and tests on the fourth. A failed statfs leaves 0, so the
    // next poll tests again. Skipped disks do not affect the result.
    if (left > 0) --left;
    if (left > 0) continue;
    board::FsFigures f;
    if (board::statfs(DirName_UsbLocals[static_cast<size_t>(disk)], &f) != 0) continue;
    const uint64_t quarter = f.blocks / 4;
    if (quarter == 0) {
      // Fewer than four blocks (or none): nothing to tell, and no quotient to take.
      left = TestPriod[0];
      continue;
    }
    // For 1000 blocks the limit is 31: 30 free blocks raise the message, 31 do not.
    if (f.free < f.blocks / kFreeShareDivisor) {
      VSysMsg::trigErrorInfo(errIdxs[disk]);
      result = 0;
    }
    // With 600 of 1000 blocks free, quarter is 250 and the index 2, giving 16 polls. The remainder
    // keeps the index inside the table.
    left = TestPriod[(f.free / quarter) % kTestPriods];
  }
  return result;
}

int VUsbDev::testFreeBlocks() {
  std::lock_guard lock(mutex_);
  return freeSpaceLocked();
}

int VUsbDev::checkUsbPrinter() {
  if (!started()) return 1;
  // Never blocks: a printer that is a FIFO on a simulated board opens at once too.
  const int fd = board::open_device(kPrinterDev, O_RDONLY | O_NONBLOCK);
  const int attached = fd >= 0 ? 1 : 0;
  if (fd >= 0) board::close_device(fd);
  if (attached != printer.load(std::memory_order_relaxed)) {
    printer.store(attached, std::memory_order_relaxed);
    const uint8_t bit = static_cast<uint8_t>(attached);
    lw().writeLBDat(sysreg::kLbUsbPrinter, &bit, 1);
  }
  return 1;
}

void* VUsbDev::PreReadUsbFile(void* folder) {
  int result = VFolderShare::kChgDirNoFolders;
  const char* dir = static_cast<const char*>(folder);
  const std::string p = dir != nullptr ? board::path(dir) : std::string();
  // IsFolder reads the caller's text during the walk, so it must stay valid until ChgDirOk is
  // stored.
  if (DIR* d = p.empty() ? nullptr : ::opendir(p.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (VUsbMem::IsFolder(e, dir)) {
        result = VFolderShare::kChgDirFolders;
        break;
      }
    }
    ::closedir(d);
  }
  VFolderShare::ChgDirOk.store(result, std::memory_order_release);
  return nullptr;
}

int VUsbDev::testMouse() {
  constexpr size_t kDevicesRead = 2048;
  const std::string text = board::read_head("/proc/bus/input/devices", kDevicesRead);
  // The match is case-sensitive and covers the whole text, so a handler such as mouse0 counts as
  // well as a device name.
  for (const char* name : {"Mouse", "mouse", "MOUSE"})
    if (text.find(name) != std::string::npos) return 1;
  return 0;
}

int VUsbDev::checkMouse() {
  // The slot is checked first, so the device list is not read while the mouse reader is idle.
  const int shown = isSlotBusy(kSlotMouse) && testMouse() ? 1 : 0;
  cursorWinRequest.store(shown ? kCursorShow : kCursorHide, std::memory_order_release);
  return shown;
}

int VUsbDev::updateMouseState(int state) {
  if (mouseState.load(std::memory_order_relaxed) == state) return 0;
  mouseState.store(state, std::memory_order_release);
  return 1;
}
