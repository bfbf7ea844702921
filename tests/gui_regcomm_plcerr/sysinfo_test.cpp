// System messages: the table, display times, the newest raised message in front, the mask, the
// project's own texts, variable parts and the grey colours of panels without colour.
#include <string>

#include "gui/regcomm/VMacroCodeNum.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm_plcerr/plcerr_board.h"

namespace plcerr_test {
namespace {

using E = VPLCErrInfo;

// Raises system messages by index and follows them through the turns of examSystemInfo() to the
// labels of the recording window. Each turn on a new tick ages the raised messages, drops the
// expired or withdrawn ones and picks the one in front. The window is rebuilt when the front
// message or its text changes, but not sooner than 10 ticks after the previous rebuild. Many exact
// turn counts below follow from that spacing and from the display time of the message, and the
// turn that first shows a message already counts as its first tick.
class SysInfoTest : public PlcErrBoard {
 protected:
  // Turns until the window is minimized (at most `limit`); the number of turns taken.
  int turnsUntilHidden(int limit) {
    for (int i = 1; i <= limit; ++i) {
      turn();
      if (win_.shown == 0) return i;
    }
    // -1 keeps a window that never closes apart from a valid number of turns, which starts at 1.
    return -1;
  }
};

TEST_F(SysInfoTest, BatteryLowLeavesAfter600Ticks) {
  E::trigErrorInfo(E::kMsgBatteryLow);
  turn();
  EXPECT_EQ(win_.last(), "[17]Battery Low");
  EXPECT_EQ(win_.shown, 1);
  EXPECT_EQ(1 + turnsUntilHidden(700), 600);
  EXPECT_EQ(E::isErrorInfo(E::kMsgBatteryLow), 0);
  EXPECT_EQ(E::frontInfo(), -1);
}

TEST_F(SysInfoTest, TurnsOnOneTickCountOnce) {
  E::trigErrorInfo(E::kMsgTransmitFailed);  // 10 ticks
  // All 50 passes see the same tick and use up one of the 10 ticks, so nine turns remain.
  for (int i = 0; i < 50; ++i) E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgTransmitFailed), 1);
  EXPECT_EQ(1 + turnsUntilHidden(20), 10);
}

TEST_F(SysInfoTest, NewestRaisedInFrontAndTheOlderBackAfterItExpires) {
  E::trigErrorInfo(E::kMsgPrintError);  // 50 ticks
  turn();
  EXPECT_EQ(win_.last(), "[7]Print Error");
  // Brings the next turn to 10 ticks after the first label, so the new message can be shown at
  // once.
  for (int i = 0; i < 9; ++i) turn();
  E::trigErrorInfo(E::kMsgBcdOverflow);  // 20 ticks
  turn();                                // 7 has seen 11 ticks
  EXPECT_EQ(win_.last(), "[10]BCD Transform Overflow");
  EXPECT_EQ(E::frontInfo(), 10);
  for (int i = 0; i < 18; ++i) turn();
  EXPECT_EQ(win_.last(), "[10]BCD Transform Overflow");
  turn();  // the 20th tick of 10
  EXPECT_EQ(E::isErrorInfo(E::kMsgBcdOverflow), 0);
  EXPECT_EQ(win_.last(), "[7]Print Error");
  EXPECT_EQ(win_.shown, 1);
  // 7 has seen 30 ticks: 20 more.
  EXPECT_EQ(turnsUntilHidden(40), 20);
  EXPECT_EQ(win_.labels.size(), 3u);
}

