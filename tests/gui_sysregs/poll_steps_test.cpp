// The poll's steps from the reboot command to the volume, one case each, checked after each turn.
#include <gtest/gtest.h>
#include <sys/soundcard.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gui/components/VAlphaInf.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/media/VAudio.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VWinKinds.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VBackLight.h"
#include "shared/sram_map.h"
#include "tests/gui_sysregs/poll_board.h"

namespace poll_test {
namespace {

using Calls = std::vector<std::string>;
using sysreg::kLbHideAllWins;
using sysreg::kLbHideFastWin;
using sysreg::kLbHideTaskBarWins;
using sysreg::kLbHideWorkWin;

// ---- helpers of the cases ----

void expectCalls(PollBoard&, const Calls& want) { EXPECT_EQ(PollBoard::eventCalls(), want); }
std::function<void(PollBoard&)> calls(Calls want) {
  return [want](PollBoard& b) { expectCalls(b, want); };
}

// The line of a beep kind on the board's model, as the GPIO log shows its drive.
std::string beepDrive(int kind, int level) {
  return "gpio 0." + std::to_string(beepLine(panelModel(), kind)) + " " + std::to_string(level);
}

std::string mixerRecord(int level) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x0000", level, level);
  char head[48];
  std::snprintf(head, sizeof head, "/dev/mixer 0x%lx ", static_cast<unsigned long>(SOUND_MIXER_WRITE_VOLUME));
  return std::string(head) + hex;
}

int rwWord(PollBoard& b, int w) {
  return static_cast<uint16_t>(b.sram16(static_cast<size_t>(VRwObj::kRwFirstByte + 2 * w)));
}
void putRwWord(PollBoard& b, int w, int v) {
  b.putSram16(static_cast<size_t>(VRwObj::kRwFirstByte + 2 * w), v);
}

std::vector<RegWrite> join(std::vector<RegWrite> a, const std::vector<RegWrite>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The recipe row's answer of the next turn.
void copies(bool signal, int intoPlc, int fromPlc) {
  PollBoard::recipeSignal = signal;
  PollBoard::recipeCopies = {intoPlc, fromPlc};
}
std::function<void(PollBoard&)> marks(int want) {
  return [want](PollBoard&) { EXPECT_EQ(VLwObj::Instance().readLBDat(sysreg::kLbRecipeDownload, 4), want); };
}

// A model with a contrast PWM register (the default model 100 has none).
constexpr int kContrastModel = 20;

const std::vector<StepCase>& stepCases() {
  static const std::vector<StepCase> cases = {
      // Not cleared: each turn asks init again.
      {"Reboot",
       {{{LB(sysreg::kLbReboot, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("commands.log", "reboot"), 1u);
           EXPECT_EQ(b.lb(sysreg::kLbReboot), 1);
         }},
        {{}, [](PollBoard& b) { EXPECT_EQ(b.countLines("commands.log", "reboot"), 2u); }}}},
      {"NoRebootWhileClear", {{{}, [](PollBoard& b) { EXPECT_EQ(b.countLines("commands.log", "reboot"), 0u); }}}},

      // All four set in one write: bits 0-2 first, then bit 3 names all four once more; clearing
      // LB 9043 alone maximizes all four; a turn without a change calls nothing.
      {"TaskBarWindowsHiddenBitByBit",
       {{{LB(kLbHideFastWin, 1), LB(kLbHideTaskBarWins, 1), LB(kLbHideWorkWin, 1), LB(kLbHideAllWins, 1)},
         calls({"minimize fast", "minimize client", "minimize led", "minimize work", "minimize fast",
                "minimize client", "minimize led", "minimize work"})},
        {{LB(kLbHideAllWins, 0)},
         calls({"maximize fast", "maximize client", "maximize led", "maximize work"})},
        {{}, calls({})},
        {{LB(kLbHideTaskBarWins, 0)}, calls({"maximize client", "maximize led"})}}},

      // The worker is started with the bits and clears them; a running one is not joined.
      {"ContrastLightWorkerStarts",
       {{{LB(sysreg::kLbLightStepFirst + 2, 1)},
         [](PollBoard& b) {
           EXPECT_NE(GlobHmiStatus.load() & kHmiStatusLightThread, 0u);
           for (int i = 0; i < 300 && b.lb(sysreg::kLbLightStepFirst + 2) != 0; ++i) ::usleep(10000);
           EXPECT_EQ(b.lb(sysreg::kLbLightStepFirst + 2), 0) << "the worker clears its request";
         }}}},
      {"ContrastLightWorkerRunningAlready",
       {{{LB(sysreg::kLbLightStepFirst, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbLightStepFirst), 1) << "left for a later turn";
           GlobHmiStatus.fetch_and(~kHmiStatusLightThread);
         },
         [](PollBoard&) { GlobHmiStatus.fetch_or(kHmiStatusLightThread); }}}},

      // The recipe buttons' running copies onto LB 9010-9012 when a copy started or ended: LB
      // 9010 while one runs into the PLC, LB 9011 while one runs from it, LB 9012 while either
      // does; LB 9013 keeps its value; without a signal the bits stay as written.
      {"RecipeMarks",
       {{{LB(sysreg::kLbTouchLedPressed, 1)},
         [](PollBoard&) {
           EXPECT_EQ(VLwObj::Instance().readLBDat(sysreg::kLbRecipeDownload, 4), 0b1101);
           EXPECT_FALSE(PollBoard::recipeSignal) << "the signal is taken";
         },
         [](PollBoard&) { copies(true, 1, 0); }},
        {{}, marks(0b1111), [](PollBoard&) { copies(true, 1, 1); }},
        {{}, marks(0b1110), [](PollBoard&) { copies(true, 0, 1); }},
        {{}, marks(0b1000), [](PollBoard&) { copies(true, 0, 0); }},
        {{LB(sysreg::kLbRecipeDownload, 1)}, marks(0b1001), [](PollBoard&) { copies(false, 1, 1); }},
        // Two copies ending in one turn: every mark goes.
        {{}, marks(0b1111), [](PollBoard&) { copies(true, 1, 1); }},
        {{}, marks(0b1000), [](PollBoard&) { copies(true, 0, 0); }}}},

      // Bytes 20-23 of the network record to EEPROM 164, bytes 34-35 to 178.
      {"NetworkWordsToTheEeprom",
       {{{LB(sysreg::kLbStoreNetSettings, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.eeprom(164, 4), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
           EXPECT_EQ(b.eeprom(178, 2), (std::vector<uint8_t>{0xB1, 0xB2}));
           EXPECT_EQ(b.eeprom(168, 2), (std::vector<uint8_t>{0, 0})) << "nothing else";
           EXPECT_EQ(b.lb(sysreg::kLbStoreNetSettings), 0);
         }}},
       [](PollBoard& b) {
         b.putFileBytes("dev/sram-mmap", SramMap::kNetBlock + 20, {0xA1, 0xA2, 0xA3, 0xA4});
         b.putFileBytes("dev/sram-mmap", SramMap::kNetBlock + 34, {0xB1, 0xB2});
         b.putFileBytes("dev/eeprom", 164, std::vector<uint8_t>(16, 0));
       }},

      // The project's own block stored, the project stamp with it.
      {"SettingsBlockStored",
       {{{LB(sysreg::kLbStoreSettings, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.lb(sysreg::kLbStoreSettings), 0);
           EXPECT_EQ(static_cast<uint32_t>(b.lw32(10007)), 0x5EED1234u);
           AppendGlobInfo stored;
           stored.clear();
           ASSERT_EQ(stored.loadFromSRam(), 1);
           EXPECT_EQ(stored.u32At(glob_field::kSaverMinutes), 42u);
         }}},
       [](PollBoard&) {
         glob_append_info_init.setU32(glob_field::kSaverMinutes, 42);
         glob_start_area.words[4] = 0x5EED1234u;
       }},

      // Three project languages: 3 counts as 0, 2 is taken; LB 9902 switches again and is cleared.
      {"Language",
       {{{LW(sysreg::kLwLanguage, 3)},
         [](PollBoard& b) {
           EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), 0);
           EXPECT_EQ(b.lwv(sysreg::kLwLibLanguage), 0);
           expectCalls(b, {"lib texts", "task icons"});
         }},
        {{LW(sysreg::kLwLanguage, 2)},
         [](PollBoard& b) {
           EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), 2);
           EXPECT_EQ(b.lwv(sysreg::kLwLibLanguage), 2);
           expectCalls(b, {"lib texts", "task icons"});
         }},
        {{}, calls({})},
        {{LB(sysreg::kLbTtfReady, 1)},
         [](PollBoard& b) {
           expectCalls(b, {"lib texts", "task icons"});
           EXPECT_EQ(b.lb(sysreg::kLbTtfReady), 0);
         }},
        {{LW(sysreg::kLwLanguage, -1)},
         [](PollBoard&) { EXPECT_EQ(glob_append_info.u16At(glob_field::kLanguage), 0) << "negative"; }}},
       [](PollBoard&) {
         glob_append_info.setU16(glob_field::kLanguageCount, 3);
         glob_append_info.setU16(glob_field::kLanguage, 1);
       }},

      // 8-9. The candidate page every turn; the pinyin switch once per change.
      {"PinyinPageAndSwitch",
       {{{LW(sysreg::kLwPinyinPage, -3), LB(sysreg::kLbPinyin, 1)},
         [](PollBoard&) {
           EXPECT_EQ(PollBoard::callsOf("spell"), (Calls{"spell page -3", "spell 1"}));
           EXPECT_NE(hzkSpellInfo.flags & VSpellInfo::kSwitchOn, 0u);
         }},
        {{}, [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("spell"), (Calls{"spell page -3"})); }},
        {{LB(sysreg::kLbPinyin, 0)},
         [](PollBoard&) {
           EXPECT_EQ(PollBoard::callsOf("spell"), (Calls{"spell page -3", "spell 0"}));
           EXPECT_EQ(hzkSpellInfo.flags & VSpellInfo::kSwitchOn, 0u);
         }}}},

      // The window and its offset as one 32-bit value, once per change.
      {"WindowRegisterOffset",
       {{{LW(sysreg::kLwOffsetWin, 12), LW(sysreg::kLwOffsetValue, -2)},
         [](PollBoard& b) {
           expectCalls(b, {"offset 12 -2"});
           EXPECT_EQ(VManageWindow::PlcAddrOffset.winNo, 12);
           EXPECT_EQ(VManageWindow::PlcAddrOffset.offset, -2);
         }},
        {{}, calls({})},
        {{LW(sysreg::kLwOffsetValue, 300)}, calls({"offset 12 300"})}}},

      // The caret's page every turn, unsigned.
      {"CaretPage",
       {{{LW(sysreg::kLwCaretPage, 7)}, [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("caret"), Calls{"caret page 7"}); }},
        {{}, [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("caret"), Calls{"caret page 7"}) << "every turn"; }},
        {{LW(sysreg::kLwCaretPage, 0xFFFF)},
         [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("caret"), Calls{"caret page 65535"}); }}}},

      // LB 9120 sounds kind 1, LB 9121 kind 2; both cleared.
      {"Beeps",
       {{{LB(sysreg::kLbBeep1, 1), LB(sysreg::kLbBeep2, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("gpio.log", beepDrive(1, 1)), 1u);
           EXPECT_EQ(b.countLines("gpio.log", beepDrive(2, 1)), 1u);
           EXPECT_EQ(b.lb(sysreg::kLbBeep1), 0);
           EXPECT_EQ(b.lb(sysreg::kLbBeep2), 0);
         }},
        {{LB(sysreg::kLbBeep2, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("gpio.log", beepDrive(1, 1)), 1u);
           EXPECT_EQ(b.countLines("gpio.log", beepDrive(2, 1)), 2u);
         }}}},

      // The range of LW 9260-9263 cleared, its neighbours kept; a range that leaves the recipe
      // words clears nothing.
      {"RecipeWordsCleared",
       {{join(join({LB(sysreg::kLbClearRecipe, 1)}, LW32(sysreg::kLwClearRecipeFirst, 10)),
              LW32(sysreg::kLwClearRecipeCount, 3)),
         [](PollBoard& b) {
           EXPECT_EQ(rwWord(b, 9), 0x1111);
           EXPECT_EQ(rwWord(b, 10), 0);
           EXPECT_EQ(rwWord(b, 12), 0);
           EXPECT_EQ(rwWord(b, 13), 0x1111);
           EXPECT_EQ(b.lb(sysreg::kLbClearRecipe), 0);
         }},
        {join(join({LB(sysreg::kLbClearRecipe, 1)}, LW32(sysreg::kLwClearRecipeFirst, -1)),
              LW32(sysreg::kLwClearRecipeCount, 3)),
         [](PollBoard& b) {
           EXPECT_EQ(rwWord(b, 9), 0x1111);
           EXPECT_EQ(rwWord(b, 13), 0x1111);
           EXPECT_EQ(b.lb(sysreg::kLbClearRecipe), 0);
         }}},
       [](PollBoard& b) {
         for (int w = 8; w < 15; ++w) putRwWord(b, w, 0x1111);
       }},

      // LB 9136 sets and clears bit 37; the message mask can hold it off.
      {"SkipDeadPlcsBit",
       {{{LB(sysreg::kLbSkipDeadPlcs, 1)},
         [](PollBoard&) { EXPECT_TRUE(PollBoard::messageRaised(VPLCErrInfo::kSkipDeadPlcsBit)); }},
        {{LB(sysreg::kLbSkipDeadPlcs, 0)},
         [](PollBoard&) { EXPECT_FALSE(PollBoard::messageRaised(VPLCErrInfo::kSkipDeadPlcsBit)); }},
        {{LB(sysreg::kLbSkipDeadPlcs, 1)},
         [](PollBoard&) { EXPECT_FALSE(PollBoard::messageRaised(VPLCErrInfo::kSkipDeadPlcsBit)); },
         [](PollBoard&) { VPLCErrInfo::maskCtrl[1] = 1u << (VPLCErrInfo::kSkipDeadPlcsBit - 32); }}}},

      // 15-16. The two entry-order commands, each cleared.
      {"EntryOrders",
       {{{LB(sysreg::kLbRestartBaseOrder, 1)},
         [](PollBoard& b) {
           expectCalls(b, {"base entry order"});
           EXPECT_EQ(b.lb(sysreg::kLbRestartBaseOrder), 0);
         }},
        {{LB(sysreg::kLbRestartAllOrder, 1)},
         [](PollBoard& b) {
           expectCalls(b, {"screen entry order"});
           EXPECT_EQ(b.lb(sysreg::kLbRestartAllOrder), 0);
         }},
        {{}, calls({})}}},

      // A changed working mask is taken and stored.
      {"PlcMaskStored",
       {{{LW(sysreg::kLwPlcMask, 0x0005)},
         [](PollBoard& b) { EXPECT_EQ(b.lwv(sysreg::kLwStoredPlcMask), 0x0005); }}}},

      // In range each value goes to the pad; out of range mode and width are left alone.
      {"DrawingPad",
       {{{LW(sysreg::kLwPadMode, 2), LW(sysreg::kLwPadWidth, 8), LW(sysreg::kLwPadColour, -1)},
         [](PollBoard&) {
           EXPECT_EQ(PollBoard::callsOf("pad"), (Calls{"pad mode 2", "pad width 8", "pad colour -1"}));
         }},
        {{LW(sysreg::kLwPadMode, 3), LW(sysreg::kLwPadWidth, 0), LW(sysreg::kLwPadColour, 127)},
         [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("pad"), (Calls{"pad colour 127"})); }},
        {{LW(sysreg::kLwPadMode, -1), LW(sysreg::kLwPadWidth, 9)},
         [](PollBoard&) { EXPECT_EQ(PollBoard::callsOf("pad"), (Calls{"pad colour 127"})); }}}},

      // A wrong password written through gui's own accessors raises 24 and is cleared.
      {"WrongPassword",
       {{{},
         [](PollBoard& b) {
           EXPECT_TRUE(PollBoard::messageRaised(VPLCErrInfo::kMsgPasswordError));
           EXPECT_EQ(b.lw32(sysreg::kLwPassword), 0);
           EXPECT_EQ(VLwObj::GlobLwStatus.load() & VLwObj::kPasswordWritten, 0u);
         },
         [](PollBoard&) {
           const uint32_t wrong = 987654;
           ASSERT_EQ(VLwObj::Instance().write2LwDat(sysreg::kLwPassword, &wrong), 1);
         }}}},

      // 20-21. The ceiling lowers grade and ceiling; a grade above the ceiling stays unused.
      {"Grades",
       {{{LW(sysreg::kLwGradeCeiling, 2)},
         [](PollBoard& b) {
           EXPECT_EQ(maxSafeGrade.load(), 2);
           EXPECT_EQ(globSafeGrade.load(), 2);
           EXPECT_EQ(b.lwv(sysreg::kLwGrade), 2);
           EXPECT_EQ(b.lwv(sysreg::kLwSetGrade), 2);
         }},
        {{LW(sysreg::kLwSetGrade, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(globSafeGrade.load(), 1);
           EXPECT_EQ(b.lwv(sysreg::kLwGrade), 1);
         }},
        {{LW(sysreg::kLwSetGrade, 3)},
         [](PollBoard& b) {
           EXPECT_EQ(globSafeGrade.load(), 1);
           EXPECT_EQ(b.lwv(sysreg::kLwSetGrade), 3) << "left standing";
         }}},
       [](PollBoard&) {
         maxSafeGrade = 3;
         globSafeGrade = 3;
         const int16_t three = 3;
         VLwObj::Instance().writeLwDat(sysreg::kLwGradeCeiling, &three);
         VLwObj::Instance().writeLwDat(sysreg::kLwSetGrade, &three);
       }},

      // 22-23. Degree 16 between 100 and 300 gives 200; 40 counts as 32; unchanged, nothing again.
      {"ContrastDegree",
       {{{LW(sysreg::kLwContrastDegree, 16)},
         [](PollBoard& b) {
           EXPECT_EQ(b.sram16(SramMap::kContrastCur), 200);
           EXPECT_EQ(b.eeprom16(SramMap::kContrastCur), 200);
         }},
        {{LW(sysreg::kLwContrastDegree, 40)},
         [](PollBoard& b) {
           EXPECT_EQ(b.sram16(SramMap::kContrastCur), 300);
           EXPECT_EQ(b.eeprom16(SramMap::kContrastCur), 300);
         }},
        {{},
         [](PollBoard& b) { EXPECT_EQ(b.sram16(SramMap::kContrastCur), 7) << "not applied again"; },
         [](PollBoard& b) { b.putSram16(SramMap::kContrastCur, 7); }}},
       [](PollBoard& b) {
         b.putSram16(SramMap::kContrastMin, 100);
         b.putSram16(SramMap::kContrastMax, 300);
       },
       kContrastModel},
      // A model without a contrast register stores nothing.
      {"ContrastWithoutRegister",
       {{{LW(sysreg::kLwContrastDegree, 16)},
         [](PollBoard& b) { EXPECT_EQ(b.sram16(SramMap::kContrastCur), 7); }}},
       [](PollBoard& b) {
         b.putSram16(SramMap::kContrastMin, 100);
         b.putSram16(SramMap::kContrastMax, 300);
         b.putSram16(SramMap::kContrastCur, 7);
       }},
      {"BacklightDegree",
       {{{LW(sysreg::kLwBacklightDegree, 8)},
         [](PollBoard& b) { EXPECT_EQ(b.sram16(SramMap::kBacklightCur), 10 + (90 - 10) * 8 / 32); }}},
       [](PollBoard& b) {
         b.putSram16(SramMap::kBacklightMin, 10);
         b.putSram16(SramMap::kBacklightMax, 90);
       }},

      // 100 sets level 100 and stores 50; 0 stores -50; above 100 counts as 100.
      {"Volume",
       {{{LW(sysreg::kLwVolume, 100)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(100)), 1u);
           EXPECT_EQ(b.sram16(SramMap::kAudioVolume), 50);
           EXPECT_EQ(b.eeprom16(SramMap::kAudioVolume), 50);
         }},
        {{LW(sysreg::kLwVolume, 0)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(0)), 1u);
           EXPECT_EQ(b.sram16(SramMap::kAudioVolume), -50);
           EXPECT_EQ(b.eeprom16(SramMap::kAudioVolume), -50);
         }},
        {{LW(sysreg::kLwVolume, 1)},
         [](PollBoard& b) {
           EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(51)), 1u);
           EXPECT_EQ(b.sram16(SramMap::kAudioVolume), -49);
         }},
        {{LW(sysreg::kLwVolume, 150)},
         [](PollBoard& b) { EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(100)), 2u); }},
        {{LW(sysreg::kLwVolume, 100)},
         [](PollBoard& b) { EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(100)), 2u) << "same volume"; }}}},
      // Without a mixer nothing is stored, and the same volume is not tried again.
      {"VolumeWithoutMixer",
       {{{LW(sysreg::kLwVolume, 100)},
         [](PollBoard& b) {
           EXPECT_EQ(b.sram16(SramMap::kAudioVolume), 11);
           EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(100)), 0u);
         }},
        {{},
         [](PollBoard& b) {
           EXPECT_EQ(b.sram16(SramMap::kAudioVolume), 11);
           EXPECT_EQ(b.countLines("ioctl.log", mixerRecord(100)), 0u) << "not retried";
         },
         [](PollBoard& b) { std::ofstream(b.boardPath("dev/mixer")).flush(); }}},
       [](PollBoard& b) {
         b.putSram16(SramMap::kAudioVolume, 11);
         std::remove(b.boardPath("dev/mixer").c_str());
       }},
  };
  return cases;
}

