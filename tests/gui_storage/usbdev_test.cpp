// The disk watcher on a simulated board: mounting with the model's flags, the read-only retry,
// disks that will not mount, removal and busy disks, the free-space test, the USB printer, the
// folder pre-read, the project file's retries, and the board's statfs and busy stand-ins.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "gui/base/VCursorRequest.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VHmiFileOpen.h"
#include "platform/storage.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/gui_storage/storage_board.h"

namespace storage_test {
namespace {

using namespace std::chrono_literals;

const char* const kSubs[] = {"historystore", "trend", "event", "exmem", "log", "scr"};

class Watcher : public StorageBoard {};

TEST_F(Watcher, MountsWhatAppearsWithTheModelsFlags) {
  struct Case {
    int model;
    const char* flags;
  } cases[] = {{100, "0x10"}, {109, "0x10"}, {110, "0x0"}, {229, "0x0"}, {230, "0x10"}};
  partitions(std::string(kSdSmall) + kSdPart5 + kUsb1);
  medium("part5");
  medium("sda1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    setModel(c.model);
    UsbDev.init();
    EXPECT_EQ(presentBits(), 0);
    forgetMountLines();
    EXPECT_EQ(UsbDev.checkBlkStore(), 1);
    EXPECT_EQ(UsbDev.status.load(), 3u);
    EXPECT_STREQ(DevName_Usbs[0], "/dev/mmc/blk0/part5");
    EXPECT_TRUE(isLinkTo("disk/sd", "media/part5"));
    EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
    EXPECT_FALSE(exists("disk/usb2"));
    EXPECT_EQ(presentBits(), 3);
    EXPECT_EQ(newMountLines(false),
              (std::vector<std::string>{
                  "mount /dev/mmc/blk0/part5 /disk/sd vfat " + std::string(c.flags) + " iocharset=cp936 ok",
                  "mount /dev/sda1 /disk/usb1 vfat " + std::string(c.flags) + " iocharset=cp936 ok"}));
    for (const char* sub : kSubs) {
      EXPECT_EQ(modeOf("media/part5/" + std::string(sub)), 0700) << sub;
      EXPECT_EQ(modeOf("media/sda1/" + std::string(sub)), 0700) << sub;
    }
    EXPECT_EQ(modeOf("disk"), 0700);
    // Nothing changed: no mounting, the free-space test alone.
    EXPECT_EQ(UsbDev.checkBlkStore(), 0);
    EXPECT_TRUE(newMountLines().empty());
  }
}

TEST_F(Watcher, TheCardIsTheHighestSizablePartition) {
  struct Case {
    std::string rows;
    uint32_t mask;
    const char* device;
  } cases[] = {
      {kSdSmall, 0, ""},
      {std::string(kSdSmall) + kSdPart5, 1, "/dev/mmc/blk0/part5"},
      {std::string(" 179     1    7744512 mmcblk0p1\n") + kSdPart5 + kUsb2, 5, "/dev/mmc/blk0/part5"},
      {" 179     1    7744512 mmcblk0p1\n", 1, "/dev/mmc/blk0/part1"},
  };
  medium("part1");
  medium("part5");
  medium("sdb1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    partitions(c.rows);
    DevName_Usbs[0][0] = '\0';
    EXPECT_EQ(UsbDev.testMass(), c.mask);
    EXPECT_STREQ(DevName_Usbs[0], c.device);
  }
}

TEST_F(Watcher, WriteProtectedDiskMountsReadOnly) {
  partitions(kSdPart5);
  medium("part5");
  put("media/part5.ro", "");
  forgetMountLines();
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_EQ(newMountLines(false),
            (std::vector<std::string>{"mount /dev/mmc/blk0/part5 /disk/sd vfat 0x10 iocharset=cp936 refused",
                                      "mount /dev/mmc/blk0/part5 /disk/sd vfat 0x11 iocharset=cp936 ok"}));
  EXPECT_TRUE(isLinkTo("disk/sd", "media/part5"));
  EXPECT_EQ(presentBits(), 1);
}

TEST_F(Watcher, ADiskThatWillNotMountIsAbsentUntilItComesBack) {
  partitions(kUsb1);
  put("media/sda1", "not a file system");  // present, but nothing mounts
  forgetMountLines();
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_EQ(newMountLines(false).size(), 2u);  // the normal try and the read-only one
  EXPECT_FALSE(exists("disk/usb1"));
  EXPECT_EQ(presentBits(), 0);
  EXPECT_EQ(UsbDev.status.load(), 0u);
  // Still listed: not tried again.
  EXPECT_EQ(UsbDev.checkBlkStore(), 0);
  EXPECT_TRUE(newMountLines(false).empty());
  // Gone and back, now with a file system: mounted.
  partitions("");
  EXPECT_EQ(UsbDev.checkBlkStore(), 0);
  fs::remove(at("media/sda1"));
  medium("sda1");
  partitions(kUsb1);
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
  EXPECT_EQ(presentBits(), 2);
}

TEST_F(Watcher, RemovalUnmountsAndABusyDiskStaysPresentUntilFree) {
  partitions(std::string(kSdPart5) + kUsb1);
  medium("part5");
  medium("sda1");
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  ASSERT_EQ(presentBits(), 3);

  partitions(kSdPart5);
  forgetMountLines();
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_EQ(newMountLines(), (std::vector<std::string>{"umount /disk/usb1 ok"}));
  EXPECT_FALSE(exists("disk/usb1"));
  EXPECT_EQ(presentBits(), 1);
  EXPECT_EQ(UsbDev.status.load(), 1u);

  // A file still open on the disk: the bit stays, and every poll tries again.
  partitions(std::string(kSdPart5) + kUsb1);
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  put("media/sda1.busy", "");
  partitions(kSdPart5);
  forgetMountLines();
  for (int poll = 0; poll < 2; ++poll) {
    EXPECT_EQ(UsbDev.checkBlkStore(), 1);
    EXPECT_EQ(newMountLines(), (std::vector<std::string>{"umount /disk/usb1 refused"}));
    EXPECT_EQ(presentBits(), 3);
    EXPECT_EQ(UsbDev.status.load(), 3u);
    EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
  }
  fs::remove(at("media/sda1.busy"));
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_EQ(newMountLines(), (std::vector<std::string>{"umount /disk/usb1 ok"}));
  EXPECT_EQ(presentBits(), 1);
  EXPECT_FALSE(exists("disk/usb1"));
}

TEST_F(Watcher, CleanStartUnmountsAndClearsWhatARestartLeft) {
  partitions(kUsb1);
  medium("sda1");
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  board_.seg().setLb(sysreg::kLbUsbPrinter, true);
  board_.seg().setLb(sysreg::kLbUsb2Present, true);
  UsbDev.init();
  EXPECT_FALSE(exists("disk/usb1"));
  EXPECT_EQ(presentBits(), 0);
  EXPECT_FALSE(board_.seg().lb(sysreg::kLbUsbPrinter));
  EXPECT_EQ(UsbDev.status.load(), 0u);
  // The first poll mounts it again.
  EXPECT_EQ(UsbDev.checkBlkStore(), 1);
  EXPECT_EQ(presentBits(), 2);
}

TEST_F(Watcher, PollsBeforeTheCleanStartDoNothing) {
  partitions(kUsb1);
  medium("sda1");
  put("dev/usblp0", "");
  VUsbDev fresh;
  forgetMountLines();
  EXPECT_EQ(fresh.checkBlkStore(), 0);
  EXPECT_EQ(fresh.checkUsbPrinter(), 1);
  EXPECT_EQ(fresh.printer.load(), 0);
  EXPECT_TRUE(newMountLines().empty());
  EXPECT_FALSE(exists("disk/usb1"));
}

// ---- the free-space test ----

class FreeSpace : public StorageBoard {
 protected:
  // Mounts the SD card and USB disk 1 with the given figures; the next poll is the first test.
  void mountWith(const std::string& sdFigures, const std::string& usbFigures = "1000 1000 4096") {
    partitions(std::string(kSdPart5) + kUsb1);
    medium("part5");
    medium("sda1");
    put("media/part5.statfs", sdFigures);
    put("media/sda1.statfs", usbFigures);
    ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  }
  // Polls 1..n: those at which message `msg` was raised.
  std::vector<int> raisedAt(int msg, int n, const std::function<void(int)>& before = nullptr) {
    std::vector<int> at;
    for (int poll = 1; poll <= n; ++poll) {
      if (before) before(poll);
      VPLCErrInfo::clearErrorInfo(msg);
      EXPECT_EQ(UsbDev.checkBlkStore(), 0);
      if (VPLCErrInfo::isErrorInfo(msg)) at.push_back(poll);
    }
    return at;
  }
};

TEST_F(FreeSpace, NearlyFullDiskRaisesItsMessageAtEveryTestFourPollsApart) {
  mountWith("10000 200 4096");  // 2 % free
  EXPECT_EQ(raisedAt(VPLCErrInfo::kMsgSdFull, 13), (std::vector<int>{1, 5, 9, 13}));
  EXPECT_FALSE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgUsb1Full));
  // The message of USB disk 1 for USB disk 1.
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgSdFull);
  UsbDev.init();
  mountWith("1000 1000 4096", "10000 200 4096");
  EXPECT_EQ(raisedAt(VPLCErrInfo::kMsgUsb1Full, 5), (std::vector<int>{1, 5}));
  EXPECT_FALSE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSdFull));
  EXPECT_EQ(UsbDev.testFreeBlocks(), 1);  // counted down, no test now
}

