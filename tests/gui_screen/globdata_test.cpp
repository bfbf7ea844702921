// The project reader over builder projects: every global filled with the values written, the maps
// each format version has, the vertical panel, and broken files that must not be read past their
// end.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VComInfoSRAM.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VCharset.h"
#include "gui/graphics/VFont.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/registers/VErwObj.h"
#include "gui/screen/VGlobData.h"
#include "tests/gui_screen/project_board.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/raw_records.h"

namespace screen_test {
namespace {

namespace pb = project_builder;

// What the load handed to the hooks, in the order it did.
struct Recorder {
  // Names are added in call order, so the sequence of the load steps can be compared as a whole.
  std::vector<std::string> calls;
  std::vector<int> listOffsets;  // plc, event, alarm, trend, diagram as given
  std::vector<uint8_t> exStore;  // settings bytes 204-211 as the event store saw them
  bool exStoreIsSettings = false;
  std::vector<int32_t> macroOffsets;
  int macroCalls = 0;
  int startMacro = -1;
  int operLogRecord = 0, operLogMedium = 0;
  std::vector<int> serialLinks;
  // Atomic because the sampling thread sets it while the test thread polls it.
  std::atomic<bool> threadRan{false};
};
// The hooks capture nothing and reach the current test's recorder through this pointer. It must be
// set before a load and stay valid until the sampling thread has ended.
Recorder* rec = nullptr;

// Replaces each load hook by one that notes its name and arguments in the recorder, so a load can
// be checked without the real list readers behind it.
void installHooks() {
  bkGrdLoadHooks.initPlcCtrlList = [](int off) {
    rec->calls.push_back("plc");
    rec->listOffsets.push_back(off);
  };
  bkGrdLoadHooks.initEventList = [](int off) {
    rec->calls.push_back("event");
    rec->listOffsets.push_back(off);
  };
  bkGrdLoadHooks.initExStore = [](const uint8_t* p) {
    rec->calls.push_back("exstore");
    // Copies the eight bytes for a later comparison with the file.
    rec->exStore.assign(p, p + 8);
    // Compares the address, not the content: the store has to be given the settings block itself
    // at offset 204, and a copy with equal bytes would not pass.
    rec->exStoreIsSettings = p == glob_append_info.data() + 204;
  };
  bkGrdLoadHooks.initAlarmList = [](int off) {
    rec->calls.push_back("alarm");
    rec->listOffsets.push_back(off);
  };
  // One call delivers two offsets. After a full load listOffsets therefore has five entries from
  // four calls, with the trend at index 3 and the diagram at index 4.
  bkGrdLoadHooks.initBkGraphList = [](int trend, int diagram) {
    rec->calls.push_back("graph");
    rec->listOffsets.push_back(trend);
    rec->listOffsets.push_back(diagram);
  };
  bkGrdLoadHooks.initBkCmpComBuf = [] { rec->calls.push_back("combuf"); };
  bkGrdLoadHooks.bkCmpBlockEnrol = [] { rec->calls.push_back("enrol"); };
  bkGrdLoadHooks.readEventLogInfo = [] { rec->calls.push_back("eventlog"); };
  // Runs on another thread, so it touches the atomic flag and leaves the calls vector alone, which
  // has no lock.
  bkGrdLoadHooks.backcmpThreadFunc = [](void*) -> void* {
    rec->threadRan = true;
    return nullptr;
  };
  prjLoadHooks.clrLogInit = [] { rec->calls.push_back("clrinit"); };
  prjLoadHooks.clrLogFinish = [] { rec->calls.push_back("clrfinish"); };
  prjLoadHooks.initMacroTable = [](const int32_t* offsets, int count) {
    rec->calls.push_back("macros");
    ++rec->macroCalls;
    // Copies the whole table, since the test looks at the offsets after the load has returned.
    rec->macroOffsets.assign(offsets, offsets + count);
  };
  prjLoadHooks.sendStartMacro = [](int no) {
    rec->calls.push_back("startmacro");
    rec->startMacro = no;
  };
  prjLoadHooks.initOperLog = [](int record, int medium) {
    rec->calls.push_back("operlog");
    rec->operLogRecord = record;
    rec->operLogMedium = medium;
  };
  // Called for a port that links two panels. In the full project that is the record with device
  // number 2 and no other.
  serialLinkHandleDev = [](const VComInfo& c) { rec->serialLinks.push_back(c.deviceNo); };
}

// Reads a little-endian word without checking the range, so four bytes must follow the offset. The
// callers take their offsets from an intact file.
int32_t word(const std::vector<uint8_t>& f, uint32_t off) { return byteio::get_i32le(f.data() + off); }
// Overwrites one word in place. The file keeps its length and layout, so offsets found earlier
// stay valid for further patches.
void patch(std::vector<uint8_t>& f, uint32_t off, int32_t v) { byteio::put_i32le(f.data() + off, v); }

// Where the tables of a built file are, found by walking its chain.
struct Where {
  uint32_t segTable = 0, globalDir = 0, settings = 0;
  uint32_t network = 0, ports = 0, background = 0, taskbar = 0;
  uint32_t fontLib = 0, macroTable = 0, mapDir = 0, ipMap = 0, codeMap1 = 0, emiMap = 0, audioMap = 0;
  uint32_t codeMap2 = 0;
};
// Follows the file's own offsets from the chain down to each table, independently of the reader
// under test. The expected values thus come from the bytes and not from the code being checked.
Where walk(const std::vector<uint8_t>& f) {
  const auto c = pb::readChain(f);
  EXPECT_TRUE(c.has_value());
  Where w;
  w.segTable = c->segTable;
  w.globalDir = c->globalDir;
  w.settings = c->settings;
  auto u = [&](uint32_t off) { return static_cast<uint32_t>(word(f, off)); };
  w.network = u(w.globalDir);
  w.ports = u(w.globalDir + 4);
  w.background = u(w.globalDir + 8);
  w.taskbar = u(w.globalDir + 12);
  w.fontLib = u(w.segTable + 4);
  // Two steps are needed here: the segment table points to the macro directory, and the first word
  // of that directory points to the macro table.
  w.macroTable = u(u(w.segTable + 12));
  w.mapDir = u(w.segTable + 16);
  // The map directory holds one offset per map. The word at +4 is not used by these tests and is
  // passed over.
  w.ipMap = u(w.mapDir);
  w.codeMap1 = u(w.mapDir + 8);
  w.emiMap = u(w.mapDir + 12);
  w.audioMap = u(w.mapDir + 16);
  w.codeMap2 = u(w.mapDir + 20);
  return w;
}

// Gives n bytes that count up from the seed and wrap at 256, so a misplaced read shows up:
// bytes(7, 9) is 9 to 15.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
  return b;
}

// The ports of the full project: a PLC port, a serial link between panels, an RS-485 port.
std::vector<ComPortRecord> fullPorts() {
  ComPortRecord a = ComPortRecord::launcherDefault(0);
  a.baud = 19200;
  a.driverNo = 7;
  a.station = 3;
  a.setting16 = 0xA1B2C3D4;
  ComPortRecord link{};
  // Starts from zeros instead of the launcher's defaults. Mode 0x20 with the slave flag makes it
  // the one record the serial link hook is expected to receive.
  link.deviceNo = 2;
  link.workingMode = 0x20;
  link.slaveFlag = 1;
  link.baud = 115200;
  ComPortRecord c = ComPortRecord::launcherDefault(1);
  c.workingMode = ComPortRecord::kModeRs485;
  // The values of this last port also serve the broken-file test, where they prove that a bad
  // record does not shift the ones after it.
  c.maxWords = 64;
  c.bitGap = 9;
  return {a, link, c};
}

// A project holding every record the reader takes.
pb::Project fullProject(int32_t format = 26) {
  pb::Project p;
  p.formatVersion = format;
  p.network.ip = pb::ipv4(192, 168, 3, 7);
  p.network.gateway = pb::ipv4(192, 168, 3, 1);
  p.network.mask = pb::ipv4(255, 255, 255, 0);
  p.network.datahubPort = 4661;
  p.network.serverId = 5;
  // The order of adding is the order in the port table, so glob_com_info[1] is the link between
  // panels.
  for (const ComPortRecord& r : fullPorts()) p.addPort(r);
  p.ipMap = {{5, 0, 4661, pb::ipv4(10, 0, 0, 5)}, {9, 1, 4700, pb::ipv4(127, 0, 0, 9)}};
  // Each byte tells its own position, so expected fields can be worked out by hand: bytes 4 and 5
  // are 0x44 and 0x45, which read little-endian give the work width 0x4544.
  for (size_t i = 0; i < p.taskbar.size(); ++i) p.taskbar[i] = static_cast<uint8_t>(0x40 + i);
  // Byte 0 holds the flags and breaks the pattern on purpose: with 0x1F both barOn() and
  // fastWinOn() must answer 1.
  p.taskbar[0] = 0x1F;
  p.setSetting32(pb::settings::kVertical, 1);
  p.setSetting16(pb::settings::kStartMacro, 77);
  p.setSetting16(28, 2);
  p.setSetting16(pb::settings::kLanguages, 3);
  // Fills settings bytes 204 to 211 with 0xE0 to 0xE7, the block that the event store hook
  // records.
  for (int i = 0; i < 8; ++i) p.settingsBlock[204 + static_cast<size_t>(i)] = static_cast<uint8_t>(0xE0 + i);
  // Three words from offset 324 on hold 2020, 2021 and 2022. The load is expected to bring them
  // into the registers from LW 9091, so 9093 shows 2022.
  for (int i = 0; i < 3; ++i) p.setSetting32(4 * 81 + 4 * static_cast<size_t>(i), 2020 + i);
  // The words at 312 and 316 are the two arguments that the operation log hook must receive.
  p.setSetting32(312, 0x4444);
  p.setSetting32(316, 2);
  // Three fonts of eight bytes each, starting at 0x00, 0x10 and 0x20, behind a table with a count
  // and one offset per font. A fourth offset must therefore read as 0.
  p.setTable(pb::Table::FontLibrary, [](pb::FileLayout& f) {
    std::vector<pb::Ref> fonts;
    for (uint8_t i = 0; i < 3; ++i) {
      pb::Segment s;
      s.raw(bytes(8, static_cast<uint8_t>(0x10 * i)));
      fonts.push_back(f.add(std::move(s)));
    }
    return pb::writeCountedOffsets(f, fonts);
  });
  p.setTable(pb::Table::MacroTable, [](pb::FileLayout& f) {
    pb::Segment a, b;
    a.raw(bytes(12, 1));
    b.raw(bytes(12, 2));
    const pb::Ref ra = f.add(std::move(a)), rb = f.add(std::move(b));
    // The empty reference in the middle is a macro number without a macro. It must keep its place
    // as offset 0, or the third macro would move to number 1.
    return pb::writeCountedOffsets(f, {ra, pb::Ref{}, rb});
  });
  pb::setCodeMap(p, pb::Table::CodeMap1, {{0x8001, 0xB0A1}, {0x8002, 0xB0A2}});
  pb::setCodeMap(p, pb::Table::CodeMap2, {{0x8003, 0x4E00}});
  pb::setEmiMap(p, {1, 3}, 0xAB);
  // No length is given for the first entry, so its 100 data bytes decide it. The second states
  // 5000 with just 7 bytes of data, which shows that the reader takes the length from the record.
  pb::AudioEntry s1{bytes(100, 7), std::nullopt, {}};
  pb::AudioEntry s2{bytes(7, 9), 5000, {1, 2, 3, 4, 5, 6, 7, 8}};
  pb::setAudioMap(p, {s1, s2});
  pb::BackgroundLists lists;
  lists.word0 = 0x11;
  lists.plcCtrl = pb::RawList{bytes(16, 1)};
  lists.events = pb::RawList{bytes(16, 2), bytes(16, 3)};
  lists.alarms = pb::RawList{bytes(16, 4)};
  lists.trends = pb::RawList{bytes(16, 5)};
  // A list that is present but has no entries. It still has an offset of its own, and the graph
  // hook is expected to be given it.
  lists.diagrams = pb::RawList{};
  lists.word6 = 0x66;
  pb::setBackgroundLists(p, lists);
  return p;
}

class GlobData : public ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    // The recorder has to be in place before the hooks, since each of them writes through this
    // pointer.
    rec = &rec_;
    installHooks();
    // The load swaps width and height in this global for a vertical panel, so each test starts
    // from 800 by 480 at 16 bits, two bytes per pixel.
    system_info = VSysInfo{800, 480, 16, 800 * 480 * 2};
  }
  void TearDown() override {
    // The sampling thread clears its slot when it returns.
    for (int i = 0; i < 500 && isSlotBusy(kSlotBackCmp); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Hooks are removed before the pointer is cleared, and both after the wait above of at most
    // 500 x 10 ms = 5 s. A sampling thread still running would write through a null pointer.
    bkGrdLoadHooks = BkGrdLoadHooks{};
    prjLoadHooks = PrjLoadHooks{};
    serialLinkHandleDev = nullptr;
    rec = nullptr;
    ProjectBoard::TearDown();
  }
  std::vector<uint8_t> build(const pb::Project& p) {
    auto f = p.build();
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A failed build
    // is reported and gives an empty file.
    EXPECT_TRUE(f.has_value());
    return f.value_or(std::vector<uint8_t>{});
  }
  Recorder rec_;
};

