// What the alarm and PLC-control tests share: a board of model 100 with the panel's registers, a
// builder project with background lists read by the project reader with the background objects'
// hooks installed as gui installs them, and main-loop turns on a tick that moves only when a test
// moves it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/history/VPlcCtrlObj.h"
#include "gui/media/VAudio.h"
#include "gui/regcomm/VComBase.h"
#include "gui/screen/VGlobData.h"
#include "gui/services/VAppendGlobSettings.h"
#include "platform/gpio_sim.h"
#include "tests/gui_sysregs/poll_board.h"
#include "tests/support/sound_streams.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/sounds.h"

namespace bkobj_test {

namespace pb = project_builder;

// The panel's own bits and words as this panel names them.
inline VRegAddr panelBit(uint32_t n) {
  VRegAddr a = ownLbAddr(n, 1);
  a.serverId = 1;
  return a;
}
inline VRegAddr panelWord(uint32_t n, int16_t count = 1) {
  VRegAddr a = ownLwAddr(n, count);
  a.serverId = 1;
  return a;
}

class BkObjBoard : public poll_test::PollBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 100;
    return o;
  }
  void SetUp() override {
    PollBoard::SetUp();
    if (HasFatalFailure()) return;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    VComBase::FreeAllItems();
    VAudio::Instance().forgetProject();
    installBkGrdHooks();
    timer_info = timer_info.load() + 10000;
  }
  void TearDown() override {
    VAudio::Instance().stop();
    VAudio::Instance().forgetProject();
    VBackCmpBase::releaseBkCmpComBuf();
    VAlarmObj::freeAlarmList();
    VPlcCtrlObj::freePlcCtrlTab();
    VBkCmpLists::clear();
    VComBase::FreeAllItems();
    bkGrdLoadHooks = BkGrdLoadHooks{};
    bkGrdLoopHooks = BkGrdLoopHooks{};
    AppendGlobInfo::gpio_loopbeep(-1);
    PollBoard::TearDown();
  }

  // The project: the lists given, sound 0 a few frames of silence, the demo font; read as gui
  // reads it.
  void load(const std::vector<pb::AlarmDesc>& alarms, const std::vector<std::vector<uint8_t>>& actions = {},
            int32_t version = 26, const std::function<void(pb::Project&)>& tune = {}) {
    pb::Project p;
    p.formatVersion = version;
    p.network.serverId = 1;
    pb::setAudioMap(p, {{sound_test::silentFrames(sound_test::kStereo32, 4), {}, {}}});
    pb::setFontLibrary(p, pb::demoFontLibrary());
    pb::BackgroundLists lists;
    if (!alarms.empty()) {
      pb::RawList l;
      for (const pb::AlarmDesc& a : alarms) l.push_back(pb::alarmRecord(a, version));
      lists.alarms = l;
    }
    if (!actions.empty()) lists.plcCtrl = actions;
    pb::setBackgroundLists(p, lists);
    if (tune) tune(p);
    const auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    HmiFile = work("HMI0.hmi");
    ASSERT_EQ(readGlobalData(), 1);
  }
  void setLbBit(int n, bool on) {
    if (on)
      lw().setLBDat(n, 1);
    else
      lw().clrLBDat(n, 1);
  }
  // Beeper pulses on the board so far.
  static uint32_t beeps() { return board::sim::gpio_line_changes(0, beepLine(100, 1)).value_or(0) / 2; }
  std::vector<std::string> soundLog() const { return sound_test::fileLines(board_.path("log/ioctl.log")); }
  size_t soundOpens() const { return sound_test::linesWith(soundLog(), "/dev/dsp open -> ok"); }
  size_t soundCloses() const { return sound_test::linesWith(soundLog(), "/dev/dsp close -> "); }
};

}  // namespace bkobj_test