TEST_F(FreeSpace, TheEmptierTheDiskTheRarerTheTest) {
  // The first figures decide the period; from poll 2 on the disk is nearly full, so the message
  // shows when the next test comes.
  struct Case {
    const char* figures;
    int nextTest;
  } cases[] = {
      {"10000 10000 4096", 5},  // 100 % free: a quotient of 4 takes the first entry
      {"10000 8000 4096", 33},  // 80 %
      {"10000 5000 4096", 17},  // 50 %
      {"10000 3000 4096", 9},   // 30 %
      {"10000 400 4096", 5},    // 4 %, not yet full
      {"0 0 4096", 5},          // no blocks at all
      {"3 0 4096", 5},          // fewer than four
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figures);
    UsbDev.init();
    mountWith(c.figures);
    const auto at = raisedAt(VPLCErrInfo::kMsgSdFull, 34, [&](int poll) {
      if (poll == 2) put("media/part5.statfs", "10000 100 4096");
    });
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), c.nextTest);
  }
}

TEST_F(FreeSpace, TestFreeBlocksTellsANearlyFullDisk) {
  mountWith("10000 100 4096");
  EXPECT_EQ(UsbDev.testFreeBlocks(), 0);
  EXPECT_TRUE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSdFull));
  // It counts the same polls down: three without a test, then the next test.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(UsbDev.testFreeBlocks(), 1);
  EXPECT_EQ(UsbDev.testFreeBlocks(), 0);
}

