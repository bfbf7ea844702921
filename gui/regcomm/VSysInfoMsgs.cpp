// The built-in system messages, their display times and the display list that shows the newest
// raised message in the information window (main thread only, except the bits themselves), and the
// crash screen.
#include <stdio.h>

#include <cstdio>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/regcomm/VExceptHand.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

namespace {

constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kRed = 0xF800;
constexpr auto kError = VErrorInfoItem::kError;
constexpr auto kWarning = VErrorInfoItem::kWarning;
constexpr auto kPrompt = VErrorInfoItem::kPrompt;

template <size_t N>
constexpr VErrorInfoItem item(const char (&s)[N], uint16_t ticks, uint16_t colour, uint8_t background) {
  static_assert(N - 1 <= VErrorInfoItem::kMaxText, "message text too long");
  VErrorInfoItem r{};
  for (size_t i = 0; i + 1 < N; ++i) r.text[i] = static_cast<uint8_t>(s[i]);
  r.length = static_cast<uint16_t>(N - 1);
  r.ticks = ticks;
  r.colour = colour;
  r.background = background;
  return r;
}

// Rebuilds of the label are at least this many ticks apart, so that a list of non-answering PLCs
// is shown one after another rather than flickering.
constexpr uint32_t kRebuildTicks = 9;
constexpr int kMaxLabel = 256;

VInfoMWinIf* g_win = nullptr;

// What the label shows now.
int g_shownIndex = -1;
int64_t g_shownVar = 0;
bool g_rebuilt = false;
uint32_t g_lastRebuild = 0;

// Display-time counters: tick values seen while raised.
uint32_t g_dispCount[VPLCErrInfo::kInfoCount] = {};
bool g_seenTick = false;
uint32_t g_lastTick = 0;

uint16_t g_label[kMaxLabel];
bool g_listReady = false;

int appendAscii(uint16_t* out, int at, const char* s) {
  for (; *s != '\0' && at < kMaxLabel; ++s) out[at++] = static_cast<uint8_t>(*s);
  return at;
}

}  // namespace

const VErrorInfoItem VPLCErrInfo::errorInfoArr[kInfoCount] = {
    item("System Error", 200, kBlue, kError),
    item("PLC Response Error", 0, kBlue, kError),
    item("PLC No Response:", 0, kBlue, kError),
    item("Buffer Full", 0, kBlue, kError),
    item("Socket Connect Error", 0, kBlue, kError),
    item("Socket COMM Error", 0, kBlue, kError),
    item("MacroCode Error:", 50, kBlue, kError),
    item("Print Error", 50, kBlue, kError),
    item("Send Package Error", 0, kBlue, kError),
    item("Memory Shortage", 0, kBlue, kError),
    item("BCD Transform Overflow", 20, kBlue, kError),
    item("MacroCode Timeout:", 50, kBlue, kError),
    item("Switch Window Failed", 20, kBlue, kError),
    item("System Crash:INT", 0, kBlue, kError),
    item("SRAM Access Overflow", 50, kBlue, kError),
    item("Waiting to Print", 20, kGreen, kPrompt),
    item("Server Not Ready", 0, kBlue, kError),
    item("Battery Low", 600, kBlue, kError),
    item("Transmit Data Failed", 10, kBlue, kError),
    item("Data Input Failed", 20, kRed, kWarning),
    item("Device Error", 100, kBlue, kError),
    item("Copying File ...", 0, kGreen, kPrompt),
    item("Copy File Failed", 20, kBlue, kError),
    item("Invalid File", 20, kRed, kWarning),
    item("Password Error", 20, kBlue, kWarning),
    item("SD Card Full", 20, kBlue, kError),
    item("USB Disk1 Full", 20, kBlue, kError),
    item("USB Disk2 Full", 20, kBlue, kError),
    item("Profibus Error", 0, kBlue, kError),
    item("Pixrelay Error:0x", 0, kBlue, kError),
    item("", 0, kBlue, kError),  // 30 keeps its slot without a text
    item("System Crash:FPE", 0, kBlue, kError),
    item("PLC No Response:", 600, kBlue, kError),
    item("RTC Device Error", 0, kBlue, kError),
    item("Invalid UserName", 20, kBlue, kError),
    item("Operation Complete", 20, kBlue, kError),
};

