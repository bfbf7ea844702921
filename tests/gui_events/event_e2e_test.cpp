// Events through the real programs: gui and datahub on a board of model 100 with the simulated PLC
// driver on device port 0 and a USB disk, a builder project with a bit event on PLC bit 5 (window
// 10 popped up at the trigger, LB 200 toggled), a word event of condition 2 on PLC word 40 with
// bounds 10 and 20, the SRAM store (100 records behind 500 recipe words) and the file store on the
// first USB disk with CSV lines, and a function key of code 1344 on the base screen. The board's
// SRAM file, the hold file, the CSV file, the frame buffer and the panel's bits show what gui did.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/history/VEventObj.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/gui_program/panel_view.h"
#include "tests/support/demo_screen.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/event_records.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/history_images.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/screen_shapes.h"
#include "tools/projectbuilder/windows.h"

namespace {

namespace pb = project_builder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr int kW = 800, kH = 480;
constexpr int kPort = 0, kStation = 1, kWordType = 3, kBitType = 1;
constexpr int kEventBit = 5, kEventWord = 40, kToggledLb = 200;
// A third event on the panel's LB 2850 toggles PLC bit 6.
constexpr int kPanelEventLb = 2850, kToggledPlcBit = 6;
constexpr uint16_t kBaseColour = 0x07E0, kPopColour = 0x001F, kKeyColour = 0xF800;
constexpr int kPopLeft = 100, kPopTop = 100, kPopW = 300, kPopH = 200;
constexpr int kKeyX = 600, kKeyY = 380, kKeyW = 120, kKeyH = 60;
constexpr int64_t kRingAt = 1024 + 2 * 500;

VRegAddr stationWord(uint32_t n) {
  VRegAddr a;
  a.serverId = 1;
  a.devicePort = kPort;
  a.station = kStation;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kWordType;
  a.address = n;
  a.count = 1;
  return a;
}
VRegAddr stationBit(uint32_t n) {
  VRegAddr a = stationWord(n);
  a.addrUnit = 0;
  a.elemBytes = 0;
  a.regType = kBitType;
  return a;
}

pb::ShapeDesc filled(int w, int h, uint16_t colour) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, w - 1, h - 1, colour);
  s.brushStyle = 1;
  s.brushFore = s.brushBack = colour;
  return s;
}