// ---- the USB printer and the folder pre-read ----

TEST_F(Watcher, PrinterBitFollowsTheDevice) {
  EXPECT_EQ(UsbDev.checkUsbPrinter(), 1);
  EXPECT_FALSE(board_.seg().lb(sysreg::kLbUsbPrinter));
  put("dev/usblp0", "");
  EXPECT_EQ(UsbDev.checkUsbPrinter(), 1);
  EXPECT_TRUE(board_.seg().lb(sysreg::kLbUsbPrinter));
  EXPECT_EQ(UsbDev.printer.load(), 1);
  fs::remove(at("dev/usblp0"));
  UsbDev.checkUsbPrinter();
  EXPECT_FALSE(board_.seg().lb(sysreg::kLbUsbPrinter));
  // A FIFO with no reader or writer opens without waiting.
  ASSERT_EQ(::mkfifo(at("dev/usblp0").c_str(), 0600), 0);
  const auto t0 = std::chrono::steady_clock::now();
  UsbDev.checkUsbPrinter();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_TRUE(board_.seg().lb(sysreg::kLbUsbPrinter));
  // The bit follows changes only: a bit set by someone else stays until the device changes.
  board_.seg().setLb(sysreg::kLbUsbPrinter, false);
  UsbDev.checkUsbPrinter();
  EXPECT_FALSE(board_.seg().lb(sysreg::kLbUsbPrinter));
}