const VInfoBrush VPLCErrInfo::infoBrushes[3] = {
    {2, 0xFFFF, 1},       // error
    {1, 0xFFFF, 0xFFFF},  // warning
    {1, 0xFFFF, 0xFFFF},  // prompt
};

VLabeltext* VPLCErrInfo::pLabTextErrorInfo = nullptr;
// The nodes are made to point to themselves on the first turn: GCC 12 constant-initialises arrays of
// self-pointing links to null.
VSysInfoNode VPLCErrInfo::sysInfoList[kInfoCount];
constinit VListHead VPLCErrInfo::sysInfoHead;

uint32_t VPLCErrInfo::infoColour(uint16_t c, int depthBits) {
  if (depthBits < 1 || depthBits > 15) return c;
  const uint32_t r = (c >> 11) & 0x1F;
  const uint32_t g = (c >> 5) & 0x3F;
  const uint32_t b = c & 0x1F;
  return (r * 8 + g * 4 + b * 8) / 3;
}

void VPLCErrInfo::bindInfoWin(VInfoMWinIf* win) {
  g_win = win;
  g_shownIndex = -1;  // a new window gets the text at the next turn
  g_rebuilt = false;
}

VInfoMWinIf* VPLCErrInfo::infoWin() { return g_win; }

int VPLCErrInfo::frontInfo() {
  if (sysInfoHead.empty()) return -1;
  return static_cast<VSysInfoNode*>(sysInfoHead.next)->index;
}

void VPLCErrInfo::setErrorInfoText(int index) {
  if (index < 0 || index >= kInfoCount || g_win == nullptr) return;

  // The variable part of the message: a change rebuilds the text as a change of index does.
  int64_t var = 0;
  VPLCInfo plc{};
  bool havePlc = false;
  switch (index) {
    case kMsgMacroError:
    case kMsgMacroTimeout:
      var = VMacroCodeNum::execptMacroCode.load(std::memory_order_acquire);
      break;
    case kMsgPlcNoResponse: {
      VMutexLock hold(mutex_plcinfo);
      havePlc = !execptPlcInfo.empty();
      if (havePlc) plc = execptPlcInfo.curItem();
      var = havePlc ? static_cast<int64_t>(plc.getPLCKeyVal() & 0x00FFFFFFu) : -1;
      break;
    }
    case kMsgCrashFpe:
      var = VLwObj::Instance().readLwDat(sysreg::kLwRaiseMsg31);
      break;
    case kMsgRtcDeviceError:
      var = VLwObj::Instance().readLwDat(sysreg::kLwPixrelayStatus) & 0xFFFF;
      break;
    default:
      break;
  }
  if (index == g_shownIndex && var == g_shownVar) return;
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  if (g_rebuilt && now - g_lastRebuild <= kRebuildTicks) return;  // left for a later turn

  char num[32];
  std::snprintf(num, sizeof num, "[%d]", index);
  int n = appendAscii(g_label, 0, num);

  const VErrorInfoItem& e = errorInfoArr[index];
  uint32_t colour;
  VInfoText own;
  if (g_win->getInfTxt(index, &own)) {
    const int count = own.chars != nullptr && own.count > 0 ? own.count : 0;
    for (int i = 0; i < count && n < kMaxLabel; ++i) g_label[n++] = own.chars[i];
    colour = own.colour;
  } else {
    for (int i = 0; i < e.length && n < kMaxLabel; ++i) g_label[n++] = e.text[i];
    colour = infoColour(e.colour, system_info.colorBits);
  }

  num[0] = '\0';
  switch (index) {
    case kMsgMacroError:
    case kMsgMacroTimeout:
    case kMsgCrashFpe:
      std::snprintf(num, sizeof num, "%04d", static_cast<int>(var));
      break;
    case kMsgRtcDeviceError:
      std::snprintf(num, sizeof num, "%04x", static_cast<unsigned>(var));
      break;
    case kMsgPlcNoResponse:
      if (havePlc) {
        std::snprintf(num, sizeof num, "%02X-%02X-%01X", plc.serverId, plc.station, plc.devicePort);
        VMutexLock hold(mutex_plcinfo);
        execptPlcInfo.go2Next();
      }
      break;
    default:
      break;
  }
  n = appendAscii(g_label, n, num);

  g_win->setInfoLabel(g_label, n, colour, infoBrushes[e.background]);
  g_shownIndex = index;
  g_shownVar = var;
  g_rebuilt = true;
  g_lastRebuild = now;
}

