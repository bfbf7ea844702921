/*
 * Loads the global part of the open project file into program-wide tables and then starts the
 * services that depend on them. The blocks a project cannot do without are first read into a local
 * Chain; only when all of them are readable are the earlier tables cleared and the globals filled.
 * Later steps use what earlier ones stored: the directories give the offsets of the lists and
 * maps, and the settings feed the hooks. Other modules take part through two hook tables,
 * prjLoadHooks and bkGrdLoadHooks.
 */
#include "gui/screen/VGlobData.h"

#include <cstdio>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VCharset.h"
#include "gui/graphics/VFont.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VMacro.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VClrLogInf.h"
#include "gui/services/VRecOper.h"
#include "shared/byteio.h"

// Set with constant function addresses, so the hooks are in place before any code runs and need no
// registration call.
PrjLoadHooks prjLoadHooks{.clrLogInit = &VClrLogInf::LoadInit,
                          .clrLogFinish = &VClrLogInf::LoadFinish,
                          .initMacroTable = &VMacroCodeSeg::initMacroTable,
                          .sendStartMacro = &VMacroCodeNum::sendStartMacro,
                          .initOperLog = &VRecOper::init};

void VGlobDataDir::decode(const uint8_t* p) {
  network = byteio::get_i32le(p);
  ports = byteio::get_i32le(p + 4);
  background = byteio::get_i32le(p + 8);
  taskbar = byteio::get_i32le(p + 12);
  settings = byteio::get_i32le(p + 16);
}

void VMapDir::decode(const uint8_t* p) {
  // Word i lies at byte 4 * i, so the last one, codeMap2, comes from bytes 20 to 23.
  for (int i = 0; i < 6; ++i) words[i] = byteio::get_i32le(p + 4 * i);
}