class PollSteps : public PollStepBoard {};

TEST_P(PollSteps, ActsAsTheRegistersAskAfterOneTurn) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(FirstHalf, PollSteps, ::testing::ValuesIn(stepCases()), caseName);

// Levels of the mixer for the volumes: 0, then (v + 1) / 2 + 50.
TEST(MixerLevel, HalfTheVolumeAboveFifty) {
  EXPECT_EQ(VAudio::mixerLevel(0), 0);
  EXPECT_EQ(VAudio::mixerLevel(1), 51);
  EXPECT_EQ(VAudio::mixerLevel(2), 51);
  EXPECT_EQ(VAudio::mixerLevel(50), 75);
  EXPECT_EQ(VAudio::mixerLevel(99), 100);
  EXPECT_EQ(VAudio::mixerLevel(100), 100);
}

// The rows gui runs with reach the screen: the task-bar windows hide and show, the flip flag
// repaints the whole screen, text alpha goes on; the recipe, pinyin and drawing-pad rows are set
// (the recipe buttons', the pinyin input's and the pad's tests follow them).
TEST_F(PollBoard, TheDefaultRowsReachTheScreen) {
  const PollTargets t = defaultPollTargets();
  EXPECT_NE(t.takeRecipeMarks, nullptr);
  EXPECT_NE(t.spellPage, nullptr);
  EXPECT_NE(t.spellMode, nullptr);
  EXPECT_NE(t.padMode, nullptr);
  EXPECT_NE(t.padWidth, nullptr);
  EXPECT_NE(t.padColour, nullptr);
  pollTargets = t;

  VManageWindow& work = VWorkMWin::Instance();
  VManageWindow& led = VTaskLedMWin::Instance();
  work.flags |= VManageWindow::kShown;
  led.flags |= VManageWindow::kShown;
  writeRegs({LB(kLbHideAllWins, 1)});
  turn();
  EXPECT_EQ(work.flags & VManageWindow::kShown, 0u);
  EXPECT_EQ(led.flags & VManageWindow::kShown, 0u);
  writeRegs({LB(kLbHideAllWins, 0)});
  turn();
  EXPECT_NE(work.flags & VManageWindow::kShown, 0u);
  EXPECT_NE(led.flags & VManageWindow::kShown, 0u);

  // Nothing open by the number: the offset goes nowhere.
  writeRegs({LW(sysreg::kLwOffsetWin, 4), LW(sysreg::kLwOffsetValue, 10)});
  turn();
  EXPECT_EQ(VManageWindow::PlcAddrOffset.winNo, 4);

  KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
  ASSERT_NE(t.setScreenFlip, nullptr);
  t.setScreenFlip(1);
  EXPECT_EQ(t.screenFlipped(), 1);
  EXPECT_GE(KvHmiObj.ScreenDirtyRects.count, VKvHmiScr::kDirtyMax);
  t.setScreenFlip(0);
  EXPECT_EQ(t.screenFlipped(), 0);

  const uint32_t alpha = VTxtAlphaInf::flag;
  VTxtAlphaInf::flag = 0;
  t.textAlphaOn();
  EXPECT_EQ(VTxtAlphaInf::flag & 1u, 1u);
  VTxtAlphaInf::flag = alpha;
}

