#include "gui/services/VAppendGlobSettings.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VI2c.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/base/VMd5.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VAppendGlobInfoSRAM.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VHmiFileOpen.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

SettingsHooks settingsHooks;

namespace {

using namespace glob_field;

// Tick countdowns; reloaded by the input paths and the background objects, counted by the tick.
std::atomic<int32_t> cur_screen_save_time{0};
std::atomic<int32_t> cur_win_save_time{0};
std::atomic<int32_t> srcret_basewin_no{-1};
// The download port last written to the EEPROM; the main loop's thread alone.
uint16_t saveDownPort = 0;

// The loop beep: the alarms arm it, the main loop advances it.
VMutex loopBeepMutex;
int32_t delays = 0;  // in units of 10 ticks; 0 = off
uint32_t timeRec = 0;

constexpr int kStampBytes = 4;

VLwObj& lw() { return VLwObj::Instance(); }

int32_t ticksOf(uint32_t minutes) {
  const uint64_t t = uint64_t{minutes} * kTicksPerMinute;
  return t > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(t);
}

// Counts a countdown down by one; true when it reached 0 now. A countdown that has passed 0 stays
// there, so it never wraps round to 0 again.
bool countDown(std::atomic<int32_t>& c) {
  int32_t v = c.load(std::memory_order_acquire);
  while (v >= 0 && !c.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
  }
  return v == 1;
}

int currentBaseWin() { return settingsHooks.currentBaseWin ? settingsHooks.currentBaseWin() : -1; }

void switchBaseWin(int target) {
  if (settingsHooks.switchBaseWin) settingsHooks.switchBaseWin(currentBaseWin(), target);
}

// The project stamp LW 10007-10008; false when it cannot be read.
bool readStamp(uint32_t* stamp) {
  uint8_t b[kStampBytes];
  if (VInComObj::readingSRamData(b, SramMap::kProjectStamp, kStampBytes) != kStampBytes) return false;
  *stamp = byteio::get_u32le(b);
  return true;
}

// Whether LW 10009 holds the check word of the guarded bytes. Unlike checkSram it repairs nothing:
// a damaged form must still read as damaged at the next start.
bool formIsSound() {
  constexpr int n = SramMap::kCheckedEnd - SramMap::kCheckWord;
  uint8_t b[n];
  if (VInComObj::readingSRamData(b, SramMap::kCheckWord, n) != n) return false;
  return byteio::get_u16le(b) ==
         VInComObj::settingsCheckWord(b + (SramMap::kCheckedFirst - SramMap::kCheckWord));
}

uint32_t beWord(const uint8_t* b) { return byteio::get_u32be(b); }

// One network word of the form (address, gateway or mask) onto the EEPROM, most significant byte
// first, and on into local_ip_info and the record copy. The EEPROM's read-back decides; a read-back
// that fails leaves everything for the next turn.
void takeNetWord(const std::array<int16_t, 4>& words, uint32_t* local, uint32_t recordOffset,
                 uint32_t formOffset) {
  const uint32_t want = Cvt4Words2Int(words.data());
  if (want == *local) return;
  const int ee = static_cast<int>(SramMap::kNetBlock + recordOffset);
  uint8_t out[4];
  byteio::put_u32be(out, want);
  // The write's own answer is not trusted: the read-back tells what the EEPROM holds.
  VI2cWrite(out, ee, 4);
  uint8_t back[4];
  if (VI2cRead(back, ee, 4) != 1) return;
  const uint32_t got = beWord(back);
  if (got != want) {
    int16_t w[4];
    CvtInt2Words4(got, w);
    uint8_t wb[8];
    for (int i = 0; i < 4; ++i) byteio::put_i16le(wb + 2 * i, w[i]);
    VInComObj::writeSRAM(wb, static_cast<int>(formOffset), sizeof wb);
  }
  *local = got;
  uint8_t rec[VInComObj::kEeComInfSize];
  if (VInComObj::getEeComInf(rec) == 1) {
    std::memcpy(rec + recordOffset, back, 4);
    VInComObj::setEeComInf(rec);
  }
}

void takeDownloadPort(uint16_t port) {
  if (port == saveDownPort) return;
  const int ee = static_cast<int>(SramMap::kNetBlock + SramMap::kNetPcLinkPort);
  uint8_t out[2];
  byteio::put_u16le(out, port);
  VI2cWrite(out, ee, 2);
  uint8_t back[2];
  if (VI2cRead(back, ee, 2) != 1) return;
  const uint16_t got = byteio::get_u16le(back);
  if (got != port) VInComObj::writeSRAM(back, SramMap::kPcLinkPortWord, 2);
  saveDownPort = got;
  uint8_t rec[VInComObj::kEeComInfSize];
  if (VInComObj::getEeComInf(rec) == 1) {
    std::memcpy(rec + SramMap::kNetPcLinkPort, back, 2);
    VInComObj::setEeComInf(rec);
  }
}

// Reads n bytes at offset of f; false for a range outside the file or a short read.
bool readAt(std::FILE* f, long fileSize, uint32_t offset, void* buf, size_t n) {
  if (static_cast<uint64_t>(offset) + n > static_cast<uint64_t>(fileSize)) return false;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(buf, 1, n, f) == n;
}

// The main loop's per-tick gate counts the screen saver and the window return down.
const bool countedOnTheTick = [] {
  tickSteps.screenSaver = [] { glob_append_info.saveScreen(); };
  tickSteps.winReturn = [] { glob_append_info.saveWin(); };
  return true;
}();

}  // namespace

