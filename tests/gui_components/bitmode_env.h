// What the two-state component tests share: a board with the panel's shared registers, one window
// whose components the real factory builds from builder records, their window buffer values set by
// the tests, a stepped tick, and the operation log's lines taken by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBitmode.h"
#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/display/VCmpStatic.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VPicSource.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VRecOper.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_screen/window_env.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/windows.h"

namespace bitmode_test {

namespace pb = project_builder;
using client_test::kNativeId;
using client_test::kRemoteId;

inline VRegAddr lbBit(uint32_t address) {
  VRegAddr a = regcomm_test::regAddr(254, 0, address, 1, kNativeId);
  a.addrUnit = 1;
  return a;
}
inline VRegAddr plcBit(uint32_t address, int server = kRemoteId) {
  VRegAddr a = client_test::plcWord(server, address, 1, 0, 1);
  a.elemBytes = 0;
  a.addrUnit = 1;
  a.regType = 1;
  return a;
}

// A face of a 40 x 20 component at (x, y) of the window on register r: texts "0" and "1".
inline pb::BitModeFace face(int x, int y, const VRegAddr& r) {
  pb::BitModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + 39);
  f.bottom = static_cast<int16_t>(y + 19);
  f.reg = r;
  f.texts = {u"0", u"1"};
  return f;
}

constexpr uint32_t kColour0 = 0x001F, kColour1 = 0xF800;

// A face whose states are filled rectangles of two colours, no texts.
inline pb::BitModeFace colourFace(int x, int y, const VRegAddr& r) {
  pb::BitModeFace f = face(x, y, r);
  f.texts = {std::nullopt, std::nullopt};
  for (uint32_t c : {kColour0, kColour1}) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, 39, 19, c);
    s.brushStyle = 1;
    s.brushFore = c;
    f.vectmaps.push_back({s});
  }
  return f;
}

struct OperLines {
  static int write(const timeval*, const unsigned short* text, int length) {
    std::lock_guard<std::mutex> lk(mu());
    lines().emplace_back(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
    return 1;
  }
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::u16string>& lines() {
    static std::vector<std::u16string> l;
    return l;
  }
};

class BitEnv : public client_test::ClientBoard {
 public:
  // One component of the window: its records at the offset given, *end behind them.
  using Writer = std::function<std::vector<pb::RawRecord>(uint32_t at, uint32_t* end)>;

 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    screen_test::resetWindowGlobals();
    if (HasFatalFailure()) return;
    VManageWindow::cmpFactory = VCmpFactory::build;
    VHashFrm::initHashArray();
    VDraw::initPenTemplate();
    registerShapeMakers();
    VModeSetReg::pendingPulse = VRegAddr{};
    VModeSetReg::connectPulseReset();
    VCmpBitmodeSet::connectWinEvents();
    VAuthUserInf::Instance().reset();
    // The tests run the writer's passes and drain the log queue themselves.
    keptWriter_ = threadGroup[kSlotWriteRegs].exchange(1);
    keptLog_ = threadGroup[kSlotOperCsv].exchange(1);
    VRecOper::Instance().setWriter(&OperLines::write);
    OperLines::lines().clear();
    // Ticks that only grow, never 0 (a press stamp of 0 means none).
    timer_info = (timer_info.load() + 10000) | 1u;
  }
  void TearDown() override {
    if (opened_) win_.close();
    win_.sibling.unlink();
    for (int i = 0; i < 20 && !VCmpMessage::RegWrHead.empty(); ++i) VCmpMessage::writeRegsPass();
    VRecOper::Instance().storeQueued();
    VRecOper::Instance().setWriter(nullptr);
    threadGroup[kSlotWriteRegs] = keptWriter_;
    threadGroup[kSlotOperCsv] = keptLog_;
    pictureEnv().project = nullptr;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
    ClientBoard::TearDown();
  }