TEST_F(GlobData, EveryGlobalHoldsWhatTheProjectWrote) {
  const pb::Project p = fullProject();
  const std::vector<uint8_t> f = build(p);
  const Where w = walk(f);
  openProject(f);
  ASSERT_EQ(readGlobalData(), 1);

  // Values taken from the file itself, compared with what the reader made of them.
  const uint32_t bk = w.background;
  // The word at +8 of the audio map is the data offset of its first entry. It is used below both
  // as an expected value and to find the 100 bytes themselves.
  const uint32_t audio0 = static_cast<uint32_t>(word(f, w.audioMap + 8));
  // Both sides are widened to 64 bits so that unsigned addresses, signed offsets and counts fit
  // one table. The at() calls throw if a hook was not called often enough, which fails the test
  // instead of reading outside the vector.
  struct Check {
    const char* what;
    int64_t expected;
    int64_t actual;
  } checks[] = {
      {"format version", 26, glob_start_area.formatVersion()},
      {"stamp", word(f, 16), static_cast<int32_t>(glob_start_area.projectStamp())},
      {"seg: global data", w.globalDir, glob_seg_tab.globData},
      {"seg: fonts", w.fontLib, glob_seg_tab.fontLib},
      {"seg: windows", word(f, w.segTable + 8), glob_seg_tab.winTable},
      {"seg: macros", word(f, w.segTable + 12), glob_seg_tab.macroDir},
      {"seg: maps", w.mapDir, glob_seg_tab.mapDir},
      {"ip", pb::ipv4(192, 168, 3, 7), local_ip_info.ipAddr},
      {"gateway", pb::ipv4(192, 168, 3, 1), local_ip_info.gateway},
      {"mask", pb::ipv4(255, 255, 255, 0), local_ip_info.netMask},
      {"datahub port", 4661, local_ip_info.spare},
      {"own id", 5, local_ip_info.ownId},
      {"PORT_MAX", 3, PORT_MAX},
      {"port records", 3, static_cast<int64_t>(glob_com_info.size())},
      {"taskbar flags", 0x1F, taskbar_info.flags},
      {"taskbar side", 0x42, taskbar_info.side},
      {"work width", 0x4544, taskbar_info.workWidth},
      {"bar height", 0x4746, taskbar_info.barHeight},
      {"bar colour", 0x4B4A4948, taskbar_info.barColour},
      {"lamp colour 0", 0x4F4E4D4C, taskbar_info.lampColours[0]},
      {"lamp colour 5", 0x63626160, taskbar_info.lampColours[5]},
      {"function key 1", 0x67666564, taskbar_info.funcKeyRecords[0]},
      {"function key 2", 0x6B6A6968, taskbar_info.funcKeyRecords[1]},
      {"taskbar on", 1, taskbar_info.barOn()},
      {"fast window on", 1, taskbar_info.fastWinOn()},
      {"settings copy", 0, std::memcmp(glob_append_info_init.data(), f.data() + w.settings, 512)},
      {"vertical", 1, glob_append_info.u32At(128)},
      {"width swapped", 480, system_info.lcdWidth},
      {"height swapped", 800, system_info.lcdHeight},
      {"fonts", 3, word(f, w.fontLib)},
      {"font 0", word(f, w.fontLib + 4), str_lib_offset[0]},
      {"font 2", word(f, w.fontLib + 12), str_lib_offset[2]},
      {"font 3 none", 0, str_lib_offset[3]},
      {"ip rows", 2, map_tab_len},
      {"own row takes the panel's address", pb::ipv4(192, 168, 3, 7), VIpMapTable::FindObj(5)->ipv4},
      {"other row", pb::ipv4(127, 0, 0, 9), VIpMapTable::FindObj(9)->ipv4},
      {"other row port", 4700, VIpMapTable::FindObj(9)->port},
      {"code map 1", 2, CodeMapLen[0]},
      {"code 1 from", 0x8002, pCodeMap[0][1].from},
      {"code 1 to", 0xB0A2, pCodeMap[0][1].to},
      {"code map 2", 1, CodeMapLen[1]},
      {"code 2 to", 0x4E00, pCodeMap[1][0].to},
      {"emi entries", 2, EmiMapLen},
      {"emi 0", 1, pEmiMap[0].medium},
      {"emi 1", 3, pEmiMap[1].medium},
      {"audio entries", 2, AudioMapLen},
      {"audio 0 length", 100, pAudioMap[0].length},
      {"audio 0 offset", audio0, pAudioMap[0].offset},
      {"audio 0 data", 0, std::memcmp(f.data() + audio0, bytes(100, 7).data(), 100)},
      {"audio 1 length", 5000, pAudioMap[1].length},
      {"audio 1 spare", 8, pAudioMap[1].spare[7]},
      {"bk word 0", 0x11, bkgrd_directory.words[0]},
      {"bk word 6", 0x66, bkgrd_directory.words[6]},
      {"plc list", word(f, bk + 4), rec_.listOffsets.at(0)},
      {"event list", word(f, bk + 8), rec_.listOffsets.at(1)},
      {"alarm list", word(f, bk + 12), rec_.listOffsets.at(2)},
      {"trend list", word(f, bk + 16), rec_.listOffsets.at(3)},
      {"diagram list", word(f, bk + 20), rec_.listOffsets.at(4)},
      {"event store options", 0, std::memcmp(rec_.exStore.data(), f.data() + w.settings + 204, 8)},
      {"event store reads the settings block", 1, rec_.exStoreIsSettings},
      {"macros", 3, static_cast<int64_t>(rec_.macroOffsets.size())},
      {"macro 0", word(f, w.macroTable + 4), rec_.macroOffsets.at(0)},
      {"macro 1 none", 0, rec_.macroOffsets.at(1)},
      {"macro 2", word(f, w.macroTable + 12), rec_.macroOffsets.at(2)},
      {"start macro", 77, rec_.startMacro},
      {"operation log record", 0x4444, rec_.operLogRecord},
      {"operation log medium", 2, rec_.operLogMedium},
      {"serial links", 1, static_cast<int64_t>(rec_.serialLinks.size())},
      {"serial link device", 2, rec_.serialLinks.at(0)},
      {"LW 9130 language (system registers set)", 2, lwWord(9130)},
      {"LW 9091 project time", 2020, lwWord(9091)},
      {"LW 9093 project time", 2022, lwWord(9093)},
  };
  // Goes through the whole table even after a mismatch, so one run names all the wrong globals.
  for (const Check& c : checks) EXPECT_EQ(c.expected, c.actual) << c.what;

  // Port records byte for byte.
  for (size_t i = 0; i < glob_com_info.size(); ++i) {
    // The port table is a count followed by offsets, so record i is found through the word at 4 +
    // 4 * i.
    const uint32_t at = static_cast<uint32_t>(word(f, w.ports + 4 + 4 * static_cast<uint32_t>(i)));
    // Encoding the decoded record again and comparing it with the file covers the fields that have
    // no line of their own in the table above.
    const auto got = glob_com_info[i].encode();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), f.begin() + at)) << "port " << i;
  }
  // The 44 bytes run from the flags to the second function key record, whose last byte is 0x40 +
  // 43 = 0x6B.
  EXPECT_TRUE(std::equal(taskbar_info.raw, taskbar_info.raw + 44, f.begin() + w.taskbar));

  // The order matters as much as the calls: the lists come before the start macro, and the macro
  // table before it as well, while clrinit and clrfinish enclose the rest. The sampling thread is
  // missing here because its hook adds no name.
  const std::vector<std::string> order = {"clrinit",    "plc",      "event",    "exstore", "alarm",
                                          "graph",      "combuf",   "macros",   "enrol",   "operlog",
                                          "startmacro", "eventlog", "clrfinish"};
  EXPECT_EQ(rec_.calls, order);
  // The thread may start after the load has returned, so the flag is polled for up to 5 seconds
  // instead of being read once.
  for (int i = 0; i < 500 && !rec_.threadRan; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(rec_.threadRan) << "the sampling thread starts when a trend list exists";
}

