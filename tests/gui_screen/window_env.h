// What the window tests share: a project file made by the builder and opened as the run time opens
// it, the globals its reader would fill, a screen of 320 x 240 at 16 bits, and a component of the
// tests' own built from its record (rectangle, colour word, flag word) that paints its colour.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMsg.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/ModeSetCmpWinRecord.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "shared/byteio.h"
#include "tests/support/board_dir.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"

namespace screen_test {

constexpr int kScreenW = 320, kScreenH = 240;

// A component of the tests: its record holds the rectangle, then a colour and flag bits to set.
struct TestCmp : VCmpBase {
  TestCmp(int offset, int32_t typeCode) : VCmpBase(offset), code(typeCode) {
    uint8_t b[8];
    if (offset > 0 && readProjectAt(static_cast<uint32_t>(offset) + 8, b, 8) == 8) {
      colour = byteio::get_u32le(b);
      flags |= byteio::get_u32le(b + 4);
    }
  }
  ~TestCmp() override { ++destroyed; }

  // Paints its colour over the part of its rectangle that the target's dirty rectangles name.
  int paint(VKvWidget* target) override {
    ++paints;
    for (int i = 0;; ++i) {
      const VRect* d = target->getDirtyRect(i);
      if (d == nullptr) break;
      const VRect r = *d & frame & target->image.tranToRect(0);
      for (int y = r.top; y <= r.bottom; ++y) target->image.setMemPixel(r.left, y, colour, r.width());
    }
    return 1;
  }
  int offsetPlcAddr(int o) override {
    offsets.push_back(o);
    return 1;
  }
  int wheel(int) override {
    ++wheels;
    return wheelAnswer;
  }
  int hotRects(VRect* rects, int capacity) override {
    if (hot.isEmpty() || capacity < 1) return 0;
    rects[0] = hot;
    return 1;
  }
  int doNext() override { return nextAnswer; }
  int doPrev() override { return nextAnswer; }
  int doExe() override { return exeAnswer; }
  int doEsc() override { return escAnswer; }
  int dealButtonDown() override { return ++presses, pressAnswer; }
  int swLibText() override { return langAnswer; }
  int isWinCtlBar() const override { return ctlBar; }

  int32_t code = 0;
  uint32_t colour = 0;
  int paints = 0;
  std::vector<int> offsets;
  int wheels = 0, wheelAnswer = 0;
  VRect hot = VRect::Zero();
  int nextAnswer = 0, exeAnswer = 0, escAnswer = 0, pressAnswer = 0, presses = 0, langAnswer = 0;
  int ctlBar = 0;

