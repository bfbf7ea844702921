// What the component tests share: the window tests' screen and project, a window opened from a
// builder record without components, components of the tests' own made by code inside it, and a
// stepped tick.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VCmpMessage.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VRegAddr.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_screen/window_env.h"

namespace cmp_test {

using screen_test::px;

// A component of the tests made by code: its answers are fields, its presses counted with the tick.
struct ProbeCmp : VCmpBase {
  ProbeCmp(VManageWindow* w, const VRect& r) : VCmpBase(w) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  int dealButtonDown() override {
    downTicks.push_back(timer_info.load());
    return answer;
  }
  int dealButtonUp() override { return ++ups, 0; }
  int isEnable() const override { return enabled; }
  int isShow() const override { return shown; }
  int hasForbidSign() const override { return forbid; }
  int minPressTime() const override { return pressTime; }
  int minOpTmVal() const override { return interval; }
  int update() override { return ++updates, 0; }
  int doExe() override { return 0; }

  std::vector<uint32_t> downTicks;
  int answer = 1, ups = 0, updates = 0;
  int enabled = 1, shown = 1, forbid = 0, pressTime = 0, interval = 0;
};

// A register-bound component made by code, whose groups the tests fill.
struct RegCmp : VCmpMessage {
  RegCmp(VManageWindow* w, const VRect& r) {
    parent = w;
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  VCommParts* setPart(int g, const VRegAddr& a, int flag = 1) {
    delete regs[g].part;
    regs[g].part = new VCommParts(a, flag);
    return regs[g].part;
  }
  VCommParts* setOffsetReg(int g, const VRegAddr& a) {
    delete regs[g].offsetReg;
    regs[g].offsetReg = new VCommParts(a, 1);
    return regs[g].offsetReg;
  }
  int update() override { return ++updates, 0; }
  int updates = 0;
};

// A word register of a PLC type on port 0, station 1 of a server, and a bit register.
inline VRegAddr plcWord(int server, uint32_t address, int16_t count = 1) {
  return client_test::plcWord(server, address, count, 0, 1);
}
inline VRegAddr plcBit(int server, uint32_t address) {
  VRegAddr a = plcWord(server, address);
  a.elemBytes = 0;
  a.addrUnit = 1;
  a.regType = 1;
  return a;
}

inline constexpr int kOwnId = 1;

class CmpEnv : public screen_test::WindowEnv {
 protected:
  void SetUp() override {
    WindowEnv::SetUp();
    if (HasFatalFailure()) return;
    VManageWindow::cmpFactory = nullptr;
    local_ip_info.ownId = kOwnId;
    VHashFrm::initHashArray();
    VPLCErrInfo::resetPlcInfos();
    KvHmiObj.pendingTouchSig = 0;
    // Ticks that are multiples of 4, growing across the tests of one process.
    timer_info = (timer_info.load() + 10000) & ~3u;
    project_builder::WinRecordDesc d;
    d.left = 10;
    d.top = 20;
    d.right = 209;
    d.bottom = 139;
    // Format 25: the forbid sign in its fixed colour.
    loadWindows({std::nullopt, d}, 25);
    VDraw::initPenTemplate();
    ASSERT_EQ(win_.open(1), 1);
    KvHmiObj.curWinList->addBack(&win_.sibling);
  }
  void TearDown() override {
    win_.close();
    win_.sibling.unlink();
    WindowEnv::TearDown();
  }

  template <class C>
  C* add(C* c) {
    c->insert(&win_.cmpList);
    return c;
  }
  // A component with an image, drawn as the factory's added ones are.
  template <class C>
  C* addDrawn(C* c) {
    win_.addCmpt(c);
    return c;
  }
  // The next tick and one window scan.
  void tick() {
    timer_info.fetch_add(1);
    win_.scaning();
  }
  // A touch at a window point.
  int touch(int x, int y) {
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(win_.frame.left + x);
    curMsg.y = static_cast<int16_t>(win_.frame.top + y);
    return win_.dealButtonDown();
  }

  VManageWindow win_;
};

}  // namespace cmp_test