class EventEndToEnd : public test_support::LauncherFixture {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 100;
    o.ports = {datahub_it::simPlcPort(kPort)};
    return o;
  }
  void TearDown() override {
    if (gui_ > 0) board_.stopProgram(gui_);
    if (datahub_ > 0) board_.stopProgram(datahub_);
    LauncherFixture::TearDown();
  }
  void writeProject() {
    pb::Project p;
    p.network.serverId = 1;
    p.addPort(datahub_it::simPlcPort(kPort));
    p.ipMap = {{1, 0, board_.datahubPort(), pb::ipv4(127, 0, 0, 1)}};
    p.setSetting32(pb::settings::kColorBits, 16);
    p.setSetting32(pb::settings::kBaseWinNo, 1);
    p.setSetting32(pb::settings::kEvtRecords, 100);
    p.setSetting32(pb::settings::kEvtRecipeWords, 500);
    p.setSetting16(pb::settings::kEvtMedium, 2);
    p.settingsBlock[pb::settings::kEvtOwner] = 7;
    CsvSettingsRecord csv;
    csv.setName("events");
    p.eventCsv = csv;

    pb::WinRecordDesc base = pb::plainWindow(kW, kH, kBaseColour);
    base.components = {{0x305, {}, 0}};
    pb::WinRecordDesc pop = pb::plainWindow(kPopW, kPopH, kPopColour);
    pop.left = kPopLeft;
    pop.top = kPopTop;
    pop.right = kPopLeft + kPopW - 1;
    pop.bottom = kPopTop + kPopH - 1;
    std::vector<std::optional<pb::WinRecordDesc>> wins(11);
    wins[1] = base;
    wins[10] = pop;
    pb::setWindows(p, wins);

    pb::EventDesc bit;
    bit.reg = stationBit(kEventBit);
    bit.condition = 1;
    bit.actions = evt_act::kPopup | evt_act::kWrite | evt_act::kPopupAtTrigger;
    bit.windowNo = 10;
    bit.writeValue = 3;
    bit.writeTarget = demo::lbBit(kToggledLb);
    bit.text = u"Bit 5";
    pb::EventDesc word;
    word.reg = stationWord(kEventWord);
    word.condition = kEvtInside;
    word.lowBound = 10;
    word.highBound = 20;
    word.text = u"Word 40";
    pb::EventDesc panel;
    panel.reg = demo::lbBit(kPanelEventLb);
    panel.condition = 1;
    panel.actions = evt_act::kWrite;
    panel.writeValue = 3;
    panel.writeTarget = stationBit(kToggledPlcBit);
    panel.text = u"LB 2850";
    pb::BackgroundLists lists;
    lists.events = pb::RawList{pb::eventRecord(bit, p.formatVersion), pb::eventRecord(word, p.formatVersion),
                               pb::eventRecord(panel, p.formatVersion)};
    pb::setBackgroundLists(p, lists);

    uint32_t next = (*pb::chainEnd(p) + 3u) & ~3u;
    std::vector<pb::RawRecord> records;
    pb::FunctionKeyDesc key;
    key.face.left = kKeyX;
    key.face.top = kKeyY;
    key.face.right = kKeyX + kKeyW - 1;
    key.face.bottom = kKeyY + kKeyH - 1;
    key.face.vectmaps = {{filled(kKeyW, kKeyH, kKeyColour)}, {filled(kKeyW, kKeyH, kKeyColour)}};
    key.code = 1344;
    wins[1]->components[0].rawOffset = static_cast<int32_t>(next);
    for (auto& r : pb::functionKeyRecords(next, key, p.formatVersion, &next)) records.push_back(std::move(r));
    pb::setWindows(p, wins);
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, records, board_.workDir() + "/HMI0.hmi", &error)) << error;
  }
  void boot() {
    // USB disk 1 with its history folders.
    std::ofstream(board_.path("proc/partitions"))
        << "major minor  #blocks  name\n\n   8     1    3915744 sda1\n";
    for (const char* sub : {"media/sda1/historystore", "media/sda1/event"})
      fs::create_directories(board_.path(sub));
    plc_.emplace(board_.root());
    ASSERT_TRUE(plc_->install(SIM_PLC_DRIVER, kPort, true));
    ASSERT_TRUE(plc_->write_words(kPort, kStation, kWordType, 0, std::vector<uint16_t>(48, 0)));
    ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, 0, std::vector<bool>(8, false)));
    writeProject();
    if (HasFatalFailure()) return;
    datahub_ = datahub_it::startDatahub(board_, 0);
    ASSERT_GT(datahub_, 0);
    startGui();
  }
  void startGui() {
    gui_ = board_.startProgram(GUI_PROGRAM, 0);
    ASSERT_GT(gui_, 0);
    panel_.emplace(board_.shmid(), board_.semid());
    ASSERT_TRUE(panel_->ok());
    ASSERT_TRUE(waitFor([&] { return pixel(kW / 2, 40) == kBaseColour; }, 30s)) << console();
    ASSERT_TRUE(waitFor([&] { return fs::is_symlink(board_.path("disk/usb1")); }, 30s))
        << "USB disk 1 not mounted";
  }
  std::string console() const { return board_.console(gui_) + board_.console(datahub_); }
  uint16_t pixel(int x, int y) const {
    const auto s = test_support::boardScreen(board_.root(), kW, kH);
    return s.empty() ? 0 : s[static_cast<size_t>(y) * kW + x];
  }
  std::vector<uint8_t> bytes(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // LW 10015 and 10018 and slot s of the SRAM ring, as the board's SRAM holds them.
  uint16_t sramWord(int lw) const {
    const auto b = bytes("dev/sram-mmap");
    const uint32_t at = *SramMap::lwOffset(static_cast<uint32_t>(lw));
    return b.size() >= at + 2 ? byteio::get_u16le(b.data() + at) : 0xFFFF;
  }
  VEventRecord sramSlot(int s) const {
    const auto b = bytes("dev/sram-mmap");
    const size_t at = static_cast<size_t>(kRingAt + 32 * s);
    return b.size() >= at + 32 ? VEventRecord::decode(b.data() + at) : VEventRecord{};
  }
  std::optional<pb::EventHoldView> holdFile() const {
    const auto b = bytes("disk/usb1/historystore/h0000.evt");
    if (b.empty()) return std::nullopt;
    return pb::readEventHoldFile(b);
  }
  VEventRecord fileSlot(int s) const {
    const auto f = holdFile();
    if (!f || f->records.size() <= static_cast<size_t>(s)) return VEventRecord{};
    return VEventRecord::decode(f->records[static_cast<size_t>(s)].data());
  }
  // The lines of the day's CSV file, a UTF-16 file (format 26) read as 8-bit text with its TABs
  // as the commas of the 8-bit form.
  std::vector<std::string> csvLines() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(board_.path("disk/usb1/event/events"), ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string b((std::istreambuf_iterator<char>(in)), {});
      if (b.size() < 2 || b[0] != '\xFF' || b[1] != '\xFE') continue;
      std::string text;
      for (size_t i = 2; i + 1 < b.size(); i += 2) text.push_back(b[i] == '\t' ? ',' : b[i]);
      std::istringstream lines(text);
      for (std::string l; std::getline(lines, l);) out.push_back(l);
    }
    return out;
  }
  void setBit(bool on) { ASSERT_TRUE(plc_->write_bits(kPort, kStation, kBitType, kEventBit, {on})); }
  void setWord(uint16_t v) { ASSERT_TRUE(plc_->write_words(kPort, kStation, kWordType, kEventWord, {v})); }
  void tap(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedTouch(board_.root(), board_tool::tapSamples(x, y, 1), &error)) << error;
  }

  std::optional<sim_plc::SimPlc> plc_;
  std::optional<gui_program_test::Panel> panel_;
  pid_t datahub_ = -1, gui_ = -1;
};