int preRead(const char* folder) {
  VFolderShare::ChgDirOk = VFolderShare::kChgDirRunning;
  static char dirs[256];
  std::snprintf(dirs, sizeof dirs, "%s", folder);
  if (createSlotThread(kSlotPreReadUsb, VUsbDev::PreReadUsbFile, dirs, 1) != 1) return -1;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (VFolderShare::ChgDirOk.load(std::memory_order_acquire) == VFolderShare::kChgDirRunning) {
    if (std::chrono::steady_clock::now() > end) return -2;
    std::this_thread::sleep_for(1ms);
  }
  return VFolderShare::ChgDirOk.load(std::memory_order_acquire);
}

TEST_F(Watcher, PreReadTellsWhetherTheFolderOpens) {
  partitions(kSdPart5);
  medium("part5");
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  fs::create_directories(at("media/part5/empty"));
  EXPECT_EQ(preRead("/disk/sd/"), VFolderShare::kChgDirFolders);
  // "." and ".." count as folders.
  EXPECT_EQ(preRead("/disk/sd/empty/"), VFolderShare::kChgDirFolders);
  EXPECT_EQ(preRead("/disk/sd/missing/"), VFolderShare::kChgDirNoFolders);
  put("media/part5/file", "x");
  EXPECT_EQ(preRead("/disk/sd/file/"), VFolderShare::kChgDirNoFolders);
}

// ---- the project file's retries ----

TEST_F(Watcher, ProjectFileOnAJustInsertedCardIsFoundByTheRetries) {
  uint8_t w[2];
  byteio::put_u16le(w, 1);  // the SD card
  ASSERT_EQ(VInComObj::writeSRAM(w, static_cast<int>(SramMap::kProjectMedium), 2), 2);
  partitions(kSdPart5);
  medium("part5");
  put("media/part5/HMI0.hmi", "sd project");
  put("work/HMI0.hmi", "working-directory project");
  ASSERT_FALSE(exists("disk/sd"));
  std::string name;
  std::FILE* f = OpenHmiFile(&name);
  ASSERT_NE(f, nullptr);
  char buf[32] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 10u);
  std::fclose(f);
  EXPECT_STREQ(buf, "sd project");
  EXPECT_EQ(name, at("disk/sd/HMI0.hmi"));
  EXPECT_EQ(presentBits(), 1);
}

// ---- the board's stand-ins ----

TEST_F(Watcher, StatfsAnswersFromTheMediumsFileOrTheHost) {
  partitions(kSdPart5);
  medium("part5");
  ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  board::FsFigures f;
  ASSERT_EQ(board::statfs("/disk/sd", &f), 0);  // the host's figures
  EXPECT_GT(f.blocks, 0u);
  EXPECT_GT(f.bsize, 0u);
  put("media/part5.statfs", "7744512 154890 512\n");
  fs::create_directories(at("media/part5/trend"));
  for (const char* p : {"/disk/sd", "/disk/sd/trend"}) {
    SCOPED_TRACE(p);
    ASSERT_EQ(board::statfs(p, &f), 0);
    EXPECT_EQ(f.blocks, 7744512u);
    EXPECT_EQ(f.free, 154890u);
    EXPECT_EQ(f.bsize, 512u);
  }
  // A path on no medium: the host's.
  ASSERT_EQ(board::statfs("/work", &f), 0);
  EXPECT_NE(f.blocks, 7744512u);
  put("media/part5.statfs", "garbage");
  EXPECT_EQ(board::statfs("/disk/sd", &f), -1);
  EXPECT_EQ(board::statfs("/disk/usb2", &f), -1);  // nothing there
}