// A whole turn with nothing set makes no call and changes no command register.
TEST_F(PollBoard, AnIdleTurnCallsNothing) {
  turn();
  turn();
  EXPECT_EQ(eventCalls(), Calls{});
  EXPECT_EQ(countLines("commands.log", "reboot"), 0u);
}

// The semaphore takes of two runs after a write: the first takes the copy, the second finds it
// current unless somebody wrote between them. A copy is kept 100 ms at most, so the whole is tried
// again when the machine took longer than that.
struct TwoRuns {
  uint64_t first = 0, second = 0;
};
template <class Write, class Run>
TwoRuns takesOfTwoRunsAfter(Write write, Run run) {
  TwoRuns t;
  for (int tries = 1; tries <= 5; ++tries) {
    write();
    const auto start = std::chrono::steady_clock::now();
    uint64_t before = VSignal::takes();
    run();
    t.first = VSignal::takes() - before;
    before = VSignal::takes();
    run();
    t.second = VSignal::takes() - before;
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(90)) break;
  }
  return t;
}

// The poll reads some eighty registers a turn; they come from one copy of the segment, so a turn
// takes the segment's semaphore once at most, however many it reads, and the next turn, with
// nobody writing in between, keeps that copy and takes it not at all.
TEST_F(PollBoard, AnIdleTurnTakesTheSemaphoreOnceAtMost) {
  const TwoRuns t =
      takesOfTwoRunsAfter([&] { writeRegs({LW(1250, 1)}); }, [] { VLwObj::Instance().disposeLocalData(); });
  EXPECT_EQ(t.first, 1u) << "another program wrote: the copy is taken again";
  EXPECT_EQ(t.second, 0u) << "nobody wrote: the copy is kept";
}