// ---- the beeper ----

namespace {
struct BeepRange {
  uint8_t first, last, row;
};
constexpr BeepRange kBeepRanges[] = {{0, 6, 1}, {90, 109, 2}, {110, 111, 3}, {112, 129, 4}, {233, 234, 5}};
constexpr std::array<uint8_t, 256> beepRows() {
  std::array<uint8_t, 256> t{};
  for (const BeepRange& r : kBeepRanges)
    for (int m = r.first; m <= r.last; ++m) t[size_t(m)] = r.row;
  return t;
}
}  // namespace

const uint8_t beepGpioLines[kBeepRows][kBeepKinds] = {
    {0, 9, 4}, {0, 9, 17}, {0, 95, 101}, {0, 77, 78}, {0, 34, 35}, {0, 100, 101},
};
const std::array<uint8_t, 256> BeepGpio = beepRows();

int beepLine(int model, int kind) {
  if (model < 0 || model > 255 || kind < 0 || kind >= kBeepKinds) return 0;
  return beepGpioLines[BeepGpio[size_t(model)]][kind];
}

void AppendGlobInfo::gpio_beep(int kind, int enabled) {
  if (enabled == 0) return;
  const int line = beepLine(panelModel(), kind);
  if (line == 0) return;
  set_gpio(line);
  usleep(1000);
  clr_gpio(line);
}

void AppendGlobInfo::gpio_loopbeep(int n) {
  {
    VMutexLock lock(loopBeepMutex);
    if (n >= 1) {
      delays = n;
      timeRec = timer_info.load(std::memory_order_acquire);
    } else if (n == -1) {
      delays = 0;
    }
    if ((lw().readLBDat(sysreg::kLbStopBeep, 1) & 1) != 0) {
      lw().clrLBDat(sysreg::kLbStopBeep, 1);
      delays = 0;
    }
    if (delays == 0) return;
    if (timer_info.load(std::memory_order_acquire) - timeRec >= uint32_t(delays) * 10u) delays = 0;
  }
  gpio_beep(1, 1);
}

// ---- countdowns ----

void AppendGlobInfo::initCurScrSaveTime() const {
  cur_screen_save_time.store(ticksOf(u32At(kSaverMinutes)), std::memory_order_release);
}

void AppendGlobInfo::saveScreen() const {
  if (countDown(cur_screen_save_time)) backLight(0);
}

void AppendGlobInfo::initCurWinSaveTime() const {
  cur_win_save_time.store(ticksOf(u32At(kReturnMinutes)), std::memory_order_release);
  const int back = srcret_basewin_no.exchange(-1, std::memory_order_acq_rel);
  if (back != -1) switchBaseWin(back);
}