// Messages found raised in the same turn are ordered by index and not by the order of the calls:
// 22 is raised last, yet 23 is shown.
TEST_F(SysInfoTest, MessagesRaisedInOneTurnShowTheHighestIndexFirst) {
  E::trigErrorInfo(E::kMsgInvalidFile);
  E::trigErrorInfo(E::kMsgCopyFailed);
  turn();
  EXPECT_EQ(win_.last(), "[23]Invalid File");
  EXPECT_EQ(win_.labels.back().colour, 0xF800u);
  EXPECT_EQ(win_.labels.back().brush, (VInfoBrush{1, 0xFFFF, 0xFFFF}));
  // Withdrawn by its cause, the other one follows once 9 ticks have passed.
  E::clearErrorInfo(E::kMsgInvalidFile);
  turn();
  EXPECT_EQ(win_.last(), "[23]Invalid File");
  // The front changes in the turn after the withdrawal, while the label stays until the rebuild
  // spacing has passed.
  EXPECT_EQ(E::frontInfo(), E::kMsgCopyFailed);
  for (int i = 0; i < 9; ++i) turn();
  EXPECT_EQ(win_.last(), "[22]Copy File Failed");
}

TEST_F(SysInfoTest, MaskedMessageIsNeverShown) {
  E::maskCtrl[0] = 1u << E::kMsgBatteryLow;
  // The second mask word starts at message 32, so message 33 is its bit 1.
  E::maskCtrl[1] = 1u << (33 - 32);
  E::trigErrorInfo(E::kMsgBatteryLow);
  E::trigErrorInfo(E::kMsgRtcDeviceError);
  E::trigErrorInfo(E::kMsgDeviceError);
  turn();
  // A masked message is dropped from the raised state as well, not merely kept off the window.
  EXPECT_EQ(E::isErrorInfo(E::kMsgBatteryLow), 0);
  EXPECT_EQ(E::isErrorInfo(E::kMsgRtcDeviceError), 0);
  EXPECT_EQ(win_.last(), "[20]Device Error");
  // The mask holds off LW 9147's message too.
  E::maskCtrl[0] = 1u << E::kMsgCrashFpe;
  E::maskCtrl[1] = 0;
  setLw(sysreg::kLwRaiseMsg31, 42);
  turn();
  EXPECT_EQ(E::isErrorInfo(E::kMsgCrashFpe), 0);
}

TEST_F(SysInfoTest, ProjectTextReplacesTextAndColour) {
  win_.setOwnText(E::kMsgBatteryLow, "Akku leer", 0x07E0);
  E::trigErrorInfo(E::kMsgBatteryLow);
  turn();
  // The project replaces the text and its colour. The index in front and the brush stay as they
  // were.
  EXPECT_EQ(win_.last(), "[17]Akku leer");
  EXPECT_EQ(win_.labels.back().colour, 0x07E0u);
  EXPECT_EQ(win_.labels.back().brush, (VInfoBrush{2, 0xFFFF, 1}));
}

TEST_F(SysInfoTest, VariableParts) {
  struct {
    int index;
    const char* shown;
  } cases[] = {
      {E::kMsgCrashFpe, "[31]System Crash:FPE0042"},
      {E::kMsgRtcDeviceError, "[33]RTC Device Error1234"},
      {E::kMsgMacroError, "[6]MacroCode Error:0007"},
      {E::kMsgMacroTimeout, "[11]MacroCode Timeout:0007"},
      {E::kMsgNoText, "[30]"},
      {E::kMsgHistoryNoResponse, "[32]PLC No Response:"},
  };
  // The register value is shown as four hex digits after message 33, whereas the value of LW 9147
  // is shown in decimal, so 42 becomes 0042.
  setLw(sysreg::kLwPixrelayStatus, 0x1234);
  VMacroCodeNum::execptMacroCode = 7;
  for (auto& c : cases) {
    // Drops the previous case's message, which may have display time left and could otherwise stay
    // in front of a lower index.
    E::errorInfoCode[0] = 0;
    E::errorInfoCode[1] = 0;
    setLw(sysreg::kLwRaiseMsg31, c.index == E::kMsgCrashFpe ? 42 : 0);
    if (c.index != E::kMsgCrashFpe) E::trigErrorInfo(c.index);
    turn();
    EXPECT_EQ(win_.last(), c.shown);
    EXPECT_EQ(win_.labels.back().colour, 0x001Fu) << c.shown;
    EXPECT_EQ(win_.labels.back().brush, (VInfoBrush{2, 0xFFFF, 1})) << c.shown;
    for (int i = 0; i < 10; ++i) turn();  // past the rebuild spacing
  }
}