// A kept copy serves the next run only while nobody has written: a write of another program through
// the segment's setters, or of another thread of gui, is read by the next run.
TEST_F(PollBoard, AKeptCopyIsTakenAgainOnceSomebodyWrote) {
  VLwObj& lw = VLwObj::Instance();
  const auto run = [&](int* word, int* bit) {
    const VLwObj::ReadTurn reads(lw);
    const uint64_t before = VSignal::takes();
    *word = lw.readLwDat(1260);
    *bit = lw.readLBDat(1320, 1);
    EXPECT_EQ(VSignal::takes() - before, 0u) << "the run's reads come from its copy";
  };
  int word = -1, bit = -1;
  const auto again = [&] { run(&word, &bit); };
  TwoRuns t = takesOfTwoRunsAfter([&] { writeRegs({LW(1260, 1), LB(1320, 0)}); }, again);
  EXPECT_EQ(word, 1);
  EXPECT_EQ(t.first, 1u);
  EXPECT_EQ(t.second, 0u);

  writeRegs({LW(1260, 2), LB(1320, 1)});
  const uint64_t before = VSignal::takes();
  run(&word, &bit);
  EXPECT_EQ(VSignal::takes() - before, 1u);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(bit, 1);

  const auto fromAnotherThread = [&] {
    std::thread([&] {
      const uint8_t w[2] = {3, 0};
      lw.writeLwDat(1260, w);
    }).join();
  };
  t = takesOfTwoRunsAfter(fromAnotherThread, again);
  EXPECT_EQ(word, 3);
  EXPECT_EQ(t.first, 1u);
  EXPECT_EQ(t.second, 0u);
}