TEST_F(Watcher, BusyMediumRefusesToUnmount) {
  medium("sda1");
  ::mkdir(at("disk/usb1").c_str(), 0700);
  ASSERT_EQ(board::mount("/dev/sda1", "/disk/usb1", "vfat", MS_SYNCHRONOUS, "iocharset=cp936"), 0);
  put("media/sda1.busy", "");
  errno = 0;
  EXPECT_EQ(board::umount("/disk/usb1"), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(isLinkTo("disk/usb1", "media/sda1"));
  fs::remove(at("media/sda1.busy"));
  EXPECT_EQ(board::umount("/disk/usb1"), 0);
}

// The mouse check leaves its show or hide for the main loop, never touching the window itself.
class MouseCheck : public StorageBoard {
 protected:
  void SetUp() override {
    StorageBoard::SetUp();
    cursorWinRequest = kCursorNoRequest;
  }
  void devices(const std::string& text) const { put("proc/bus/input/devices", text); }
  // The request left by the check, taken as the main loop takes it.
  static int32_t request() { return cursorWinRequest.exchange(kCursorNoRequest); }
};

// A stand-in for the mouse reader: holds slot 15 until it is let go.
std::atomic<bool> mouseReaderGo{false};
void* heldMouseSlot(void*) {
  while (!mouseReaderGo.load()) std::this_thread::sleep_for(1ms);
  return nullptr;
}

TEST_F(MouseCheck, ShowsWhileAMouseIsListedAndTheReaderRuns) {
  const std::string head = "I: Bus=0011 Vendor=0002 Product=0005 Version=0000\nN: Name=\"";
  // Without the mouse reader nothing is shown, whatever is listed.
  devices(head + "ImPS/2 Generic Wheel Mouse\"\n");
  EXPECT_EQ(UsbDev.checkMouse(), 0);
  EXPECT_EQ(request(), kCursorHide);

  mouseReaderGo = false;
  ASSERT_EQ(createSlotThread(kSlotMouse, heldMouseSlot, nullptr, 0), 1);
  struct Case {
    std::string listed;
    int shown;
  } cases[] = {{head + "ImPS/2 Generic Wheel Mouse\"\n", 1},
               {head + "usb optical mouse\"\n", 1},
               {head + "MOUSE 2000\"\n", 1},
               {head + "AT Translated Set 2 keyboard\"\n", 0},
               {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    devices(c.listed);
    EXPECT_EQ(UsbDev.checkMouse(), c.shown);
    EXPECT_EQ(request(), c.shown ? kCursorShow : kCursorHide);
  }
  // Only the first 2,048 bytes are looked at.
  devices(std::string(2048, ' ') + "Mouse\n");
  EXPECT_EQ(UsbDev.checkMouse(), 0);
  fs::remove(at("proc/bus/input/devices"));
  EXPECT_EQ(UsbDev.checkMouse(), 0);

  mouseReaderGo = true;
  for (int i = 0; i < 2000 && isSlotBusy(kSlotMouse); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(isSlotBusy(kSlotMouse), 0);
  devices(head + "Mouse\"\n");
  EXPECT_EQ(UsbDev.checkMouse(), 0);
  EXPECT_EQ(request(), kCursorHide);
}

TEST_F(MouseCheck, ANewHoverStateIsStored) {
  UsbDev.mouseState = 0;
  EXPECT_EQ(UsbDev.updateMouseState(0), 0);
  EXPECT_EQ(UsbDev.updateMouseState(1), 1);
  EXPECT_EQ(UsbDev.mouseState.load(), 1);
  EXPECT_EQ(UsbDev.updateMouseState(1), 0);
  EXPECT_EQ(UsbDev.updateMouseState(0), 1);
  EXPECT_EQ(UsbDev.mouseState.load(), 0);
}

}  // namespace
}  // namespace storage_test
