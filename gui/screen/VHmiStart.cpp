// The screen object's start-up: globalInit in its fixed order and the start windows.
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSlab.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBitmode.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCmpMessage.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawLock.h"
#include "gui/graphics/VPicSource.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VTtf.h"
#include "gui/media/VideoCtrl.h"
#include "gui/regcomm/VComBase.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VGlobData.h"
#include "gui/screen/VInputThreads.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VSysMWin.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VUsbDev.h"
#include "platform/board.h"
#include "platform/physmem.h"

namespace {

// The processor's GPIO register block: the alternate-function words of GPIO 54 and GPIO 85.
constexpr uint32_t kGpioBlock = 0x40E00000u;
constexpr size_t kGpioBlockBytes = 336;
constexpr size_t kAltFunc54 = 0x60;
constexpr uint32_t kAltFunc54Mask = 0x3000;
constexpr size_t kAltFunc85 = 0x68;
constexpr uint32_t kAltFunc85Mask = 0xC00;
constexpr int kGpioOut4 = 4;
constexpr int kGpioOut54 = 54;
constexpr int kGpioOut85 = 85;

// The register block stays mapped for the life of the program once start-up mapped it.
std::optional<board::PhysWindow> gpioRegs;

void say(const char* text) {
  std::printf("gui: %s\n", text);
  std::fflush(stdout);
}

// Starts the reader of an input device when the device opens; a reader that is not started leaves
// the device closed.
void startDeviceReader(const char* device, int flags, int slot, ThreadFunc reader) {
  const int fd = board::open_device(device, flags);
  if (fd <= 0) {
    if (fd == 0) board::close_device(fd);
    return;
  }
  if (createSlotThread(slot, reader, reinterpret_cast<void*>(static_cast<intptr_t>(fd)), 0) != 1)
    board::close_device(fd);
}

// GPIO 4, 54 and 85 become outputs; 54 and 85 first get their plain GPIO function. Models 112 and
// 113 have another GPIO unit and none of these lines.
void initBoardGpio(int model) {
  if (model == 112 || model == 113) return;
  set_gpio_direction_out(kGpioOut4);
  if (!gpioRegs) gpioRegs = board::PhysWindow::open(kGpioBlock, kGpioBlockBytes);
  if (gpioRegs) {
    gpioRegs->write32(kAltFunc54, gpioRegs->read32(kAltFunc54) & ~kAltFunc54Mask);
    gpioRegs->write32(kAltFunc85, gpioRegs->read32(kAltFunc85) & ~kAltFunc85Mask);
  }
  set_gpio_direction_out(kGpioOut54);
  set_gpio_direction_out(kGpioOut85);
}

// Links a start window at the top of the current list (once, whatever list held it).
void appendTop(VManageWindow& w) {
  w.sibling.unlink();
  KvHmiObj.curWinList->addBack(&w.sibling);
}

}  // namespace