// A slave-mode driver in datahub writes the areas through plain pointers, which move no count: a
// kept copy is never older than 100 ms, so such a write is read within that time.
TEST_F(PollBoard, APlainWriteIsReadWithinATenthOfASecond) {
  VLwObj& lw = VLwObj::Instance();
  writeRegs({LW(1270, 1)});
  EXPECT_EQ(lw.readLwDat(1270), 1);
  { const VLwObj::ReadTurn reads(lw); }
  auto att = ShareMemAttach::attach(board_.shmid());
  ASSERT_TRUE(att.has_value());
  const ShareMemHeader h = *ShareMemHeader::decode(att->bytes());
  uint8_t* const at = att->bytes().data() + h.words[ShareMemHeader::kLwOffset] + 2 * 1270;
  at[0] = 4;
  at[1] = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  const VLwObj::ReadTurn reads(lw);
  EXPECT_EQ(lw.readLwDat(1270), 4);
}

// Inside a run of reads the thread reads the copy and its own writes; what another program writes
// meanwhile is seen by the next run, and by other threads at once.
TEST_F(PollBoard, AReadTurnReadsItsCopyAndItsOwnWrites) {
  VLwObj& lw = VLwObj::Instance();
  writeRegs({LW(1234, 7), LB(1300, 0)});
  {
    const VLwObj::ReadTurn run(lw);
    EXPECT_EQ(lw.readLwDat(1234), 7);
    writeRegs({LW(1234, 8), LB(1301, 1)});
    EXPECT_EQ(lw.readLwDat(1234), 7);
    EXPECT_EQ(lw.readLBDat(1301, 1), 0);
    int other = -1, otherBit = -1;
    std::thread([&] {
      other = lw.readLwDat(1234);
      otherBit = lw.readLBDat(1301, 1);
    }).join();
    EXPECT_EQ(other, 8);
    EXPECT_EQ(otherBit, 1);
    const uint8_t word[2] = {9, 0}, one = 1;
    ASSERT_EQ(lw.writeLwDat(1235, word), 1);
    ASSERT_EQ(lw.writeLBDat(1300, &one, 1), 1);
    EXPECT_EQ(lw.readLwDat(1235), 9);
    EXPECT_EQ(lw.readLBDat(1300, 2), 1);  // its own bit, the neighbour as the copy has it
    EXPECT_EQ(lw.peekSegmentWord(1234), 7);
  }
  EXPECT_EQ(lw.readLwDat(1234), 8);
  EXPECT_EQ(lw.readLwDat(1235), 9);
  EXPECT_EQ(lw.readLBDat(1300, 2), 3);
  EXPECT_EQ(lw.peekSegmentWord(1234), 8);
  EXPECT_EQ(lw.peekSegmentWord(10000), -1);
}

