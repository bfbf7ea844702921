// A board with the shared segment mapped, this panel's server id 1, the PLC record table made, a
// colour display and an information window that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VInfoMWinIf.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace plcerr_test {

inline constexpr int kNativeId = 1;

struct Label {
  std::string text;  // the UTF-16 units as ASCII (the messages are ASCII)
  uint32_t colour = 0;
  VInfoBrush brush;
  uint32_t tick = 0;
};

class RecordingWin : public VInfoMWinIf {
 public:
  bool getInfTxt(int n, VInfoText* out) override {
    auto it = own.find(n);
    if (it == own.end()) return false;
    out->chars = it->second.first.data();
    out->count = static_cast<int>(it->second.first.size());
    out->colour = it->second.second;
    return true;
  }
  void setInfoLabel(const uint16_t* chars, int count, uint32_t colour, const VInfoBrush& brush) override {
    Label l;
    for (int i = 0; i < count; ++i) l.text.push_back(chars[i] < 0x80 ? static_cast<char>(chars[i]) : '?');
    l.colour = colour;
    l.brush = brush;
    l.tick = timer_info.load();
    labels.push_back(l);
  }
  void maximize() override { shown = 1; }
  void minimize() override { shown = 0; }

  void setOwnText(int n, const std::string& ascii, uint32_t colour) {
    std::vector<uint16_t> u(ascii.begin(), ascii.end());
    own[n] = {u, colour};
  }
  std::string last() const { return labels.empty() ? std::string() : labels.back().text; }

  std::vector<Label> labels;
  int shown = -1;  // 1 maximized, 0 minimized, -1 neither yet
  std::map<int, std::pair<std::vector<uint16_t>, uint32_t>> own;
};

class PlcErrBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    local_ip_info.ownId = kNativeId;
    system_info.colorBits = 16;
    VHashFrm::initHashArray();
    VPLCErrInfo::resetPlcInfos();
    VPLCErrInfo::maskCtrl[0] = 0;
    VPLCErrInfo::maskCtrl[1] = 0;
    // Ticks only grow, also across the tests of one process.
    timer_info = timer_info.load() + 10000;
    VPLCErrInfo::bindInfoWin(&win_);
  }
  void TearDown() override {
    VPLCErrInfo::bindInfoWin(nullptr);
    RegcommBoard::TearDown();
  }

  // One main-loop turn on the next tick.
  void turn() {
    ++timer_info;
    VPLCErrInfo::examSystemInfo();
  }
  // An answer with the request time marked, as the request client gives it.
  static void answer(const VRegAddr& a, int status) {
    VPLCErrInfo* r = VPLCErrInfo::statPLCError(a, status);
    ASSERT_NE(r, nullptr);
    r->loadRequestTime();
  }
  int lwWord(int addr) { return lw().readLwDat(addr) & 0xFFFF; }
  void setLw(int addr, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    ASSERT_EQ(lw().writeLwDat(addr, b), 1);
  }

  RecordingWin win_;
};

// A register of a PLC type (below 232) of a PLC.
inline VRegAddr plcReg(int server, int port, int station, uint8_t type = 3) {
  VRegAddr a = regcomm_test::regAddr(type, 2, 100, 1, server);
  a.devicePort = static_cast<uint8_t>(port);
  a.station = static_cast<uint8_t>(station);
  return a;
}

}  // namespace plcerr_test