namespace {

// Fields of the settings block read here.
constexpr size_t kSetStartMacro = 26;  // 16-bit
constexpr size_t kSetVertical = 128;
constexpr size_t kSetEvtExData = 204;
constexpr size_t kSetOperLogRecord = 312;
constexpr size_t kSetOperLogMedium = 316;

constexpr uint32_t kPortRecord = ComPortRecord::kSize;
constexpr uint32_t kCodeMapEntry = 4;
constexpr uint32_t kEmiRecord = 20;
constexpr uint8_t kNoPort = 0xFF;

// The in-memory tables, kept for the whole run (a new load replaces them).
std::unique_ptr<VCodeMapEntry[]> codeMapStore[kCodeMaps];
std::unique_ptr<VEmiMapExd[]> emiMapStore;
std::unique_ptr<AudioMapEntry[]> audioMapStore;

// The blocks without which the file is no project.
struct Chain {
  VStartArea start;
  VSegTab seg;
  VGlobDataDir dir;
  uint8_t settings[AppendGlobInfo::kSize] = {};
};

// Each block gives the offset of the next: start area at 0, segment table, data directory,
// settings. Everything lands in c, so a failure at any step leaves the globals as they were.
bool readChain(const PrjBytes& f, Chain* c) {
  uint8_t b[VStartArea::kSize];
  if (!f.at(0, b, VStartArea::kSize)) return false;
  c->start.decode(b);
  const int32_t segAt = static_cast<int32_t>(c->start.segTableOffset());
  if (!f.record(segAt, b, VSegTab::kSize)) return false;
  c->seg.decode(b);
  if (!f.record(c->seg.globData, b, VGlobDataDir::kSize)) return false;
  c->dir.decode(b);
  return f.record(c->dir.settings, c->settings, AppendGlobInfo::kSize);
}

// The table index is the port's index, so an unreadable record keeps its slot, marked by deviceNo
// 0xFF, instead of moving later ports down. With three offsets and a bad second record, PORT_MAX
// is still 3 and entry 1 is the empty one.
void readPorts(const PrjBytes& f, int32_t table) {
  const std::vector<int32_t> at = f.offsets(table);
  VComInfo none;
  none.deviceNo = kNoPort;
  glob_com_info.assign(at.size(), none);
  PORT_MAX = static_cast<int>(at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    uint8_t b[kPortRecord];
    if (!f.record(at[i], b, kPortRecord)) continue;
    glob_com_info[i] = VComInfo(*ComPortRecord::decode(b));
    glob_com_info[i].doSerialLinkHmis();
  }
}

// Needs bkgrd_directory already decoded, since a list offset of 0 there skips that list's hook.
// The last hook runs whether or not the project has lists.
void readBackgroundLists(const AppendGlobInfo& settings) {
  const VBkGrdDirectory& d = bkgrd_directory;
  const BkGrdLoadHooks& h = bkGrdLoadHooks;
  if (d.plcCtrlList() != 0 && h.initPlcCtrlList) h.initPlcCtrlList(d.plcCtrlList());
  if (d.eventList() != 0) {
    if (h.initEventList) h.initEventList(d.eventList());
    if (h.initExStore) h.initExStore(settings.data() + kSetEvtExData);
  }
  if (d.alarmList() != 0 && h.initAlarmList) h.initAlarmList(d.alarmList());
  if (d.hasSamplers() && h.initBkGraphList) h.initBkGraphList(d.trendList(), d.diagramList());
  if (h.initBkCmpComBuf) h.initBkCmpComBuf();
}

// Goes through two levels: macroDir holds the offset of the table, and the table holds the macro
// offsets. The hook is called even when either is absent, with count 0, so it hears of every load.
void readMacroTable(const PrjBytes& f, int32_t macroDir) {
  int32_t table = 0;
  std::vector<int32_t> at;
  if (macroDir > 0 && f.i32(macroDir, &table)) at = f.offsets(table);
  if (prjLoadHooks.initMacroTable) prjLoadHooks.initMacroTable(at.data(), static_cast<int>(at.size()));
}

// An empty map returns early and keeps the null pointer and zero length that clearTables set. An
// entry is two little-endian 16-bit values: bytes 01 00 02 00 give {1, 2}.
void readCodeMap(const PrjBytes& f, int map, int32_t off) {
  int32_t n = 0;
  const std::vector<uint8_t> b = f.countedBytes(off, kCodeMapEntry, &n);
  if (n == 0) return;
  codeMapStore[map].reset(new VCodeMapEntry[static_cast<size_t>(n)]);
  for (int32_t i = 0; i < n; ++i) {
    codeMapStore[map][static_cast<size_t>(i)] = {byteio::get_u16le(b.data() + 4 * i),
                                                 byteio::get_u16le(b.data() + 4 * i + 2)};
  }
  pCodeMap[map] = codeMapStore[map].get();
  CodeMapLen[map] = n;
}

// Entries are given their file offset, not their bytes. The 4 skips the count: for a table at
// 1000, entry 2 starts at 1000 + 4 + 2 * 20 = 1044.
void readEmiMap(const PrjBytes& f, int32_t off) {
  const int32_t n = f.counted(off, kEmiRecord);
  if (n <= 0) return;
  emiMapStore.reset(new VEmiMapExd[static_cast<size_t>(n)]);
  // counted() kept the whole table inside the file, so the entries' offsets fit.
  for (int32_t i = 0; i < n; ++i)
    emiMapStore[static_cast<size_t>(i)].init(static_cast<int>(int64_t{off} + 4 + int64_t{i} * kEmiRecord));
  pEmiMap = emiMapStore.get();
  EmiMapLen = n;
}

void readAudioMap(const PrjBytes& f, int32_t off) {
  int32_t n = 0;
  const std::vector<uint8_t> b = f.countedBytes(off, AudioMapEntry::kSize, &n);
  if (n == 0) return;
  audioMapStore.reset(new AudioMapEntry[static_cast<size_t>(n)]);
  for (int32_t i = 0; i < n; ++i)
    audioMapStore[static_cast<size_t>(i)] = AudioMapEntry::decode(b.data() + AudioMapEntry::kSize * i);
  pAudioMap = audioMapStore.get();
  AudioMapLen = n;
}

void readMaps(const PrjBytes& f, int32_t mapDir, int32_t format) {
  uint8_t b[VMapDir::kSize];
  VMapDir d;
  if (f.record(mapDir, b, VMapDir::kSize)) d.decode(b);
  int32_t n = 0;
  const std::vector<uint8_t> rows = f.countedBytes(d.ipMap(), IpMapFileRow::kSize, &n);
  // Puts the count back in front of the rows, as loadTable takes both in one buffer. Without rows
  // it still gets four bytes holding 0.
  std::vector<uint8_t> segment(4 + rows.size());
  byteio::put_i32le(segment.data(), n);
  std::copy(rows.begin(), rows.end(), segment.begin() + 4);
  VIpMapTable::loadTable(segment);
  // The comparisons are strict: format 15 has no first code map, format 16 has one.
  if (format > kFormatCodeMap1Above) readCodeMap(f, 0, d.codeMap1());
  if (format > kFormatEmiMapAbove) readEmiMap(f, d.emiMap());
  if (format > kFormatAudioMapAbove) readAudioMap(f, d.audioMap());
  if (format > kFormatCodeMap2Above) readCodeMap(f, 1, d.codeMap2());
}

// The tables of an earlier load go; every global starts empty.
void clearTables() {
  glob_com_info.clear();
  PORT_MAX = 0;
  local_ip_info = VLocalIPInfo{};
  taskbar_info = VTaskbarInfo{};
  bkgrd_directory = VBkGrdDirectory{};
  for (int m = 0; m < kCodeMaps; ++m) {
    // The raw pointer and length are reset before the store frees the array they describe.
    pCodeMap[m] = nullptr;
    CodeMapLen[m] = 0;
    codeMapStore[m].reset();
  }
  pEmiMap = nullptr;
  EmiMapLen = 0;
  emiMapStore.reset();
  pAudioMap = nullptr;
  AudioMapLen = 0;
  audioMapStore.reset();
  VIpMapTable::freeTable();
}

}  // namespace