// A write by another thread of gui may be what the reading thread was told of (a message, a join):
// inside a run it is read at once, the copy taken again with it; another program's write still
// waits for the next run.
TEST_F(PollBoard, AReadTurnReadsWhatAnotherThreadWroteAtOnce) {
  VLwObj& lw = VLwObj::Instance();
  writeRegs({LW(1240, 1), LW(1241, 1), LB(1310, 0)});
  const VLwObj::ReadTurn run(lw);
  EXPECT_EQ(lw.readLwDat(1240), 1);
  writeRegs({LW(1241, 2)});
  std::thread([&] {
    const uint8_t word[2] = {5, 0}, one = 1;
    lw.writeLwDat(1240, word);
    lw.writeLBDat(1310, &one, 1);
  }).join();
  uint64_t before = VSignal::takes();
  EXPECT_EQ(lw.readLwDat(1240), 5);
  EXPECT_EQ(lw.readLBDat(1310, 1), 1);
  EXPECT_EQ(lw.peekSegmentWord(1240), 5);
  EXPECT_EQ(VSignal::takes() - before, 1u) << "one copy taken again for the three reads";
  EXPECT_EQ(lw.readLwDat(1241), 2) << "the copy taken again holds the other program's write too";
  // The run's own writes keep its copy current: no copy is taken for them.
  const uint8_t word[2] = {6, 0};
  ASSERT_EQ(lw.writeLwDat(1240, word), 1);
  before = VSignal::takes();
  EXPECT_EQ(lw.readLwDat(1240), 6);
  EXPECT_EQ(VSignal::takes() - before, 0u);
  writeRegs({LW(1241, 3)});
  EXPECT_EQ(lw.readLwDat(1241), 2);
}

// The main loop's turn reads every local register from one copy: none of the poll's, the
// windows', the components' or the beeper's reads takes the semaphore itself.
TEST_F(PollBoard, ATurnsReadsComeFromOneCopy) {
  turn();
  const uint64_t before = VLwObj::lockedReadsOfThisThread();
  turn();
  EXPECT_EQ(VLwObj::lockedReadsOfThisThread() - before, 0u);
  VLwObj::Instance().readLwDat(9000);
  EXPECT_EQ(VLwObj::lockedReadsOfThisThread() - before, 1u) << "outside a turn a read takes it";
}

}  // namespace
}  // namespace poll_test