TEST_F(EventEndToEnd, EventsReachTheRingAndBothStoresAndComeBackAfterARestart) {
  boot();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(panel_->lb(kToggledLb));
  EXPECT_EQ(pixel(kPopLeft + kPopW / 2, kPopTop + kPopH / 2), kBaseColour) << "no pop-up before the trigger";

  // Bit 5 set: record 0 in SRAM slot 0, window 10 popped up, LB 200 toggled, the hold file with
  // count 1 and a CSV line of mode 0.
  setBit(true);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 1; }, 20s)) << console();
  VEventRecord r = sramSlot(0);
  EXPECT_EQ(r.eventIdx, 0);
  EXPECT_EQ(r.seqNo, 0u);
  EXPECT_EQ(r.flags, VEventRecord::kActive);
  EXPECT_NE(r.trigger.sec, 0u);
  EXPECT_EQ(sramWord(10018), 1);
  EXPECT_TRUE(waitFor([&] { return pixel(kPopLeft + kPopW / 2, kPopTop + kPopH / 2) == kPopColour; }, 20s))
      << "window 10 is not on the screen\n"
      << console();
  EXPECT_TRUE(waitFor([&] { return panel_->lb(kToggledLb); }, 20s));
  ASSERT_TRUE(waitFor([&] { return holdFile() && holdFile()->count == 1; }, 20s)) << console();
  EXPECT_EQ(holdFile()->head, (pb::StoreHeadView{{'.', 'e', 'v', 't'}, 7, holdFile()->head.stamp, 2}));
  EXPECT_NE(holdFile()->head.stamp, 0u);
  EXPECT_EQ(holdFile()->next, 1u);
  EXPECT_EQ(fileSlot(0), r);
  ASSERT_TRUE(waitFor([&] { return csvLines().size() == 2; }, 20s)) << console();
  EXPECT_EQ(csvLines()[0], "TIME,ACT ,CONTENT,");
  EXPECT_NE(csvLines()[1].find(",0,Bit 5"), std::string::npos) << csvLines()[1];
  {
    // The whole screen as the rules draw it: the base colour, window 10 at its frame, the key.
    const auto inside = [](int x, int y, int l, int t, int w, int h) {
      return x >= l && x < l + w && y >= t && y < t + h;
    };
    const auto screen = test_support::boardScreen(board_.root(), kW, kH);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint16_t want = inside(x, y, kPopLeft, kPopTop, kPopW, kPopH) ? kPopColour
                              : inside(x, y, kKeyX, kKeyY, kKeyW, kKeyH)    ? kKeyColour
                                                                            : kBaseColour;
        differ += screen[static_cast<size_t>(y) * kW + x] != want;
      }
    EXPECT_EQ(differ, 0);
    fs::create_directories(SCREEN_DUMP_DIR);
    std::string error;
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(board_.root(), std::string(SCREEN_DUMP_DIR) + "/event_popup.png", &error))
        << error;
  }

  // Bit 5 cleared: the recover time in all three.
  setBit(false);
  ASSERT_TRUE(waitFor([&] { return sramSlot(0).recover.sec != 0; }, 20s)) << console();
  r = sramSlot(0);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(sramWord(10015), 1) << "a recovery adds no record";
  EXPECT_TRUE(waitFor([&] { return fileSlot(0) == r; }, 20s));
  ASSERT_TRUE(waitFor([&] { return csvLines().size() == 3; }, 20s));
  EXPECT_NE(csvLines()[2].find(",2,Bit 5"), std::string::npos) << csvLines()[2];

  // Word 40 inside [10, 20]: record 1; back outside: its recovery.
  setWord(15);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 2; }, 20s)) << console();
  EXPECT_EQ(sramSlot(1).eventIdx, 1);
  EXPECT_EQ(sramSlot(1).seqNo, 1u);
  setWord(21);
  ASSERT_TRUE(waitFor([&] { return sramSlot(1).recover.sec != 0; }, 20s)) << console();
  EXPECT_TRUE(
      waitFor([&] { return holdFile() && holdFile()->count == 2 && fileSlot(1) == sramSlot(1); }, 20s));

  // gui killed and started again: the ring comes back from SRAM and the numbers go on.
  board_.stopProgram(gui_, SIGKILL);
  gui_ = -1;
  startGui();
  if (HasFatalFailure()) return;
  setBit(true);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 3; }, 20s)) << console();
  EXPECT_EQ(sramSlot(2).eventIdx, 0);
  EXPECT_EQ(sramSlot(2).seqNo, 2u);
  EXPECT_TRUE(waitFor([&] { return !panel_->lb(kToggledLb); }, 20s)) << "toggled back";
  EXPECT_TRUE(
      waitFor([&] { return holdFile() && holdFile()->count == 3 && fileSlot(2) == sramSlot(2); }, 20s));

  // The function key empties the ring and both stores: the next record is number 0 in slot 0.
  // The pop-up covers no part of the key.
  tap(kKeyX + kKeyW / 2, kKeyY + kKeyH / 2);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 0; }, 20s)) << console();
  EXPECT_EQ(sramWord(10018), 0);
  EXPECT_TRUE(waitFor([&] { return holdFile() && holdFile()->count == 0; }, 20s));
  setBit(false);
  setWord(12);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 1; }, 20s)) << console();
  EXPECT_EQ(sramSlot(0).eventIdx, 1);
  EXPECT_EQ(sramSlot(0).seqNo, 0u);
  EXPECT_TRUE(
      waitFor([&] { return holdFile() && holdFile()->count == 1 && fileSlot(0) == sramSlot(0); }, 20s));
}