int readGlobalData() {
  if (pfile == nullptr) return 0;
  const PrjBytes f;
  Chain c;
  if (!readChain(f, &c)) return 0;
  // Must stay after readChain, so that a file that is no project leaves the tables of the earlier
  // load intact.
  clearTables();

  if (prjLoadHooks.clrLogInit) prjLoadHooks.clrLogInit();

  glob_start_area = c.start;
  glob_seg_tab = c.seg;
  const int32_t format = static_cast<int32_t>(glob_start_area.formatVersion());
  // One buffer serves three records in turn, so neither the network block nor the background
  // directory may be larger than the task-bar block. A record that fails to read leaves its global
  // at the default set by clearTables.
  uint8_t b[VTaskbarInfo::kSize];
  if (f.record(c.dir.network, b, VLocalIPInfo::kSize)) local_ip_info.decode(b);
  readPorts(f, c.dir.ports);

  if (f.record(c.dir.background, b, VBkGrdDirectory::kSize)) bkgrd_directory.decode(b);
  if (f.record(c.dir.taskbar, b, VTaskbarInfo::kSize)) taskbar_info.decode(b);
  glob_append_info.load(c.settings);
  // Copied before init() runs further down, so this keeps the settings as load() left them.
  glob_append_info_init = glob_append_info;

  // A non-zero value swaps the two sizes, for example 800 by 480 to 480 by 800.
  if (glob_append_info.u32At(kSetVertical) != 0) std::swap(system_info.lcdWidth, system_info.lcdHeight);

  // Without a font library the offsets are zeroed, or those of an earlier project would remain.
  if (glob_seg_tab.fontLib > 0)
    readStrLibOffset(static_cast<uint32_t>(glob_seg_tab.fontLib));
  else
    std::fill(std::begin(str_lib_offset), std::end(str_lib_offset), 0u);
  VFont::initFontTab();

  readBackgroundLists(glob_append_info);
  readMacroTable(f, glob_seg_tab.macroDir);
  readMaps(f, glob_seg_tab.mapDir, format);

  if (bkGrdLoadHooks.bkCmpBlockEnrol) bkGrdLoadHooks.bkCmpBlockEnrol();
  glob_append_info.init();
  VIpMapTable::updateLocalIpAddr();
  if (prjLoadHooks.initOperLog)
    prjLoadHooks.initOperLog(glob_append_info.i32At(kSetOperLogRecord),
                             glob_append_info.i32At(kSetOperLogMedium));
  VLwObj::Instance().init();

  // Comes after readMacroTable, because the macro table must be set up before a macro from it is
  // queued.
  if (prjLoadHooks.sendStartMacro) prjLoadHooks.sendStartMacro(glob_append_info.u16At(kSetStartMacro));
  if (bkGrdLoadHooks.readEventLogInfo) bkGrdLoadHooks.readEventLogInfo();
  // The same test guards initBkGraphList in readBackgroundLists, so the thread is only requested
  // once that hook has had its turn.
  if (bkgrd_directory.hasSamplers())
    createSlotThreadOnce(kSlotBackCmp, bkGrdLoadHooks.backcmpThreadFunc, nullptr, 0);

  // Closes what clrLogInit began; nothing between the two returns early, so they stay paired.
  if (prjLoadHooks.clrLogFinish) prjLoadHooks.clrLogFinish();
  return 1;
}
