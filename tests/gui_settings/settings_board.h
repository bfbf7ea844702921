// A board (model 100 unless a test changes it) with the launcher's segment mapped into VLwObj, a
// builder project HMI0.hmi in the work folder loaded as the project reader would, and recorders on
// the hooks of the settings service.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VAppendGlobInfoSRAM.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "platform/board.h"
#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/upload_password.h"

namespace settings_test {

namespace pb = project_builder;

struct HookLog {
  int clearUsers = 0;
  int alphaOn = 0;
  std::vector<unsigned> users;
  int usersCalls = 0;
  int currentWin = 5;
  std::vector<std::pair<int, int>> switches;  // (current, target)
  std::vector<int> modeSetMsgs;
};
inline HookLog hookLog;

class SettingsBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    hookLog = HookLog{};
    settingsHooks.clearRunTimeUsers = [] { ++hookLog.clearUsers; };
    settingsHooks.textAlphaOn = [] { ++hookLog.alphaOn; };
    settingsHooks.initUsers = [](const unsigned* offsets, unsigned count) {
      ++hookLog.usersCalls;
      hookLog.users.assign(offsets, offsets + count);
    };
    settingsHooks.currentBaseWin = [] { return hookLog.currentWin; };
    settingsHooks.switchBaseWin = [](int current, int target) {
      hookLog.switches.emplace_back(current, target);
      hookLog.currentWin = target;
      return 1;
    };
    modeSetWinMsgHook = [](int msg) { hookLog.modeSetMsgs.push_back(msg); };
    resetSettingsState();
    resetBackLightState();
    resetTickState();
    GlobHmiStatus = 0;
    VLwObj::mode = 0;
    glob_append_info.clear();
    glob_append_info_init.clear();
  }
  void TearDown() override {
    settingsHooks = SettingsHooks{};
    modeSetWinMsgHook = nullptr;
    VLwObj::mode = 0;
    RegcommBoard::TearDown();
  }

  // A project with a few settings of its own; its stamp is the builder's byte sum unless given.
  static pb::Project project(uint32_t stamp = 0) {
    pb::Project p;
    if (stamp != 0) p.checksum = static_cast<int32_t>(stamp);
    p.network.ip = pb::ipv4(192, 168, 1, 20);
    p.network.gateway = pb::ipv4(192, 168, 1, 1);
    p.network.mask = pb::ipv4(255, 255, 255, 0);
    p.setSetting32(glob_field::kBaseWinNo, 3);
    p.setSetting32(glob_field::kSaverMinutes, 2);
    p.setSetting16(glob_field::kLanguage, 1);
    p.setSetting16(glob_field::kLanguageCount, 3);
    p.setSetting32(glob_field::kBeepOption, 1);
    pb::setUploadPassword(p);
    return p;
  }

  // Writes the project as HMI0.hmi and loads it as the project reader does: start area, settings
  // block and its unchanged copy, the network segment.
  void loadProject(const pb::Project& p) {
    ASSERT_TRUE(p.writeFile(board_.workDir() + "/HMI0.hmi"));
    const auto bytes = p.build();
    ASSERT_TRUE(bytes.has_value());
    glob_start_area.decode(bytes->data());
    ASSERT_EQ(LoadHmiGlibInf(&glob_append_info), 1);
    glob_append_info_init = glob_append_info;
    local_ip_info.ipAddr = p.network.ip;
    local_ip_info.gateway = p.network.gateway;
    local_ip_info.netMask = p.network.mask;
  }

  AppendGlobInfoSRAM storedForm() {
    AppendGlobInfoSRAM f;
    EXPECT_EQ(f.read(), 1);
    return f;
  }
  uint16_t sramU16(size_t off) {
    const auto b = sramBytes(off, 2);
    return b.size() == 2 ? byteio::get_u16le(b.data()) : 0;
  }
  uint32_t sramU32(size_t off) {
    const auto b = sramBytes(off, 4);
    return b.size() == 4 ? byteio::get_u32le(b.data()) : 0;
  }
  std::vector<uint8_t> eeprom(size_t off, size_t n) {
    std::ifstream in(board_.path("dev/eeprom"), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(off));
    std::vector<uint8_t> b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
  }
  void setLw(int addr, uint16_t v) {
    uint8_t b[2];
    byteio::put_u16le(b, v);
    ASSERT_EQ(lw().writeLwDat(addr, b), 1);
  }
  int lb(int addr) { return lw().readLBDat(addr, 1) & 1; }
  void setLb(int addr, bool on) { on ? lw().setLBDat(addr, 1) : lw().clrLBDat(addr, 1); }
  // Another panel model on this board: the hardware block's code and its GPIO defaults.
  void useModel(int model) {
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    ASSERT_TRUE(board::sim::init_gpio_file(model, board_.root()));
  }
  void clearLog(const std::string& name) { std::remove(board_.path("log/" + name).c_str()); }
};

}  // namespace settings_test