  // Window 1 (10, 20)-(209, 139) with the components, opened; the project at format 26. `more`
  // are the records of windows 2, 3, ... (none by default).
  void openWindow(const std::vector<std::pair<int32_t, Writer>>& cmps, int32_t version = 26,
                  const std::vector<std::optional<pb::WinRecordDesc>>& more = {}) {
    pb::Project p;
    p.formatVersion = version;
    p.setSetting32(pb::settings::kColorBits, 16);
    pb::WinRecordDesc w;
    w.left = 10;
    w.top = 20;
    w.right = 209;
    w.bottom = 139;
    for (const auto& c : cmps) w.components.push_back({c.first, {}, 0});
    if (tuneProject) tuneProject(p);
    std::vector<std::optional<pb::WinRecordDesc>> windows{window0, w};
    windows.insert(windows.end(), more.begin(), more.end());
    pb::setWindows(p, windows);
    uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
    std::vector<pb::RawRecord> records;
    for (size_t i = 0; i < cmps.size(); ++i) {
      w.components[i].rawOffset = static_cast<int32_t>(at);
      offsets_.push_back(at);
      for (auto& r : cmps[i].second(at, &at)) records.push_back(std::move(r));
    }
    windows[1] = w;
    pb::setWindows(p, windows);
    const auto file = pb::buildWithRecords(p, records);
    ASSERT_TRUE(file.has_value());
    const std::string path = board_.path("work/HMI0.hmi");
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(file->data(), 1, file->size(), f), file->size());
      std::fclose(f);
    }
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    pictures_ = VFdPicReader(fileno(pfile));
    pictureEnv().project = &pictures_;
    pictureEnv().projectDepth = 16;
    screen_test::applyChain(*file);
    if (afterLoad) afterLoad();
    ASSERT_EQ(win_.open(1), 1);
    opened_ = true;
    win_.sibling.unlink();  // a window opened again is linked once
    KvHmiObj.curWinList->addBack(&win_.sibling);
  }
  void closeWindow() {
    win_.close();
    opened_ = false;
  }

  template <class C = VCmpBase>
  C* cmp(int i) const {
    const VListHead* n = win_.cmpList.next;
    for (; i > 0 && n != &win_.cmpList; --i) n = n->next;
    return n == &win_.cmpList ? nullptr : dynamic_cast<C*>(VCmpBase::fromNode(n));
  }

  // The window buffer record of a part: status and value of element 0.
  static void setBuffer(const VCommParts* p, uint8_t status, int value) {
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->row, nullptr) << "the part has no window buffer row";
    uint8_t* rec = p->row->getObjBuf(p->slot);
    rec[0] = status;
    VRegBuf(p->addr, static_cast<void*>(rec + 1), 0).set(0, value);
  }

  // The next tick, the main loop's messages and one window scan.
  void tick() {
    timer_info.fetch_add(1);
    turn();
  }
  // A main-loop turn within the tick.
  void turn() {
    disposeProcMsg();
    win_.scaning();
  }
  // A press and a release as the press cycle runs them.
  int press(VCmpBase* c) {
    int beep = 0;
    c->buttonDowningCmp(beep);
    return beep;
  }
  static std::vector<std::u16string> drainLog() {
    VRecOper::Instance().storeQueued();
    std::lock_guard<std::mutex> lk(OperLines::mu());
    std::vector<std::u16string> out;
    out.swap(OperLines::lines());
    return out;
  }
  int lb(int a) { return lw().readLBDat(a, 1); }
  // Writer passes until the component has no order queued (at most 20).
  static void passes(const void* c) {
    for (int i = 0; i < 20 && VCmpMessage::IncludeWrRegItem(c); ++i) VCmpMessage::writeRegsPass();
  }

  // Window 0 of the project that openWindow writes (none by default).
  std::optional<pb::WinRecordDesc> window0;
  // A change of the project before openWindow writes it.
  std::function<void(pb::Project&)> tuneProject;
  // What the start-up reads of the opened project before the window opens (its fonts).
  std::function<void()> afterLoad;

  VManageWindow win_;
  VFdPicReader pictures_{-1};
  bool opened_ = false;
  std::vector<uint32_t> offsets_;
  unsigned long keptWriter_ = 0, keptLog_ = 0;
};

// Writers of the three kinds for openWindow.
inline BitEnv::Writer lamp(const pb::BitLampDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::bitLampRecords(at, d, version, end); };
}
inline BitEnv::Writer setButton(const pb::BitSetDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::bitSetRecords(at, d, version, end); };
}
inline BitEnv::Writer switchOf(const pb::BitSwitchDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::bitSwitchRecords(at, d, version, end); };
}

}  // namespace bitmode_test