void VPLCErrInfo::examSystemInfo() {
  // Messages 4 and 5: failed connects and communication errors of the IP-map rows.
  VIpMapTable::examSocketInfo();

  // Communication messages: raised again each turn while their cause holds.
  if (!checkPlcComOvertime()) clearErrorInfo(kMsgPlcNoResponse);
  if (!checkPlcComError()) {
    clearErrorInfo(kMsgPlcResponseError);
    clearErrorInfo(kMsgPixrelayError);  // the same cause, shown so on some boards
  }
  if (!checkServerNotReady()) clearErrorInfo(kMsgServerNotReady);

  if (VLwObj::Instance().readLwDat(sysreg::kLwRaiseMsg31) != 0)
    trigErrorInfo(kMsgCrashFpe);
  else
    clearErrorInfo(kMsgCrashFpe);

  // Display times count the tick values seen while raised.
  const uint32_t now = timer_info.load(std::memory_order_acquire);
  const bool newTick = !g_seenTick || now != g_lastTick;
  g_seenTick = true;
  g_lastTick = now;
  for (int i = 0; i < kInfoCount; ++i) {
    const uint16_t ticks = errorInfoArr[i].ticks;
    if (ticks == 0) continue;
    if (!isErrorInfo(i)) {
      g_dispCount[i] = 0;
      continue;
    }
    if (newTick && ++g_dispCount[i] >= ticks) {
      clearErrorInfo(i);
      g_dispCount[i] = 0;
    }
  }

  // Display list: newly raised messages to the front, withdrawn ones out.
  if (!g_listReady) {
    for (int i = 0; i < kInfoCount; ++i) {
      sysInfoList[i].init();
      sysInfoList[i].index = i;
    }
    g_listReady = true;
  }
  const uint64_t raised = errorInfoCode[0].load(std::memory_order_acquire) |
                          static_cast<uint64_t>(errorInfoCode[1].load(std::memory_order_acquire)) << 32;
  for (int i = 0; i < kInfoCount; ++i) {
    VSysInfoNode& node = sysInfoList[i];
    const bool on = (raised >> i) & 1u;
    if (on && node.isSelf()) {
      sysInfoHead.addFront(&node);
    } else if (!on && !node.isSelf()) {
      node.unlink();
    }
  }

  if (g_win == nullptr) return;
  const int front = frontInfo();
  if (front >= 0) {
    setErrorInfoText(front);
    g_win->maximize();
  } else {
    g_win->minimize();
  }
}

// Runs on a thread whose code was cut off anywhere: it allocates nothing and waits for no lock.
// The text goes through the single-line drawing rather than a label object, which would take the
// heap and read the shortening switch under ShareMemSem. The project file's stream is only tried:
// when another thread holds it the text is left out rather than waited for.
void VPLCErrInfo::dispCrashError(int sig) {
  VMemory* m = VExcpSigInf::screenMemory();
  if (m == nullptr || m->data == nullptr) return;
  drawObj.curMem = m;
  drawObj.pen = VPen();
  drawObj.brush = VBrush();
  drawObj.brush.style = 2;
  const VRect r = m->tranToRect(0);
  drawRect(drawObj, r.left, r.top, r.width(), r.height());

  uint16_t units[VExcpSigInf::kCrashTextUnits];
  VExcpSigInf::crashText(sig, units);
  uint8_t bytes[VExcpSigInf::kCrashTextUnits];
  for (int i = 0; i < VExcpSigInf::kCrashTextUnits; ++i) bytes[i] = static_cast<uint8_t>(units[i]);
  const VFont font(VExcpSigInf::kCrashTextColour, 0, VExcpSigInf::kCrashTextHeight);
  const FontInfo& west = VFont::fontPair(font.height)[0];
  drawObj.brush = VBrush(1, VExcpSigInf::kCrashTextBack, VExcpSigInf::kCrashTextBack);
  fillRect(drawObj, r.left, r.top, west.width * VExcpSigInf::kCrashTextUnits, font.height, VRect::Zero());
  std::FILE* f = pfile;
  if (f == nullptr || ::ftrylockfile(f) == 0) {
    dispOneLineString(drawObj, bytes, font, r, VExcpSigInf::kCrashTextUnits, kTxtWesternOnly);
    if (f != nullptr) ::funlockfile(f);
  }
  VExcpSigInf::syncScreen();
}
