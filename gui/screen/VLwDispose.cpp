// The system-register poll of the main loop.
#include <algorithm>
#include <cstdint>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/media/VAudio.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VPollTargets.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "gui/services/VFileDat.h"
#include "platform/board.h"
#include "shared/sram_map.h"

namespace {

// The network record's words that the board EEPROM keeps: bytes 20-23 at 164, bytes 34-35 at 178.
constexpr int kNetEeFirst = 20, kNetEeFirstAt = 164, kNetEeFirstCount = 4;
// In both runs the EEPROM address is the record offset plus 144 (20 goes to 164, 34 to 178), so
// bytes 24-33 of the record are left out of the store.
constexpr int kNetEeSecond = 34, kNetEeSecondAt = 178, kNetEeSecondCount = 2;
// Handed to wait_i2c_free between the two EEPROM writes: 20 polls of 10000 us come to 200 ms.
constexpr int kI2cFreePolls = 20, kI2cFreePollUs = 10000;

// Several LBs read at once come packed with the first one in bit 0; the mask keeps just the LB
// asked for.
bool bit(const VLwObj& lw, int lb) { return (lw.readLBDat(lb, 1) & 1) != 0; }

}  // namespace

// One poll turn: the steps run one after another on the caller's thread, so a step that blocks
// holds up the ones behind it. Two kinds of step recur. A request bit is acted on and then cleared
// as the acknowledgement; a level is compared with its copy in pollState and acted on only when it
// differs. The ReadTurn object lives until the function returns and so spans the whole list.
void VLwObj::disposeLocalData() {
  const ReadTurn turn(*this);
  disposeReboot();
  disposeTaskHide();
  disposeContrastLight();
  disposeRecipeMarks();
  disposeNetStore();
  disposeSettingsStore();
  disposeLanguage();
  disposeSpellPage();
  disposeSpellSw();
  disposePlcAddrOffset();
  disposeCaretPage();
  disposeBeep();
  disposeClrRecipe();
  disposeSettingsUpdate();
  disposeBaseEntryOrder();
  disposeScrEntryOrder();
  disposePlcMask();
  disposeDrawPad();
  disposePassword();
  disposeGradeCeiling();
  disposeGrade();
  disposeBkLight();
  disposeContrast();
  disposeVolume();
  // ---- steps 25-36: begin ----
  disposeCopyJob();
  disposeFileBrws();
  CpMvFiles();
  disposeStatusMsgs();
  disposeMemWdInf();
  disposeMsg32();
  disposeTxtAlpha();
  disposeScrFlip();
  disposeVideoMode();
  disposeBoardIo();
  disposeAccounts();
  // ---- steps 25-36: end ----
  disposeWebSw();
  disposeBrwGray();
  // ---- steps 39-40: begin ----
  disposeClrDisk();
  disposeMsgMask();
  // ---- steps 39-40: end ----
}

void VLwObj::disposeReboot() {
  // Not cleared: the start values clear it, so each turn asks init again until the system stops.
  if (bit(*this, sysreg::kLbReboot)) board::run({"reboot"});
}

void VLwObj::disposeTaskHide() {
  const int v = readLBDat(sysreg::kLbHideFastWin, 4) & 0xF;
  // The XOR leaves the switches that moved since the last turn. With 0001 remembered and 0011
  // read, changed is 0010: only the task client and its LED are told, with on = 1.
  const int changed = v ^ pollState.taskHideStatus;
  if (changed == 0) return;
  // Remembered before the calls, so a change counts as handled even while no hideWindow is
  // installed.
  pollState.taskHideStatus = v;
  static constexpr PollWindow kAll[] = {PollWindow::kFastSelect, PollWindow::kTaskClient,
                                        PollWindow::kTaskLed, PollWindow::kWork};
  auto hide = [](PollWindow w, int on) {
    if (pollTargets.hideWindow != nullptr) pollTargets.hideWindow(w, on);
  };
  for (int b = 0; b < 4; ++b) {
    if ((changed & (1 << b)) == 0) continue;
    const int on = (v >> b) & 1;
    switch (b) {
      case 0:
        hide(PollWindow::kFastSelect, on);
        break;
      case 1:
        hide(PollWindow::kTaskClient, on);
        hide(PollWindow::kTaskLed, on);
        break;
      case 2:
        hide(PollWindow::kWork, on);
        break;
      default:
        // Bit 3 speaks for all four windows and comes last in the loop, so its level replaces what
        // bits 0-2 passed on in the same turn.
        for (PollWindow w : kAll) hide(w, on);
        break;
    }
  }
}

// The four step bits go to the worker as one mask and are not cleared here.
void VLwObj::disposeContrastLight() {
  const unsigned bits = static_cast<unsigned>(readLBDat(sysreg::kLbLightStepFirst, 4)) & 0xFu;
  // A worker that runs already or cannot start leaves the bits for a later turn.
  if (bits != 0) startContrastLightThread(bits);
}

