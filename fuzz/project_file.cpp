// A project file, read by every program that reads one: gui's project reader over the file on the
// board as its pfile, opened as gui opens it, with its background lists (alarms, events, samplers,
// PLC-control actions) and the stores they read back, the font library's glyphs of every height,
// then every window of the window table opened with its components as gui builds them, which scan their
// registers from the window's rows, draw into the window's memory and are pressed; servo's chain, port
// records and upload block, and datahub's IP map, from the same bytes as a file on the board.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "datahub/peers.h"
#include "fuzz/fuzz_support.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VCmpFunction.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/components/VCursorInfo.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VPicSource.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/history/VDiagramObj.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VPlcCtrlObj.h"
#include "gui/history/VTrendStore.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VDataTran.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VGlobData.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VRecOper.h"
#include "gui/widget/VHoldMsg.h"
#include "servo/project_file.h"
#include "shared/sharemem.h"

namespace {

constexpr int kScreenW = 320, kScreenH = 240;
// Windows opened per input: enough for the table's main paths, few enough for speed.
constexpr int kMostWindows = 32;
// Main-loop turns of an open window, before and after its components are pressed.
constexpr int kTurns = 3;
// The workers a component's press would start. The run starts none of them: their slots count as
// taken, and what the presses queue for them is dropped after each input.
constexpr int kWorkerSlots[] = {kSlotWriteRegs, kSlotModeSet,  kSlotCtlMacro,
                                kSlotOperCsv,   kSlotDataTran, kSlotDataTranEx};

void setUpOnce() {
  static const bool done = [] {
    fuzz::board();
    eeHwInfo = HwInfoBlock{};
    VInComObj::loadEeHwInfo();
    fuzz::mapLocalWords();
    VLwObj::mode = 0;
    system_info = VSysInfo{kScreenW, kScreenH, 16, kScreenW * kScreenH * 2};
    tempHeapObj.create(1u << 20);
    // The background lists and their stores are read as gui reads them; no sampling thread and no
    // store writers run (the samplers' and the stores' own targets run those), and no services of
    // the load.
    installBkGrdHooks();
    bkGrdLoadHooks.backcmpThreadFunc = nullptr;
    bkGrdLoopHooks = BkGrdLoopHooks{};
    VEventObj::setStoreThreadOnUse(false);
    VTrendStore::setWritersStartOnUse(false);
    prjLoadHooks = PrjLoadHooks{};
    // What gui's start-up installs for the components.
    VHashFrm::initHashArray();
    VDraw::initPenTemplate();
    VCmpMessage::connectLoadHooks();
    VModeSetReg::connectPulseReset();
    VCmpBitmodeSet::connectWinEvents();
    VCmpMultimodeSet::connectWinEvents();
    for (int slot : kWorkerSlots) threadGroup[slot] = 1;
    return true;
  }();
  (void)done;
}

void resetScreen() {
  for (VWinLink& l : KvHmiObj.manageWinTrees) l.init();
  KvHmiObj.popWinList.init();
  KvHmiObj.curWinList = &KvHmiObj.manageWinTrees[0];
  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  KvHmiObj.frame = VRect(0, 0, kScreenW, kScreenH);
  KvHmiObj.localRect = KvHmiObj.frame;
  KvHmiObj.image.init(kScreenW, kScreenH, 16, 0);
}

// What the presses left for the main loop and the workers, dropped: nothing of one input reaches
// the next one's windows.
void dropQueued() {
  VProcMsg m;
  while (lastMsgList.take(&m) == 1) {
  }
  while (procMsgList.take(&m) == 1) {
  }
  {
    VMutexLock hold(VCmpMessage::MutexWrList);
    while (!VCmpMessage::RegWrHead.empty()) {
      VRegWrCtrl* o = VRegWrCtrl::fromNode(VCmpMessage::RegWrHead.next);
      o->node.unlink();
      delete o;
    }
  }
  VModeSetReg r;
  while (modesetList.take(&r) == 1) {
  }
  int32_t macro = 0;
  while (macroList.take(&macro) == 1) {
  }
  VDataTranItem item;
  while (datatranList.take(&item) == 1) {
  }
  VDataTranParam copy;
  while (datatranExList.take(&copy) == 1) {
  }
  // The block thread that would retire the window's link items does not run here.
  VComBase::FreeAllItems();
  VRecOper::Instance().storeQueued();
  for (VHoldMsg& h : KvHmiObj.buttSlots) h.clear();
  oldTouchMovMsg.clear();
  oldMovCtrMsg.clear();
  oldInputMsg.clear();
  curMsg = VMsg{};
}

// A main-loop turn of the window: the next tick, its scan, the repair of what became invalid.
void turn(VManageWindow& w) {
  timer_info.fetch_add(1);
  w.scaning();
  w.update();
}

// Every component of the window pressed and released as the press cycle runs them, an entry typed
// into and entered. Function keys are left alone: their actions reach the screens, files and
// devices of the whole panel.
void pressAll(VManageWindow& w) {
  for (VListHead* n = w.cmpList.next; n != &w.cmpList; n = n->next) {
    VCmpBase* const c = VCmpBase::fromNode(n);
    if (dynamic_cast<VCmpFunction*>(c) != nullptr) continue;
    int beep = 0;
    c->buttonDowningCmp(beep);
    if (auto* e = dynamic_cast<VCmpInput*>(c); e != nullptr && e->isInputNow()) {
      for (int ch : {'1', '.', '5', '-', 'a'}) e->inputASC(ch);
      e->outPutEditor();
      e->dealEnter();
    }
    c->buttonUpingCmp();
  }
}

// Window n as gui opens it and its components at work for a few turns.
void runWindow(int n) {
  VManageWindow w;
  if (w.open(n) != 1) return;
  KvHmiObj.curWinList->addBack(&w.sibling);
  for (int t = 0; t < kTurns; ++t) turn(w);
  pressAll(w);
  for (int t = 0; t < kTurns; ++t) turn(w);
  w.destroy();
  w.sibling.unlink();
  if (VCmpInput::current() != nullptr) ::finishInput();
  dropQueued();
}

// The background objects and their stores given back, and what their stores wrote on the board's
// SRAM and disks put back: nothing of one input reaches the next one's load.
void freeBackground() {
  static const fuzz::KeptFile sram("/dev/sram-mmap");
  VDiagramObj::freeBkGraphList();
  VAlarmObj::freeAlarmList();
  VPlcCtrlObj::freePlcCtrlTab();
  VEventObj::freeExStore();
  VEventObj::freeEventList();
  VBackCmpBase::releaseBkCmpComBuf();
  VBkCmpLists::clear();
  sram.restore();
  for (const char* disk : DirName_UsbLocals) {
    const std::string folder = fuzz::board() + disk + DirName_UsbSubs[kSubHistoryStore];
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
  }
}

void readAsGui(const std::string& path) {
  // A file of the board: the readers measure it before they read (a memory stream has no size).
  pfile = openProjectStream(path.c_str());
  if (pfile == nullptr) return;
  HmiFile = "HMI0.hmi";
  resetScreen();
  if (readGlobalData() == 1) {
    // No peer of the project's IP map is ever connected: registers of a link fail at once.
    VIpMapTable::freeTable();
    // The pictures come from the project file at the project's depth.
    static VFdPicReader projectPictures(-1);
    projectPictures = VFdPicReader(fileno(pfile));
    pictureEnv().project = &projectPictures;
    const int depth = glob_append_info.i32At(glob_field::kColorBits);
    pictureEnv().projectDepth = depth > 0 ? depth : 16;
    // The font library's glyphs, western and oriental, for every height pair.
    for (int h = 0; h < 8 * VFont::kPairs; h += 8) {
      uint8_t glyph[72];
      for (uint16_t unit : {0x20, 0x41, 0x7F, 0x8000, 0x8123, 0xFFFF})
        loadBaseGlyph(unit, VFont::fontPair(h), glyph);
    }
    for (int n = 0; n < kMostWindows; ++n) {
      if (VManageWindow::GetWinDataOffset(n) != 0) runWindow(n);
    }
  }
  VIpMapTable::freeTable();
  pictureEnv().project = nullptr;
  freeBackground();
  std::fclose(pfile);
  pfile = nullptr;
  HmiFile.clear();
}

void readAsLaunchers(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (const auto chain = servo::read_project_chain(fd)) servo::read_port_records(fd, *chain);
  servo::read_upload_block(fd);
  close(fd);
  datahub::read_ip_map(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  if (size == 0) return 0;
  const std::string path = fuzz::writeTemp("HMI0.hmi", std::span<const uint8_t>(data, size));
  if (path.empty()) return 0;
  readAsGui(path);
  readAsLaunchers(path);
  fuzz::mustHold(tempHeapObj.used() == 0, "the temporary heap was not given back");
  return 0;
}
