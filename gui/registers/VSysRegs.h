// The register map of the panel's system registers: local bits LB and words LW from 9000 up (LW
// 10000-10255 in battery SRAM). Operators, the PLC, other panels and the other two programs command
// and observe gui through them. Kinds: a command is acted on by the next poll and written back to
// 0; a switch is acted on whenever it differs from the value last acted on; a value is applied on
// every poll; an option is read where it is used; a status is written by the run time only.
// The numbers that the launcher and the communication server share are in shared/.
#pragma once

#include "shared/system_registers.h"

namespace sysreg {

// ---- system bits ----
inline constexpr int kLbStartFirst = 9000;  // LB 9000-9009, status: 1 from start on
inline constexpr int kLbStartLast = 9009;
inline constexpr int kLbRecipeDownload = 9010;  // status: a recipe button downloads to the PLC
inline constexpr int kLbRecipeUpload = 9011;    // status: a recipe button uploads from the PLC
inline constexpr int kLbRecipeBusy = 9012;      // status: either recipe transfer runs
inline constexpr int kLbTouchLedPressed = 9013;
inline constexpr int kLbCpuLedPressed = 9014;
inline constexpr int kLbAlarmLedPressed = 9015;
inline constexpr int kLbPrintError = 9016;        // status; 0 at start
inline constexpr int kLbPrintRefused = 9017;      // option
inline constexpr int kLbBacklightOff = 9018;      // status
inline constexpr int kLbBacklightOn = 9019;       // status
inline constexpr int kLbPadModeFirst = 9020;      // LB 9020-9022, status: one bit per pad mode 0-2
inline constexpr int kLbPadWidthFirst = 9030;     // LB 9030-9037, status: LB 9029 + pen width
inline constexpr int kLbHideFastWin = 9040;       // switch: 1 minimizes, 0 maximizes
inline constexpr int kLbHideTaskBarWins = 9041;   // switch
inline constexpr int kLbHideWorkWin = 9042;       // switch
inline constexpr int kLbHideAllWins = 9043;       // switch
inline constexpr int kLbStoreNetSettings = 9044;  // command: network settings to the EEPROM
inline constexpr int kLbReboot = 9045;            // command; 0 at start
inline constexpr int kLbGradeRefused = 9046;      // status; 0 at start
inline constexpr int kLbStoreSettings = 9050;     // command: settings block to SRAM
inline constexpr int kLbWakeOnly = 9051;          // option; start 1
inline constexpr int kLbNoWinReport = 9052;       // option
inline constexpr int kLbTouchPressed = 9053;      // status
inline constexpr int kLbEntryPlaceFirst = 9060;   // LB 9060-9069, status
inline constexpr int kLbEntryPlaceLast = 9069;
inline constexpr int kLbEntryPlaceExFirst = 9080;  // LB 9080-9081, status
inline constexpr int kLbEntryPlaceExLast = 9081;
inline constexpr int kLbLightStepFirst = 9091;  // LB 9091-9094, command: contrast and backlight steps
inline constexpr int kLbLightStepLast = 9094;
inline constexpr int kLbPinyin = 9100;            // switch
inline constexpr int kLbCutLongText = 9102;       // option
inline constexpr int kLbTrendWatch = 9110;        // option; 0 at start
inline constexpr int kLbMacroRunning = 9118;      // status
inline constexpr int kLbBeep1 = 9120;             // command
inline constexpr int kLbBeep2 = 9121;             // command
inline constexpr int kLbLw9020Written = 9122;     // status: set whenever LW 9020 is written
inline constexpr int kLbEventPrintLf = 9123;      // option
inline constexpr int kLbAlarmNumbered = 9124;     // option
inline constexpr int kLbRestartBaseOrder = 9129;  // command
inline constexpr int kLbClearRecipe = 9130;       // command (range in LW 9260-9263)
inline constexpr int kLbWinOpenNotify = 9131;     // option
inline constexpr int kLbPrinting = 9132;          // status
inline constexpr int kLbPrintOption = 9133;       // option
inline constexpr int kLbBatteryLow = 9134;        // status; 0 at start
inline constexpr int kLbEntryInterlock = 9135;    // option; start 1
inline constexpr int kLbSkipDeadPlcs = 9136;      // value
inline constexpr int kLbSwapTextBytes = 9137;     // option
inline constexpr int kLbAsciiText = 9138;         // option
inline constexpr int kLbBaseWinClosed = 9139;     // status
inline constexpr int kLbCapsLock = 9140;          // option
inline constexpr int kLbStopBeep = 9141;          // command
inline constexpr int kLbRestartAllOrder = 9142;   // command
inline constexpr int kLbUsbPrinter = 9143;        // status
inline constexpr int kLbNoValueRepaint = 9144;    // option
inline constexpr int kLbCopyJob = 9150;           // command
inline constexpr int kLbUploadLocked = 9151;      // status
inline constexpr int kLbFolderTree = 9152;        // switch
inline constexpr int kLbSdPresent = 9153;         // status
inline constexpr int kLbUsb1Present = 9154;       // status
inline constexpr int kLbUsb2Present = 9155;       // status
inline constexpr int kLbClearDiskFirst = 9156;    // LB 9156-9158, command
inline constexpr int kLbClearDiskLast = 9158;
inline constexpr int kLbCopyFromLw9300 = 9159;  // option
inline constexpr int kLbEntryLeftAlign = 9161;  // option
inline constexpr int kLbTextAlpha = 9162;       // value
inline constexpr int kLbScreenTurn = 9163;      // switch
inline constexpr int kLbVideoStandard = 9164;   // switch
inline constexpr int kLbLogin = 9165;           // command
inline constexpr int kLbLogout = 9166;          // command
inline constexpr int kLbAddUser = 9167;         // command
inline constexpr int kLbDeleteUser = 9168;      // command
inline constexpr int kLbChangePassword = 9169;  // command
inline constexpr int kLbValueCheck1 = 9900;     // option
inline constexpr int kLbValueCheck2 = 9901;     // option
inline constexpr int kLbTtfReady = 9902;        // status and command
inline constexpr int kLbGpioIn0 = 9905;         // status
inline constexpr int kLbGpioIn57 = 9906;        // status
inline constexpr int kLbGpioOut54 = 9907;       // switch
inline constexpr int kLbGpioOut85 = 9908;       // switch
inline constexpr int kLbWebGif = 9911;          // switch and option

// ---- system words ----
inline constexpr int kLwNumMax = 9002;            // 32-bit, LW 9002-9003, status
inline constexpr int kLwNumMin = 9004;            // 32-bit, LW 9004-9005, status
inline constexpr int kLwPadMode = 9006;           // value 0-2
inline constexpr int kLwPadWidth = 9007;          // value 1-8
inline constexpr int kLwPadColour = 9008;         // value, LW 9008-9009
inline constexpr int kLwExtClock = 9010;          // option, LW 9010-9017
inline constexpr int kLwRaiseLb9122 = 9020;       // command: any write sets LB 9122
inline constexpr int kLwTouchX = 9030;            // status
inline constexpr int kLwTouchY = 9031;            // status
inline constexpr int kLwPassword = 9040;          // 32-bit command, LW 9040-9041
inline constexpr int kLwGrade = 9042;             // status
inline constexpr int kLwGradeCeiling = 9043;      // command
inline constexpr int kLwSetGrade = 9044;          // command
inline constexpr int kLwBaseWin = 9050;           // status
inline constexpr int kLwPrintParam = 9054;        // 32-bit option, LW 9054-9055
inline constexpr int kLwEntryText = 9060;         // status, 16 words
inline constexpr int kLwGuiFileSize = 9088;       // 32-bit status
inline constexpr int kLwProjectTime = 9091;       // status, 3 words
inline constexpr int kLwFileDates = 9094;         // status, three 32-bit dates
inline constexpr int kLwOffsetWin = 9100;         // switch
inline constexpr int kLwOffsetValue = 9101;       // switch
inline constexpr int kLwLanguage = 9130;          // switch
inline constexpr int kLwHeapStats = 9134;         // status, LW 9134-9139
inline constexpr int kLwBacklightDegree = 9140;   // switch 0-32
inline constexpr int kLwContrastDegree = 9141;    // switch 0-32
inline constexpr int kLwProfibus = 9145;          // value
inline constexpr int kLwPixrelayStatus = 9146;    // value
inline constexpr int kLwRaiseMsg31 = 9147;        // value
inline constexpr int kLwWordOrder = 9148;         // option: 1 stores 32-bit LW 8000-8999 high word first
inline constexpr int kLwPinyinPage = 9150;        // value
inline constexpr int kLwPinyinLetters = 9152;     // status, 16 words
inline constexpr int kLwCaretPage = 9170;         // value
inline constexpr int kLwNumMaxText = 9180;        // status, 8 words
inline constexpr int kLwNumMinText = 9190;        // status, 8 words
inline constexpr int kLwTrendSample = 9200;       // status, LW 9200-9205
inline constexpr int kLwTrendValues = 9210;       // status
inline constexpr int kLwClearRecipeFirst = 9260;  // 32-bit option
inline constexpr int kLwClearRecipeCount = 9262;  // 32-bit option
inline constexpr int kLwPlcMask = 9264;           // status, 32 words
inline constexpr int kLwMsgMask = 9296;           // value, 64 bits
inline constexpr int kLwUsbDir = 9300;            // status and option, 32 words
inline constexpr int kLwUsbFile = 9332;           // status and option, 32 words
inline constexpr int kLwBrowserFunction = 9364;   // status
inline constexpr int kLwPackageProject = 9365;    // status and option
inline constexpr int kLwFileCommand = 9366;       // command: 1 copy, 2 cut, 3 paste
inline constexpr int kLwConfirmAnswer = 9370;     // status: 1 confirm, 2 cancel
inline constexpr int kLwWatchedNotify = 9375;     // status, LW 9375-9377
inline constexpr int kLwPrevEntryText = 9380;     // status, 16 words
inline constexpr int kLwPanelMask = 9400;         // status, 16 words
inline constexpr int kLwPlcIdTable = 9416;        // status, 16 words
inline constexpr int kLwNoResponse = 9432;        // status, LW 9432-9463
inline constexpr int kLwVolume = 9464;            // switch 0-100
inline constexpr int kLwMacroTimeout = 9465;      // option
inline constexpr int kLwCaptureTitle = 9470;      // option, 16 words
inline constexpr int kLwUserName = 9486;          // option, 16 words
inline constexpr int kLwUserPassword = 9502;      // 32-bit option
inline constexpr int kLwUserRights = 9504;        // 32-bit status
inline constexpr int kLwNewUserRights = 9506;     // 32-bit option
inline constexpr int kLwNewUserLogout = 9508;     // 32-bit option
inline constexpr int kLwPasswordConfirm = 9510;   // 32-bit option
inline constexpr int kLwTextPadView = 9520;       // status, LW 9520-9521

// Words that other Parts watch (LW 8000-8999): writes are announced.
inline constexpr int kLwWatchedFirst = 8000;
inline constexpr int kLwWatchedLast = 8999;

// ---- battery SRAM words ----
inline constexpr int kLwClockCopy = 10000;  // LW 10000-10006: s, min, h, day, month, year, weekday
inline constexpr int kLwClockCopyLast = 10006;
inline constexpr int kLwCheckWord = 10009;
inline constexpr int kLwSettingsFirst = 10010;  // LW 10010-10181: the stored settings block
inline constexpr int kLwBeepOption = 10012;
inline constexpr int kLwEventCount = 10015;
inline constexpr int kLwLibLanguage = 10017;
inline constexpr int kLwEventNext = 10018;
inline constexpr int kLwGradePasswords = 10022;    // LW 10022-10027
inline constexpr int kLwStoredPlcMask = 10076;     // 32 words
inline constexpr int kLwStoredPanelMask = 10150;   // 16 words
inline constexpr int kLwStoredPlcIdTable = 10166;  // 16 words

}  // namespace sysreg