void VLwObj::disposeRecipeMarks() {
  RecipeCopies running;
  if (pollTargets.takeRecipeMarks == nullptr || !pollTargets.takeRecipeMarks(&running)) return;
  // From the copies still running, not from the last signal alone: two copies ending in one turn,
  // or one ending while another runs, leave every mark as the running copies have them.
  constexpr unsigned kDown = 1, kUp = 2, kBusy = 4, kKept = 8;  // LB 9010, 9011, 9012, 9013
  unsigned marks = static_cast<unsigned>(readLBDat(sysreg::kLbRecipeDownload, 4)) & kKept;
  if (running.intoPlc > 0) marks |= kDown | kBusy;
  if (running.fromPlc > 0) marks |= kUp | kBusy;
  const uint8_t b = static_cast<uint8_t>(marks);
  setRpOperMarks(&b);
}

void VLwObj::disposeNetStore() {
  if (!bit(*this, sysreg::kLbStoreNetSettings)) return;
  uint8_t rec[kEeComInfSize];
  if (getEeComInf(rec) == 1) {
    VI2cWrite(rec + kNetEeFirst, kNetEeFirstAt, kNetEeFirstCount);
    wait_i2c_free(kI2cFreePolls, kI2cFreePollUs);
    VI2cWrite(rec + kNetEeSecond, kNetEeSecondAt, kNetEeSecondCount);
  }
  // Cleared also when the record could not be read, so one request makes one attempt.
  clrLBDat(sysreg::kLbStoreNetSettings, 1);
}

void VLwObj::disposeSettingsStore() {
  if (!bit(*this, sysreg::kLbStoreSettings)) return;
  glob_append_info_init.storeToSRam();
  clrLBDat(sysreg::kLbStoreSettings, 1);
}

// The language is compared with the stored setting and not with a poll copy. The font-ready bit
// forces a pass even for an unchanged language, so that the texts are switched again once the
// fonts can be used.
void VLwObj::disposeLanguage() {
  const int lang = getLibTxtLang();  // out of range counts as 0
  const bool fontsReady = bit(*this, sysreg::kLbTtfReady);
  if (lang == glob_append_info.u16At(glob_field::kLanguage) && !fontsReady) return;
  glob_append_info.setU16(glob_field::kLanguage, static_cast<uint16_t>(lang));
  // The checked language goes back into the register, so an out-of-range request reads as 0
  // afterwards.
  const int16_t v = static_cast<int16_t>(lang);
  writeLwDat(sysreg::kLwLibLanguage, &v);
  if (pollTargets.switchLibTexts != nullptr) pollTargets.switchLibTexts();
  if (pollTargets.updateTaskIcons != nullptr) pollTargets.updateTaskIcons();
  clrLBDat(sysreg::kLbTtfReady, 1);
}

// Passed on in every turn without a comparison, so the callback must cope with the same page again
// and again.
void VLwObj::disposeSpellPage() {
  const auto page = static_cast<int16_t>(readLwDat(sysreg::kLwPinyinPage));
  if (pollTargets.spellPage != nullptr) pollTargets.spellPage(page);
}

void VLwObj::disposeSpellSw() {
  const int v = readLBDat(sysreg::kLbPinyin, 1) & 1;
  if (v == pollState.spellSwSign) return;
  // The flag in hzkSpellInfo is changed before the callback runs, so spellMode already finds the
  // new state there.
  pollState.spellSwSign = v;
  if (v != 0)
    hzkSpellInfo.flags |= VSpellInfo::kSwitchOn;
  else
    hzkSpellInfo.flags &= ~VSpellInfo::kSwitchOn;
  if (pollTargets.spellMode != nullptr) pollTargets.spellMode(v);
}

void VLwObj::disposePlcAddrOffset() {
  const auto v = static_cast<uint32_t>(read2LwDat(sysreg::kLwOffsetWin));
  VManageWindow::PlcAddrOffsetInf& cur = VManageWindow::PlcAddrOffset;
  // Packs the current pair the way the register pair holds it, window in the low word and offset
  // in the high one. The casts through uint16_t stop a negative window number from filling the
  // high word with ones. A value of 0x00640005 means window 5 with offset 100.
  const uint32_t was =
      static_cast<uint16_t>(cur.winNo) | (static_cast<uint32_t>(static_cast<uint16_t>(cur.offset)) << 16);
  if (v == was) return;
  cur.winNo = static_cast<int16_t>(v & 0xFFFFu);
  cur.offset = static_cast<int16_t>(v >> 16);
  if (pollTargets.offsetWindow != nullptr) pollTargets.offsetWindow(cur.winNo, cur.offset);
}

void VLwObj::disposeCaretPage() {
  // Taken as unsigned, unlike the pinyin page: a word of 0xFFFF arrives as 65535 here and as -1
  // there.
  const auto page = static_cast<uint16_t>(readLwDat(sysreg::kLwCaretPage));
  if (pollTargets.caretPage != nullptr) pollTargets.caretPage(page);
}

void VLwObj::disposeBeep() {
  const int bits = readLBDat(sysreg::kLbBeep1, 2) & 3;
  if (bits == 0) return;
  // The bit's weight is the first argument, and 0 stands in for a clear bit: bits = 2 calls
  // gpio_beep with 0 and then with 2.
  AppendGlobInfo::gpio_beep(bits & 1, 1);
  AppendGlobInfo::gpio_beep(2 * ((bits >> 1) & 1), 1);
  clrLBDat(sysreg::kLbBeep1, 2);
}