void AppendGlobInfo::saveWin() const {
  if (!countDown(cur_win_save_time)) return;
  if (static_cast<int32_t>(glob_start_area.formatVersion()) < kWinReturnFormatVersion) return;
  if (u32At(kRememberWin) != 0) srcret_basewin_no.store(currentBaseWin(), std::memory_order_release);
  switchBaseWin(i32At(kReturnWin));
}

int curScreenSaveTime() { return cur_screen_save_time.load(); }
int curWinSaveTime() { return cur_win_save_time.load(); }
int srcretBaseWinNo() { return srcret_basewin_no.load(); }
int savedDownPort() { return saveDownPort; }

void resetSettingsState() {
  cur_screen_save_time = 0;
  cur_win_save_time = 0;
  srcret_basewin_no = -1;
  saveDownPort = 0;
  VMutexLock lock(loopBeepMutex);
  delays = 0;
  timeRec = 0;
}

// ---- small settings ----

int AppendGlobInfo::loadSysScrBarWd() const {
  if (!hasTag(kSwdTag, "swd")) return kMinScrollBarWidth;
  const int w = byteAt(kScrollBarWidth);
  return w < kMinScrollBarWidth ? kMinScrollBarWidth : w;
}

static_assert(glob_field::kUploadBlock == ::kUploadBlockOffset &&
              glob_field::kUploadBlockSize == ::kUploadBlockSize);

int AppendGlobInfo::isUpLdPasWdEmpty() const {
  return upload_block_is_default(data() + glob_field::kUploadBlock) ? 1 : 0;
}

int AppendGlobInfo::isExRtc() const {
  return static_cast<int32_t>(glob_start_area.formatVersion()) > kExtRtcFormatVersion &&
                 i32At(kClockSource) == 1
             ? 1
             : 0;
}

std::vector<FtpCommandLine> ftpCommandLines(const AppendGlobInfo& s) {
  if (!s.hasTag(kFtpTag, "ftp1")) return {FtpCommandLine{{"/etc/ftp/ftpd", "off"}}};
  // Up to 8 characters in 8 bytes: a full-length password carries no NUL.
  char password[kFtpPasswordSize + 1] = {};
  std::memcpy(password, s.data() + kFtpPassword, kFtpPasswordSize);
  // The script takes the password as its one argument; no shell sees it.
  return {FtpCommandLine{{"/etc/ftp/ftpd", "on"}},
          FtpCommandLine{{"/etc/ftp/chgftppwd", std::string(password)}, 1u << 1}};
}

int AppendGlobInfo::exeFtpCmd() const {
  for (const FtpCommandLine& c : ftpCommandLines(*this)) board::run(c.argv, c.secretArgs);
  return 1;
}

// ---- the stored form ----

int AppendGlobInfo::loadFromSRam() {
  AppendGlobInfoSRAM form;
  if (form.read() != 1) return 0;
  if (VLwObj::mode.load() != 1) setU32(kBaseWinNo, form.startBaseWin);
  setU32(kSaverMinutes, form.saverMinutes);
  setU16(kLanguage, form.language < u16At(kLanguageCount) ? form.language : 0);
  setU32(kBeepOption, static_cast<uint32_t>(int32_t{form.beepOption}));
  setByte(kPopupWinFlag, static_cast<uint8_t>(form.popupWinFlag));
  setByte(kCommonWinFlag, static_cast<uint8_t>(form.commonWinFlag));
  setU32(kClockSource, form.clockSource);
  for (size_t i = 0; i < form.gradePasswords.size(); ++i)
    setU32(kGradePasswords + 4 * i, form.gradePasswords[i]);
  std::memcpy(data() + kExtraFirst, form.extra.data(), kExtraSize);
  local_ip_info.ipAddr = Cvt4Words2Int(form.ipWords.data());
  local_ip_info.gateway = Cvt4Words2Int(form.gatewayWords.data());
  local_ip_info.netMask = Cvt4Words2Int(form.maskWords.data());
  VExComObj::PlcMask.load();
  return 1;
}