// The toggle reads the PLC bit first: while the driver fails every call nothing is written; once
// it answers again the next trigger writes the bit inverted. The driver's call log shows the writes.
TEST_F(EventEndToEnd, AToggleWhoseReadFailsWritesNothing) {
  boot();
  if (HasFatalFailure()) return;
  const auto callsOfBit6 = [&](const char* entry) {
    std::vector<std::string> out;
    for (const auto& c : plc_->calls(kPort, entry))
      if (c.num("type") == kBitType && c.num("addr") == kToggledPlcBit && c.num("station") == kStation)
        out.push_back(c.fields.count("data") != 0 ? c.fields.at("data") : "");
    return out;
  };
  const auto writesOfBit6 = [&] { return callsOfBit6("zq_plc_write"); };
  sim_plc::Control failing;
  failing.result = 2;
  ASSERT_TRUE(plc_->set_control(kPort, failing));
  panel_->setLb(kPanelEventLb, true);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 1; }, 20s)) << console();
  EXPECT_EQ(sramSlot(0).eventIdx, 2);
  EXPECT_FALSE(callsOfBit6("zq_plc_read").empty()) << "the toggle read the bit";
  ASSERT_TRUE(plc_->clear_control(kPort));
  panel_->setLb(kPanelEventLb, false);
  ASSERT_TRUE(waitFor([&] { return sramSlot(0).recover.sec != 0; }, 20s)) << console();
  panel_->setLb(kPanelEventLb, true);
  ASSERT_TRUE(waitFor([&] { return sramWord(10015) == 2; }, 20s)) << console();
  ASSERT_TRUE(waitFor([&] { return !writesOfBit6().empty(); }, 20s)) << console();
  const auto bit = plc_->read_bits(kPort, kStation, kBitType, kToggledPlcBit, 1);
  ASSERT_TRUE(bit.has_value());
  EXPECT_TRUE((*bit)[0]) << "the second trigger set the clear bit";
  EXPECT_EQ(writesOfBit6().size(), 1u) << "the trigger whose read failed wrote nothing";
}

}  // namespace