void VLwObj::disposeClrRecipe() {
  if (!bit(*this, sysreg::kLbClearRecipe)) return;
  const int count = read2LwDat(sysreg::kLwClearRecipeCount);
  const int first = read2LwDat(sysreg::kLwClearRecipeFirst);
  // Ranges outside the recipe words are refused there.
  VRwObj::clrRw(first, count);
  // Dropped whether or not clrRw accepted the range, so a refused request is not repeated in the
  // next turn.
  clrLBDat(sysreg::kLbClearRecipe, 1);
}

void VLwObj::disposeSettingsUpdate() {
  // Runs in every turn; the bit below is a level mirrored into the error information, not a
  // request, and is therefore not cleared.
  glob_append_info.update();
  if (bit(*this, sysreg::kLbSkipDeadPlcs))
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kSkipDeadPlcsBit);
  else
    VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kSkipDeadPlcsBit);
}

void VLwObj::disposeBaseEntryOrder() {
  if (!bit(*this, sysreg::kLbRestartBaseOrder)) return;
  if (pollTargets.restartBaseEntryOrder != nullptr) pollTargets.restartBaseEntryOrder();
  clrLBDat(sysreg::kLbRestartBaseOrder, 1);
}

void VLwObj::disposeScrEntryOrder() {
  if (!bit(*this, sysreg::kLbRestartAllOrder)) return;
  if (pollTargets.restartScreenEntryOrder != nullptr) pollTargets.restartScreenEntryOrder();
  clrLBDat(sysreg::kLbRestartAllOrder, 1);
}

void VLwObj::disposePlcMask() { VExComObj::PlcMask.check(); }

void VLwObj::disposeDrawPad() {
  // The unsigned casts let one upper limit reject negative words too: -1 becomes 65535 and fails
  // mode < 3. The colour keeps its sign and has no range check.
  const int mode = static_cast<uint16_t>(readLwDat(sysreg::kLwPadMode));
  const int width = static_cast<uint16_t>(readLwDat(sysreg::kLwPadWidth));
  const int colour = static_cast<int16_t>(readLwDat(sysreg::kLwPadColour));
  if (mode < 3 && pollTargets.padMode != nullptr) pollTargets.padMode(mode);
  if (width >= 1 && width <= 8 && pollTargets.padWidth != nullptr) pollTargets.padWidth(width);
  if (pollTargets.padColour != nullptr) pollTargets.padColour(colour);
}

void VLwObj::disposePassword() { checkSafeGrade(); }

void VLwObj::disposeGradeCeiling() {
  gradeCeilingCmd(static_cast<int16_t>(readLwDat(sysreg::kLwGradeCeiling)));
}

void VLwObj::disposeGrade() { gradeSetCmd(static_cast<int16_t>(readLwDat(sysreg::kLwSetGrade))); }

void VLwObj::disposeBkLight() {
  const int v = readLwDat(sysreg::kLwBacklightDegree);
  if (v == pollState.bkLightDegree) return;
  // Stored before setBkLightVal, which takes no argument; the next call comes only when the word
  // changes again. The contrast step works the same way.
  pollState.bkLightDegree = v;
  setBkLightVal();
}

void VLwObj::disposeContrast() {
  const int v = readLwDat(sysreg::kLwContrastDegree);
  if (v == pollState.contrastDegree) return;
  pollState.contrastDegree = v;
  setContrastVal();
}

void VLwObj::disposeVolume() {
  // Clamped before the comparison, so a word going from 120 to 150 stays at 100 and does not touch
  // the mixer.
  const int v = std::clamp(readLwDat(sysreg::kLwVolume), 0, 100);
  if (v == pollState.audVolDegree) return;
  // Remembered also when the mixer refuses it: the poll does not retry until the word changes.
  pollState.audVolDegree = v;
  if (VAudio::Instance().turnVol(v) == 1) setCurAudVol(v);
}

void VLwObj::disposeWebSw() {
  const int v = readLBDat(sysreg::kLbWebView, 1);
  if (v == pollState.webSw) return;
  // Acting on the change alone matters: openWeb makes the whole screen dirty and closeWeb deletes
  // the picture files, neither of which should happen in every turn.
  pollState.webSw = v;
  if (v != 0)
    KvHmiObj.openWeb();
  else
    KvHmiObj.closeWeb();
}

void VLwObj::disposeBrwGray() {
  // At other depths the page stays as initWebServer left it, which on 8-bit panels already means
  // the GIF picture.
  if (system_info.colorBits != 16) return;
  const int v = readLBDat(sysreg::kLbWebGif, 1);
  if (v == pollState.brwGray) return;
  pollState.brwGray = v;
  const std::string page = board::path("/var/index.html");
  if (v == 0)
    ReplaceFileDat(page.c_str(), "gif", "jpg");
  else
    ReplaceFileDat(page.c_str(), "jpg", "gif");
}
