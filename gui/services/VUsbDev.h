// The watcher of the removable disks and USB devices: it mounts the SD card and the two USB disks
// when they appear and unmounts them when they go, makes the standard folders on every disk,
// keeps the present bits LB 9153-9155, warns when a disk is nearly full, notices a USB printer
// (LB 9143) and keeps the mouse state. The tick timer polls it every ten ticks; the start-up
// prepares it once (init) and polls it once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class VUsbDev {
 public:
  static constexpr int kDisks = 3;
  static constexpr int kDevNameSize = 32;
  static constexpr int kTestPriods = 4;

  // Bits of status, by disk index.
  enum : uint32_t { kSdCard = 1, kUsbDisk1 = 2, kUsbDisk2 = 4 };

  // Mask of the mounted disks (bit 0 SD card, bit 1 USB disk 1, bit 2 USB disk 2).
  std::atomic<uint32_t> status{0};
  // The mouse hover state.
  std::atomic<int32_t> mouseState{0};
  // 1 while a USB printer is attached.
  std::atomic<int32_t> printer{0};

  constexpr VUsbDev() = default;
  VUsbDev(const VUsbDev&) = delete;
  VUsbDev& operator=(const VUsbDev&) = delete;

  // The clean start, once before the first poll: clears the fields and the present bits, unmounts
  // and removes the three mount points and makes "/disk/", so that the first poll mounts whatever
  // is present. Polls before it do nothing.
  void init();
  bool started() const { return started_.load(std::memory_order_acquire); }

  // The mask of the disks present now (the rule the launcher uses too); the SD partition found
  // names DevName_Usbs[0].
  uint32_t testMass();
  // One poll: mounts what appeared and unmounts what went (1 when the mask changed), else runs the
  // free-space test (0).
  int checkBlkStore();
  // The free-space test alone: 0 when some mounted disk is nearly full, else 1.
  int testFreeBlocks();
  // The six standard folders of a disk under root (a panel path), mode 0700.
  static void CreateSysSubDirs(const char* root);
  // Keeps LB 9143 equal to whether the USB printer opens (after init); 1.
  int checkUsbPrinter();
  // 1 when "/proc/bus/input/devices" (its first 2,048 bytes) names a mouse.
  static int testMouse();
  // While the mouse reader runs (slot 15) and a mouse is listed, asks for the cursor window to be
  // shown and gives 1; otherwise asks for it to be hidden and gives 0. Runs in the tick's context,
  // so it only leaves the request (cursorWinRequest) for the main loop, never touching the window.
  int checkMouse();
  // A new hover state (the cursor shape) is stored: 1; the same state: 0. The cursor window draws
  // the stored shape on its next update. Main loop only.
  int updateMouseState(int state);

  // Thread entry of slot 17: whether the folder (a panel path, NUL-terminated) has an entry that
  // is a folder ("." and ".." count): 2, else 3 (also when it cannot be opened), stored last into
  // VFolderShare::ChgDirOk.
  static void* PreReadUsbFile(void* folder);

 private:
  uint32_t massLocked();
  int freeSpaceLocked();
  bool mountDisk(int disk);
  bool unmountDisk(int disk);

  std::mutex mutex_;
  std::atomic<bool> started_{false};
  // Disks whose mount failed: absent for the watcher until the partition list drops them.
  uint32_t failed_ = 0;
  // Polls left until each disk's next free-space test.
  int countdown_[kDisks] = {};
};

extern VUsbDev UsbDev;

// The device of each disk: the SD partition found ("/dev/mmc/blk0/part%d"), "/dev/sda1",
// "/dev/sdb1".
extern char DevName_Usbs[VUsbDev::kDisks][VUsbDev::kDevNameSize];
// Polls between free-space tests, by the share of free space: the emptier the disk, the rarer.
extern const int TestPriod[VUsbDev::kTestPriods];
// The full messages: "SD Card Full", "USB Disk1 Full", "USB Disk2 Full".
extern const int errIdxs[VUsbDev::kDisks];