  static inline std::vector<int32_t> built;  // type codes in the order they were built
  static inline int destroyed = 0;
};

// The factory of the tests: every entry becomes a TestCmp, added as the factory adds components.
inline void testFactory(VManageWindow* w, const GlobalTypeOffset& e) {
  auto* c = new TestCmp(e.offset, e.typeCode);
  w->addCmpt(c);
  TestCmp::built.push_back(e.typeCode);
}

// A component record: rectangle, colour, flag bits.
inline std::vector<uint8_t> cmpRecord(int l, int t, int r, int b, uint32_t colour = 0,
                                      uint32_t setFlags = 0) {
  uint8_t rest[8];
  byteio::put_u32le(rest, colour);
  byteio::put_u32le(rest + 4, setFlags);
  return project_builder::componentRecord(l, t, r, b, rest);
}

inline TestCmp* cmpAt(const VManageWindow& w, int i) {
  const VListHead* n = w.cmpList.next;
  for (; i > 0 && n != &w.cmpList; --i) n = n->next;
  return static_cast<TestCmp*>(VCmpBase::fromNode(n));
}

inline uint32_t px(const VMemory& m, int x, int y) { return static_cast<uint32_t>(m.getMemPixel(x, y)); }

// Links w as the last child of its parent, or at the top of the screen's current list, where `tops`
// takes it over (children go with their parent).
template <class W>
W* linkWindow(W* w, std::vector<std::unique_ptr<VManageWindow>>& tops) {
  if (VManageWindow* p = w->parentWin()) {
    p->childList.addBack(&w->sibling);
  } else {
    KvHmiObj.curWinList->addBack(&w->sibling);
    tops.emplace_back(w);
  }
  return w;
}

// A window of class W with its frame, local rectangle and number and no invalid rectangle, linked as
// linkWindow links it.
template <class W = VManageWindow>
W* placeWindow(const VRect& frame, int number, std::vector<std::unique_ptr<VManageWindow>>& tops,
               VManageWindow* parent = nullptr) {
  auto* w = new W(parent);
  w->frame = frame;
  w->localRect = VRect(0, 0, frame.width(), frame.height());
  w->header.winNo = static_cast<uint16_t>(number);
  w->invalidCount = 0;
  return linkWindow(w, tops);
}

inline int cmpCount(const VManageWindow& w) {
  int k = 0;
  for (const VListHead* n = w.cmpList.next; n != &w.cmpList; n = n->next) ++k;
  return k;
}

// What the project reader takes from a built file for the windows: the format version, the window
// table's offset and the settings block.
inline void applyChain(const std::vector<uint8_t>& file) {
  const auto chain = project_builder::readChain(file);
  ASSERT_TRUE(chain.has_value());
  uint8_t start[VStartArea::kSize];
  std::copy(file.begin(), file.begin() + VStartArea::kSize, start);
  glob_start_area.decode(start);
  glob_seg_tab = VSegTab{};
  glob_seg_tab.winTable = static_cast<int32_t>(chain->winTable);
  glob_append_info.load(file.data() + chain->settings);
}

// The screen: lists empty with the first current, no dirty rectangle, no held button, a cleared
// 320 x 240 memory; the hold records cleared.
inline void resetScreen() {
  for (VWinLink& l : KvHmiObj.manageWinTrees) l.init();
  KvHmiObj.popWinList.init();
  KvHmiObj.curWinList = &KvHmiObj.manageWinTrees[0];
  curScreenWinType = 0;
  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  for (VHoldMsg& s : KvHmiObj.buttSlots) s.clear();
  KvHmiObj.frame = VRect(0, 0, kScreenW, kScreenH);
  KvHmiObj.localRect = KvHmiObj.frame;
  KvHmiObj.image.init(kScreenW, kScreenH, 16, 0);
  oldTouchMovMsg.clear();
  oldMovCtrMsg.clear();
  oldInputMsg.clear();
}

// Everything the window code keeps between tests, as after start-up.
inline void resetWindowGlobals() {
  system_info.lcdWidth = kScreenW;
  system_info.lcdHeight = kScreenH;
  system_info.colorBits = 16;
  system_info.frameBytes = kScreenW * kScreenH * 2;
  if (tempHeapObj.capacity() == 0) {
    ASSERT_EQ(tempHeapObj.create(1u << 20), 1);
  }
  glob_append_info.clear();
  glob_start_area = VStartArea{};
  glob_seg_tab = VSegTab{};
  resetScreen();
  VManageWindow::cmpFactory = testFactory;
  VManageWindow::PlcAddrOffset = {-1, 0};
  for (ModeSetCmpWinRecord& s : ModeSetCmpWinRecord::CmpWinRec) s = ModeSetCmpWinRecord{};
  ModeSetCmpWinRecord::setKindHandler(1, nullptr);
  ModeSetCmpWinRecord::setKindHandler(2, nullptr);
  TestCmp::built.clear();
  TestCmp::destroyed = 0;
  curMsg = VMsg{};
  VProcMsg m;
  while (lastMsgList.take(&m) == 1) {
  }
  while (procMsgList.take(&m) == 1) {
  }
}

// The screen and the globals of a test, reset in both directions.
class WindowEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    resetWindowGlobals();
  }
  void TearDown() override {
    closeProject();
    VManageWindow::cmpFactory = nullptr;
    KvHmiObj.image.freeMem();
  }

  static void closeProject() {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
  }

  // Builds the project, opens it as pfile and fills what the project reader would: the format
  // version, the window table's offset and the settings block.
  void load(const project_builder::Project& p) {
    auto file = p.build();
    ASSERT_TRUE(file.has_value());
    loadBytes(*file);
  }
  void loadBytes(const std::vector<uint8_t>& file) {
    closeProject();
    const std::string path = dir_ + "/HMI0.hmi";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    applyChain(file);
  }
  // One window record per number, the project at the given format version.
  void loadWindows(const std::vector<std::optional<project_builder::WinRecordDesc>>& windows,
                   int version = 26) {
    project_builder::Project p;
    p.formatVersion = version;
    project_builder::setWindows(p, windows);
    load(p);
  }

  static int dirtyCount() { return KvHmiObj.ScreenDirtyRects.count; }

  test_support::BoardDir folder_{"w2win"};
  std::string dir_;
};

}  // namespace screen_test
