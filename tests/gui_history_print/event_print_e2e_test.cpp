// Event prints end to end: servo boots the real datahub and gui on a board of model 100 with a
// project of printer model 5 on port 0, the project's printer plug-in configured as model 5, the
// external clock of LW 9010-9017 as the panel's clock and a chain of bit events on the panel's own
// bits: each of the first twelve sets the bit of the next one when it triggers, and the thirteenth,
// the only one with a print flag, prints at its trigger. Its record is thus the thirteenth of the
// ring, sequence number 12, whatever the scans that see the chain. What the plug-in wrote to
// dev/lp0 and its call log show the line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/history/VEventObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VAppendGlobSettings.h"
#include "plugins/lpt_sim/lpt_sim.h"
#include "tests/gui_history_print/printer_calls.h"
#include "tests/gui_program/panel_view.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/wait.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/event_records.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/printer.h"
#include "tools/projectbuilder/windows.h"

namespace print_pipeline_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace pb = project_builder;

constexpr int32_t kModel = 5;
constexpr int kW = 800, kH = 480;
constexpr uint32_t kFirstLb = 3200;
constexpr int kChained = 12;  // events before the printing one
// Sequence number, date and time (format bits 0, 1 and 3) as character data (bit 7).
constexpr int32_t kFormat = 0x8B;
// The external clock's words: second, minute, hour, day, month, year, weekday, millisecond.
constexpr uint16_t kClock[8] = {0, 30, 8, 17, 5, 2026, 0, 0};

class EventPrintEndToEnd : public servo_program_test::ServoRun {
 protected:
  void SetUp() override {
    makeBoard(100);
    writePanel();
    if (HasFatalFailure()) return;
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    install(LPT_SIM_PLUGIN, "lpt_drv.so");
    std::ofstream(board_.workDir() + "/" + lpt_sim::kConfName, std::ios::trunc)
        << "id=5\nw_amplifies=1\nh_amplifies=1\nw_divisor=1\nh_divisor=1\nprint_mode=0\n";
    lp0_ = board_.path("dev/lp0");
    std::ofstream(lp0_, std::ios::trunc).close();
    startServo();
    ASSERT_TRUE(consoleHas("./gui started", 15s)) << console();
    panel_.emplace(shmid_, semid_);
    ASSERT_TRUE(panel_->ok());
  }

  void writePanel() {
    pb::Project p;
    p.formatVersion = 26;
    p.network.datahubPort = test_support::freeLoopbackPort();
    // The events' bits are this panel's own, read through its datahub by its row of the IP map.
    p.network.serverId = demo::kPanelId;
    pb::IpMapRow own;
    own.serverId = demo::kPanelId;
    own.port = p.network.datahubPort;
    own.ip = pb::ipv4(127, 0, 0, 1);
    p.ipMap.push_back(own);
    for (uint8_t d : {0, 1}) {
      ComPortRecord r = ComPortRecord::launcherDefault(d);
      r.driverNo = ComPortRecord::kNoDriver;
      p.addPort(r);
    }
    pb::setPrinter(p, kModel, 0);
    p.setSetting32(glob_field::kClockSource, 1);
    p.setSetting32(pb::settings::kBaseWinNo, 1);
    std::vector<std::optional<pb::WinRecordDesc>> wins = {std::nullopt, pb::plainWindow(kW, kH, 0xFFFF)};
    pb::setWindows(p, wins);

    pb::BackgroundLists lists;
    lists.events = pb::RawList{};
    for (int k = 0; k <= kChained; ++k) {
      pb::EventDesc e;
      e.reg = demo::lbBit(kFirstLb + static_cast<uint32_t>(k));
      e.condition = 1;
      if (k < kChained) {
        e.actions = evt_act::kWrite;
        e.writeValue = 1;
        e.writeTarget = demo::lbBit(kFirstLb + static_cast<uint32_t>(k) + 1);
        e.text = u"Step";
      } else {
        e.printFlags = 1;
        e.text = u"Pump stopped";
      }
      lists.events->push_back(pb::eventRecord(e, p.formatVersion));
    }
    lists.eventPrintFormat = kFormat;
    pb::setBackgroundLists(p, lists);
    std::string error;
    ASSERT_TRUE(p.writeFile(board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  std::string port() const {
    std::ifstream in(lp0_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::vector<std::string> calls() const { return printerCalls(board_.root()); }

  std::string lp0_;
  std::optional<gui_program_test::Panel> panel_;
};

TEST_F(EventPrintEndToEnd, ATriggeredEventPrintsItsLineWithSequenceDateAndTime) {
  for (int i = 0; i < 8; ++i) panel_->setLw(sysreg::kLwExtClock + i, kClock[i]);
  panel_->setLb(sysreg::kLbPrintError, true);
  panel_->setLb(kFirstLb, true);
  const std::string line = "12 05/17 08:30 Pump stopped";
  ASSERT_TRUE(waitFor([&] { return calls().size() == 1u; }, 30s))
      << "LB " << kFirstLb + kChained << " " << panel_->lb(kFirstLb + kChained) << "\n"
      << console();
  EXPECT_EQ(calls()[0], "print 2 0 0 " + std::to_string(line.size()) + " 1");
  EXPECT_EQ(port(), line);
  // Every event of the chain triggered; only the last one printed.
  for (int k = 0; k <= kChained; ++k) EXPECT_TRUE(panel_->lb(kFirstLb + k)) << k;
  EXPECT_TRUE(waitFor([&] { return !panel_->lb(sysreg::kLbPrintError); }, 10s));
}

}  // namespace
}  // namespace print_pipeline_test