int AppendGlobInfo::storeToSRam() const {
  AppendGlobInfoSRAM form;
  form.save(*this);
  VExComObj::PlcMask.init();
  uint8_t stamp[kStampBytes];
  byteio::put_u32le(stamp, glob_start_area.projectStamp());
  const bool stamped = VInComObj::writeSRAM(stamp, SramMap::kProjectStamp, kStampBytes) == kStampBytes;
  const bool written = form.write() == 1;
  // The whole form is no guarded single write: the check word is made now.
  VInComObj::checkSram();
  return stamped && written ? 1 : 0;
}

void AppendGlobInfo::init() {
  uint32_t stamp = 0;
  const bool ours = readStamp(&stamp) && stamp == glob_start_area.projectStamp() && formIsSound();
  if (ours || VLwObj::mode.load() == 1) {
    loadFromSRam();
  } else {
    storeToSRam();
    exeFtpCmd();
    if (settingsHooks.clearRunTimeUsers) settingsHooks.clearRunTimeUsers();
  }
  local_ip_info.setNet();
  initCurScrSaveTime();
  initCurWinSaveTime();
  if (hasTag(kAlphTag, "alph") && settingsHooks.textAlphaOn) settingsHooks.textAlphaOn();
  if (settingsHooks.initUsers) {
    unsigned offsets[kMaxUsers];
    // More than the 64 account slots is no account table at all; the block has room for 32.
    unsigned count = u32At(kUserCount);
    if (count > kMaxUserSlots) count = 0;
    if (count > kMaxUsers) count = kMaxUsers;
    for (unsigned i = 0; i < count; ++i) offsets[i] = u32At(kUserOffsets + 4 * i);
    settingsHooks.initUsers(offsets, count);
  }
  if (VLwObj::mode.load() == 1) {
    // The setup project checks the normal project's upload password.
    AppendGlobInfo normal;
    if (LoadHmiGlibInf(&normal) == 1)
      std::memcpy(data() + kUploadBlock, normal.data() + kUploadBlock, glob_field::kUploadBlockSize);
  }
}

int AppendGlobInfo::update() {
  AppendGlobInfoSRAM form;
  if (form.read() != 1) return 0;
  if (form.saverMinutes != u32At(kSaverMinutes)) {
    setU32(kSaverMinutes, form.saverMinutes);
    initCurScrSaveTime();
  }
  setU32(kBeepOption, static_cast<uint32_t>(int32_t{form.beepOption}));
  for (size_t i = 0; i < form.gradePasswords.size(); ++i)
    setU32(kGradePasswords + 4 * i, form.gradePasswords[i]);
  std::memcpy(data() + kExtraFirst, form.extra.data(), kExtraSize);
  const uint32_t base = SramMap::kAppendInfo;
  takeNetWord(form.ipWords, &local_ip_info.ipAddr, SramMap::kNetIp, base + AppendGlobInfoSRAM::kIpWords);
  takeNetWord(form.gatewayWords, &local_ip_info.gateway, SramMap::kNetGateway,
              base + AppendGlobInfoSRAM::kGatewayWords);
  takeNetWord(form.maskWords, &local_ip_info.netMask, SramMap::kNetMask,
              base + AppendGlobInfoSRAM::kMaskWords);
  takeDownloadPort(form.downloadPort);
  return 1;
}

// ---- the project file's own block ----

int LoadHmiGlibInf(AppendGlobInfo* out) {
  if (out == nullptr) return 0;
  std::FILE* f = OpenHmiFile();
  if (f == nullptr) return 0;
  int ok = 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  uint8_t start[VStartArea::kSize], segs[20], glob[20];
  uint8_t block[AppendGlobInfo::kSize];
  if (size > 0 && readAt(f, size, 0, start, sizeof start) &&
      readAt(f, size, byteio::get_u32le(start + 20), segs, sizeof segs) &&
      readAt(f, size, byteio::get_u32le(segs), glob, sizeof glob) &&
      readAt(f, size, byteio::get_u32le(glob + 16), block, sizeof block)) {
    out->load(block);
    ok = 1;
  }
  std::fclose(f);
  return ok;
}

int CanPrjUpload() {
  AppendGlobInfo b;
  return LoadHmiGlibInf(&b) == 1 ? b.i32At(kUploadAllowed) : 0;
}