TEST_F(GlobData, FormatVersionDecidesTheMaps) {
  // Each row adds one map to the row before, and the project content handed to the builder is the
  // same throughout. The version alone decides: 17 brings the first code map, 18 the EMI map, 24
  // the audio map and 26 the second code map.
  struct Case {
    int32_t format;
    bool code1, emi, audio, code2;
  } cases[] = {{15, false, false, false, false},
               {17, true, false, false, false},
               {18, true, true, false, false},
               {24, true, true, true, false},
               {26, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    openProject(build(fullProject(c.format)));
    ASSERT_EQ(readGlobalData(), 1);
    EXPECT_EQ(CodeMapLen[0], c.code1 ? 2 : 0);
    // The pointer must agree with the length: a map that was not read leaves null, not an old
    // table.
    EXPECT_EQ(pCodeMap[0] != nullptr, c.code1);
    EXPECT_EQ(EmiMapLen, c.emi ? 2 : 0);
    EXPECT_EQ(AudioMapLen, c.audio ? 2 : 0);
    EXPECT_EQ(CodeMapLen[1], c.code2 ? 1 : 0);
    EXPECT_EQ(map_tab_len, 2) << "the IP map is always read";
  }
}

TEST_F(GlobData, VerticalPanelSwapsTheScreenSize) {
  for (int vertical : {0, 1}) {
    // Set anew in each pass, because the load changes the global in place and a swapped size would
    // be swapped back by the next vertical load.
    system_info = VSysInfo{800, 480, 16, 800 * 480 * 2};
    pb::Project p;
    p.setSetting32(pb::settings::kVertical, vertical);
    openProject(build(p));
    ASSERT_EQ(readGlobalData(), 1);
    EXPECT_EQ(system_info.lcdWidth, vertical ? 480 : 800);
    EXPECT_EQ(system_info.lcdHeight, vertical ? 800 : 480);
    // Only the two sides change places; the colour depth must stay as it was.
    EXPECT_EQ(system_info.colorBits, 16);
  }
}

TEST_F(GlobData, EmptyProjectLoadsWithoutListsOrThread) {
  // The builder's empty tables: no lists, so no sampling thread and no list reader runs.
  openProject(build(pb::Project{}));
  ASSERT_EQ(readGlobalData(), 1);
  EXPECT_EQ(PORT_MAX, 0);
  EXPECT_EQ(rec_.listOffsets.size(), 0u);
  // The macro hook is called even without macros, with a count of 0, whereas the list hooks are
  // not called at all.
  EXPECT_EQ(rec_.macroCalls, 1);
  EXPECT_TRUE(rec_.macroOffsets.empty());
  EXPECT_EQ(AudioMapLen, 0);
  EXPECT_EQ(pAudioMap, nullptr);
  // Proving that no thread starts needs some time: a thread started by mistake gets 50 ms to set
  // the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(rec_.threadRan);
  // Without hooks the load runs all the same.
  bkGrdLoadHooks = BkGrdLoadHooks{};
  // Default hook tables have nothing installed, so the full project now takes the load through
  // each hook point with no function behind it.
  prjLoadHooks = PrjLoadHooks{};
  openProject(build(fullProject()));
  EXPECT_EQ(readGlobalData(), 1);
  EXPECT_EQ(PORT_MAX, 3);
  closeProject();
  EXPECT_EQ(readGlobalData(), 0) << "no open file";
}

TEST_F(GlobData, BrokenFilesAreNeverReadPastTheirEnd) {
  using Patch = std::function<void(std::vector<uint8_t>&, const Where&)>;
  using Expect = std::function<void()>;
  // Signed because patch() writes signed words, which also lets a case place an offset a few bytes
  // before or after the end.
  const auto size = [](const std::vector<uint8_t>& f) { return static_cast<int32_t>(f.size()); };
  // One way to damage the file. The patch changes a fresh copy, result is what readGlobalData()
  // must return, and expect checks the globals of a load that went on. Result 0 is for files whose
  // start area, segment table, global directory or settings block cannot be read; damage further
  // down costs just the table concerned.
  struct Case {
    const char* what;
    Patch patch;
    int result;
    Expect expect;
  } cases[] = {
      {"segment table past the end", [&](auto& f, auto&) { patch(f, 20, size(f) + 100); }, 0, nullptr},
      {"segment table runs past the end", [&](auto& f, auto&) { patch(f, 20, size(f) - 8); }, 0, nullptr},
      {"negative segment table offset", [&](auto& f, auto&) { patch(f, 20, -8); }, 0, nullptr},
      {"file shorter than the start area", [&](auto& f, auto&) { f.resize(10); }, 0, nullptr},
      {"global directory past the end", [&](auto& f, const Where& w) { patch(f, w.segTable, size(f) - 4); },
       0, nullptr},
      {"settings block runs past the end",
       [&](auto& f, const Where& w) { patch(f, w.globalDir + 16, size(f) - 100); }, 0, nullptr},
      {"no settings block", [&](auto& f, const Where& w) { patch(f, w.globalDir + 16, 0); }, 0, nullptr},
      {"port count of 1,000,000", [&](auto& f, const Where& w) { patch(f, w.ports, 1000000); }, 1,
       [] {
         // A million offsets would need 4,000,000 bytes, far more than the file has, so the whole
         // port table is refused and not cut to what fits.
         EXPECT_EQ(PORT_MAX, 0);
         EXPECT_TRUE(glob_com_info.empty());
       }},
      {"negative port count", [&](auto& f, const Where& w) { patch(f, w.ports, -2); }, 1,
       [] { EXPECT_EQ(PORT_MAX, 0); }},
      {"a port record past the end", [&](auto& f, const Where& w) { patch(f, w.ports + 4, size(f) - 16); }, 1,
       [] {
         // Must hold before the records are indexed. The count stays 3 because the bad record
         // keeps its place, and ports 1 and 2 are found under their usual numbers.
         ASSERT_EQ(PORT_MAX, 3);
         EXPECT_EQ(glob_com_info[0].deviceNo, 0xFF) << "a record not read names no port";
         EXPECT_EQ(glob_com_info[0].baud, 0u);
         EXPECT_EQ(glob_com_info[1].deviceNo, 2);
         EXPECT_EQ(glob_com_info[2].maxWords, 64);
       }},
      {"negative macro count", [&](auto& f, const Where& w) { patch(f, w.macroTable, -3); }, 1,
       [] {
         // A refused count is passed on as an empty table, so the hook is still called once and
         // gets no offsets.
         EXPECT_EQ(rec->macroCalls, 1);
         EXPECT_TRUE(rec->macroOffsets.empty());
       }},
      {"macro count past the end", [&](auto& f, const Where& w) { patch(f, w.macroTable, 1 << 28); }, 1,
       [] { EXPECT_TRUE(rec->macroOffsets.empty()); }},
      {"IP-map count larger than its bytes",
       [&](auto& f, const Where& w) { patch(f, w.ipMap, (size(f) - static_cast<int32_t>(w.ipMap)) / 8 + 1); },
       1, [] { EXPECT_EQ(map_tab_len, 0); }},
      {"negative code map count", [&](auto& f, const Where& w) { patch(f, w.codeMap1, -1); }, 1,
       [] {
         EXPECT_EQ(CodeMapLen[0], 0);
         // Damage to one code map must not cost the other, which still has its single pair.
         EXPECT_EQ(CodeMapLen[1], 1);
       }},
      {"EMI count past the end", [&](auto& f, const Where& w) { patch(f, w.emiMap, 0x7FFFFFFF); }, 1,
       [] {
         // Multiplying this count by an entry size overflows 32 bits, so a check on the wrapped
         // product could let it through. The length must be 0 and the pointer null.
         EXPECT_EQ(EmiMapLen, 0);
         EXPECT_EQ(pEmiMap, nullptr);
       }},
      {"audio map past the end", [&](auto& f, const Where& w) { patch(f, w.mapDir + 16, size(f) - 2); }, 1,
       [] { EXPECT_EQ(AudioMapLen, 0); }},
      {"map directory past the end", [&](auto& f, const Where& w) { patch(f, w.segTable + 16, size(f)); }, 1,
       [] {
         // With the directory out of reach no map can be found, so the maps end up empty while the
         // load itself still succeeds.
         EXPECT_EQ(map_tab_len, 0);
         EXPECT_EQ(CodeMapLen[0], 0);
         EXPECT_EQ(EmiMapLen, 0);
       }},
      {"network block past the end", [&](auto& f, const Where& w) { patch(f, w.globalDir, size(f) - 15); }, 1,
       [] {
         // The address words may come back from the settings kept in SRAM; the own id is the
         // block's alone.
         EXPECT_EQ(local_ip_info.ownId, 0);
         // The blocks of the global directory are read independently, so the ports are complete
         // even though the network block is lost.
         EXPECT_EQ(PORT_MAX, 3);
       }},
      {"background directory past the end",
       [&](auto& f, const Where& w) { patch(f, w.globalDir + 8, size(f) - 20); }, 1,
       [] {
         // Without the directory there is no list to announce and no trend list, hence no sampling
         // thread either.
         EXPECT_TRUE(rec->listOffsets.empty());
         EXPECT_FALSE(rec->threadRan);
       }},
      {"font directory of 40 entries",
       [&](auto& f, const Where& w) {
         // 40 offsets of the file's own bytes: the table is rebuilt at the end of the file.
         const int32_t at = size(f);
         // The offset is taken before the table is appended, so it equals the old end of the file
         // and points at the count word.
         patch(f, w.segTable + 4, at);
         std::vector<uint8_t> t = pb::leWords({40});
         for (int i = 0; i < 40; ++i) {
           // The offsets are 100 to 139, so the value found in a slot tells which entry it came
           // from: slot 15 must hold 115.
           const std::vector<uint8_t> o = pb::leWords({100 + i});
           t.insert(t.end(), o.begin(), o.end());
         }
         f.insert(f.end(), t.begin(), t.end());
       },
       1,
       [] {
         EXPECT_EQ(str_lib_offset[0], 100u);
         EXPECT_EQ(str_lib_offset[15], 115u) << "cut at 16";
       }},
  };
  const std::vector<uint8_t> good = build(fullProject());
  // Walked once on the intact file. The offsets hold for each copy, as the patches overwrite
  // words, cut the end off or append there, but never move a table.
  const Where w = walk(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields the cases look at are cleared one by one, because the atomic member makes
    // Recorder impossible to assign.
    rec_.calls.clear();
    rec_.listOffsets.clear();
    rec_.macroOffsets.clear();
    rec_.macroCalls = 0;
    std::vector<uint8_t> f = good;
    c.patch(f, w);
    PORT_MAX = 77;  // a file that is no project leaves every global alone
    openProject(f);
    // A wrong result ends the test here, since the checks below would then look at globals from a
    // different kind of load.
    ASSERT_EQ(readGlobalData(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(PORT_MAX, 77);
      // A rejected file must be noticed before the first hook runs; otherwise parts of the program
      // would have been set up for a project that is not there.
      EXPECT_TRUE(rec_.calls.empty());
    }
    if (c.expect) c.expect();
    // A thread started by this case has to finish before the flag is cleared, or its late write
    // would show up in the next case.
    for (int i = 0; i < 500 && isSlotBusy(kSlotBackCmp); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rec_.threadRan = false;
  }
}

}  // namespace
}  // namespace screen_test