TEST_F(SysInfoTest, PlcErrorsShownAs29GetNoSuffixAndLeaveWithTheirCause) {
  putSram(SramMap::kCommErrorStyle, {0x55});
  const VRegAddr a = plcReg(kNativeId, 0, 9);
  for (int i = 0; i < 129; ++i) answer(a, 3);
  turn();
  EXPECT_EQ(win_.last(), "[29]Pixrelay Error:0x");
  // Message 29 takes the place of message 1, so the two are not raised together.
  EXPECT_EQ(E::isErrorInfo(E::kMsgPlcResponseError), 0);
  answer(a, 1);
  turn();
  EXPECT_EQ(E::isErrorInfo(E::kMsgPixrelayError), 0);
  EXPECT_EQ(win_.shown, 0);
}

TEST_F(SysInfoTest, Lw9147RaisesAndWithdraws31AndAChangedValueIsRebuilt) {
  setLw(sysreg::kLwRaiseMsg31, 42);
  turn();
  EXPECT_EQ(win_.last(), "[31]System Crash:FPE0042");
  setLw(sysreg::kLwRaiseMsg31, 43);
  for (int i = 0; i < 9; ++i) turn();
  EXPECT_EQ(win_.last(), "[31]System Crash:FPE0042");  // 9 ticks since the last rebuild
  turn();
  EXPECT_EQ(win_.last(), "[31]System Crash:FPE0043");
  setLw(sysreg::kLwRaiseMsg31, 0);
  // Closing the window does not wait for the rebuild spacing: it happens one tick after the last
  // rebuild.
  turn();
  EXPECT_EQ(E::isErrorInfo(E::kMsgCrashFpe), 0);
  EXPECT_EQ(win_.shown, 0);
}

TEST_F(SysInfoTest, GreyOnPanelsOf15BitsOrFewer) {
  system_info.colorBits = 15;
  E::trigErrorInfo(E::kMsgSystemError);
  turn();
  EXPECT_EQ(win_.last(), "[0]System Error");
  EXPECT_EQ(win_.labels.back().colour, 82u);
  // Depths 1 to 15 give a grey, while 0 and 16 or more pass the colour through. The greys agree
  // with the mean of the three channels widened to 8 bits: 248 / 3 = 82 for blue or red, 252 / 3 =
  // 84 for green and 748 / 3 = 249 for white.
  struct {
    uint16_t rgb;
    int depth;
    uint32_t shown;
  } cases[] = {{0x001F, 15, 82},  {0x001F, 8, 82},    {0x07E0, 8, 84},      {0xF800, 1, 82},
               {0xFFFF, 15, 249}, {0x001F, 16, 0x1F}, {0xF800, 24, 0xF800}, {0x07E0, 0, 0x07E0}};
  for (auto& c : cases) EXPECT_EQ(E::infoColour(c.rgb, c.depth), c.shown) << c.rgb << "/" << c.depth;
}

TEST_F(SysInfoTest, WithoutAWindowTheListIsKeptAndShownWhenOneIsBound) {
  E::bindInfoWin(nullptr);
  E::trigErrorInfo(E::kMsgPrintError);
  turn();
  // The list is kept up without a window, so the turn after binding can show the message without
  // its being raised again.
  EXPECT_EQ(E::frontInfo(), E::kMsgPrintError);
  EXPECT_TRUE(win_.labels.empty());
  E::bindInfoWin(&win_);
  turn();
  EXPECT_EQ(win_.last(), "[7]Print Error");
  EXPECT_EQ(win_.shown, 1);
}

}  // namespace
}  // namespace plcerr_test