void VKvHmiScr::globalInit() {
  // The start windows draw while the sampling thread already runs.
  VMutexLock drawing(drawingLock);
  // The hardware block: the model code that every model table below is indexed by.
  VInComObj::loadEeHwInfo();
  // Heap accounting and the caches' tables, before any other allocation.
  VSysHeapRecord::init();
  VHashFrm::initHashArray();
  VCache::initCacheArr();
  // The removable disks, looked at once so that a project on them can be found.
  UsbDev.init();
  UsbDev.checkBlkStore();
  // Display device, then the project file.
  const bool opened = KvDispDev.init() == 1;
  // The screen as the display reports it, and the pen stamps at its depth.
  VSysInfo::getFixSystemInfo();
  VDraw::initPenTemplate();
  // The temporary heap: one screen and a page, at least 128 KiB.
  tempHeapObj.create(VTempHeap::sizeFor(system_info.frameBytes > 0 ? uint64_t(system_info.frameBytes) : 0));
  // The accounts take their part of the settings start-up; other services outside the screen
  // runtime that hook into the project reader are installed by the program (gui/main.cpp).
  VAuthUserInf::connectSettingsHooks();
  VCmpMessage::connectLoadHooks();
  VCmpFunction::connectSettingsHooks();
  // The main loop's end of a pulse, and the bit set buttons' window events.
  VModeSetReg::connectPulseReset();
  VCmpBitmodeSet::connectWinEvents();
  VCmpMultimodeSet::connectWinEvents();
  // The global data. Without a project the panel runs on with an empty screen: stopping would
  // only make the watchdog restart gui into the same state.
  projectRead = false;
  if (!opened) {
    say("no project file opens: running without a project");
  } else if (readGlobalData() != 1) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgSystemError);
    std::printf("gui: %s is no project: running without a project\n", HmiFile.c_str());
    std::fflush(stdout);
  } else {
    projectRead = true;
    // The pictures are read from the project file at the project's depth.
    static VFdPicReader projectPictures(-1);
    projectPictures = VFdPicReader(fileno(pfile));
    pictureEnv().project = &projectPictures;
    if (const int depth = glob_append_info.i32At(glob_field::kColorBits); depth > 0)
      pictureEnv().projectDepth = depth;
  }
  // The display device's memory over the frame buffer, the edit cursor and its blink, and the
  // video control, which the component factory's video rows look at.
  KvDispDev.initObjMem();
  cursor_info.initCursor();
  cursorBlinkHook = VCursorInfo::blinkTick;
  VKvHmiScr::finishInput = ::finishInput;
  VideoCtrl::init();
  // TrueType set-up, detached.
  startInitTtfs();
  // The start windows; the dispatch's process-message rows before anything posts to them.
  connectMsgRows();
  installPrintRow();
  initMWin();
  // Block communication, now that the windows' blocks exist.
  VComBase::StartBlockCom();
  // The model's touch and key readers.
  const int model = panelModel();
  const size_t m = model >= 0 && model < kModelCodes ? size_t(model) : 0;
  createSlotThread(kSlotTouch, TouchThreadFuncs[m], nullptr, 0);
  createSlotThread(kSlotKey, KeyThreadFuncs[m], nullptr, 0);
  // Mouse and keyboard, when their devices open.
  startDeviceReader("/dev/mouse", O_RDWR, kSlotMouse, mouseReaderFunc);
  startDeviceReader("/dev/tty1", O_RDWR | O_NOCTTY, kSlotKeyboard, keyboardReaderFunc);
  // The tick, last of the threads.
  createSlotThread(kSlotTimer, Timer, nullptr, 0);
  // The optional real-time I/O timer.
  AppendGlobInfo::initIoCtl();
  // The board's output lines.
  initBoardGpio(model);
}

void VKvHmiScr::initMWin() {
  // The first list is current.
  curWinList = &manageWinTrees[0];
  curScreenWinType = 0;
  // The frame in the project's view (width and height exchanged on a vertical project); the
  // keypad placement takes its halves from it.
  frame = VRect::fromEdges(0, 0, system_info.lcdWidth - 1, system_info.lcdHeight - 1);
  localRect = VRect::fromEdges(0, 0, frame.width() - 1, frame.height() - 1);
  VLwObj::setScreenRect(frame.left, frame.top, frame.right, frame.bottom);
  // The screen memory.
  initObjMem();
  setWinProcMsgRows();
  if (projectRead) {
    // The common window first: it is lent to the base screen, in no list itself.
    VComMWin::Instance().open(glob_append_info.i32At(glob_field::kComWinNo));
    VBaseMWin& base = VBaseMWin::Instance();
    base.close();
    base.open(glob_append_info.i32At(glob_field::kBaseWinNo));
    appendTop(base);
    // The task bar; the LED strip before the client area, which takes the rest of the bar.
    if (taskbar_info.barOn()) {
      if (taskbar_info.fastWinOn()) {
        VFastMWin& fast = VFastMWin::Instance();
        fast.open(glob_append_info.i32At(glob_field::kFastWinNo));
        fast.minimize();
        appendTop(fast);
      }
      VWorkMWin::Instance().open(-1);
      appendTop(VWorkMWin::Instance());
      if (VTaskLedMWin::Instance().open(-1) != 0) appendTop(VTaskLedMWin::Instance());
      VTaskClientMWin::Instance().open(-1);
      appendTop(VTaskClientMWin::Instance());
    }
  }
  startBaseWinNo = projectRead ? glob_append_info.i32At(glob_field::kBaseWinNo) : -1;
  // The pinyin window, when the 16-pixel GB2312 glyph file opens.
  hzkSpellInfo.hzk16 = openHzkFile();
  if (hzkSpellInfo.hzk16 != nullptr) {
    VSpellMWin::Instance().open(-1);
    appendTop(VSpellMWin::Instance());
  }
  // The information window, the print window (never opened) and the cursor window last.
  VInfoMWin::Instance().open(-1);
  appendTop(VInfoMWin::Instance());
  appendTop(VPrintMWin::Instance());
  VMouseMWin::Instance().open(-1);
  appendTop(VMouseMWin::Instance());
  // Everything is to be painted.
  invalidateAll();
}

void VKvHmiScr::initObjMem() {
  const int bits = system_info.colorBits;
  image.setMemPtr(static_cast<uint8_t*>(tempHeapObj.allocate(0)));
  image.setMemParam(frame.width(), frame.height(), bits);
}
