// What the settings service of gui needs beside the settings block: the field offsets it reads, the
// project file's own settings block, the beeper table, the countdown state and the hooks through
// which it reaches the accounts, the text alpha and the base screen, which later layers connect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"

// Byte offsets of the settings block (glob_append_info) used by the settings service.
namespace glob_field {
inline constexpr size_t kColorBits = 0;     // 32-bit: 16 a colour project
inline constexpr size_t kSaverMinutes = 4;  // 32-bit
inline constexpr size_t kWinCount = 8;      // 32-bit: entries of the window offset table
inline constexpr size_t kBaseWinNo = 12;    // 32-bit
inline constexpr size_t kFastWinNo = 16;    // 32-bit
inline constexpr size_t kComWinNo = 20;     // 32-bit
inline constexpr size_t kCommonWinFlag = 24;
inline constexpr size_t kPopupWinFlag = 25;
inline constexpr size_t kLanguage = 28;       // 16-bit
inline constexpr size_t kLanguageCount = 30;  // 16-bit
inline constexpr size_t kUploadBlock = 32;    // 64 bytes
inline constexpr size_t kUploadBlockSize = 64;
inline constexpr size_t kGradePasswords = 96;  // three 32-bit
inline constexpr size_t kCursorColour = 112;   // 32-bit: the entry caret's colour
inline constexpr size_t kBeepOption = 116;     // 32-bit
inline constexpr size_t kVertical = 128;       // 32-bit: non-zero a vertically mounted project
inline constexpr size_t kUploadAllowed = 132;  // 32-bit
inline constexpr size_t kReturnWin = 236;      // 32-bit
inline constexpr size_t kReturnMinutes = 240;  // 32-bit
inline constexpr size_t kRememberWin = 248;    // 32-bit
inline constexpr size_t kConfirmWin = 252;     // 32-bit: the operation-confirm window
inline constexpr size_t kExtraFirst = 260;     // 52 bytes kept in SRAM
inline constexpr size_t kExtraSize = 52;
inline constexpr size_t kClockSource = 320;  // 32-bit
inline constexpr size_t kAlphTag = 336;
inline constexpr size_t kSysInfoTexts = 340;  // 32-bit: file offset of the system-message texts
inline constexpr size_t kFtpTag = 352;
inline constexpr size_t kFtpPassword = 356;
inline constexpr size_t kFtpPasswordSize = 8;
inline constexpr size_t kScrCapMedium = 364;   // 32-bit: 1 SD card, 2 USB disk 1, 3 USB disk 2
inline constexpr size_t kUserCount = 368;      // 32-bit
inline constexpr size_t kUserOffsets = 372;    // 32-bit each
inline constexpr unsigned kMaxUsers = 32;      // the project's operators
inline constexpr unsigned kMaxUserSlots = 64;  // a larger count is no account table
inline constexpr size_t kSwdTag = 508;         // "swd"
inline constexpr size_t kScrollBarWidth = 511;
}  // namespace glob_field
static_assert(glob_field::kUserOffsets + 4 * glob_field::kMaxUsers <= AppendGlobInfo::kIoctTag);

inline constexpr int kMinScrollBarWidth = 20;
inline constexpr int kExtRtcFormatVersion = 24;  // the clock source counts above this version
inline constexpr int kWinReturnFormatVersion = 24;

// Calls into layers built later (accounts, text alpha, function keys). Each is optional: a hook
// left null is not called, and the window return then remembers nothing.
struct SettingsHooks {
  void (*clearRunTimeUsers)() = nullptr;                                 // VUserFile::clearInf
  void (*initUsers)(const unsigned* offsets, unsigned count) = nullptr;  // VAuthUserInf::init
  void (*textAlphaOn)() = nullptr;                                       // VTxtAlphaInf::flag bit 0
  int (*currentBaseWin)() = nullptr;                                     // the base screen's window
  // Switches the base screen from current to target by VCmpFunction::exeSwBaseWin's rules.
  int (*switchBaseWin)(int current, int target) = nullptr;
};
extern SettingsHooks settingsHooks;

// The settings block of the project file HMI0.hmi (OpenHmiFile) into *out: 1, or 0 when the file
// does not open, an offset of its chain leads outside the file or a read is short (*out unchanged).
int LoadHmiGlibInf(AppendGlobInfo* out);
// The upload-allowed word of that block; 0 when it cannot be read.
int CanPrjUpload();

// The FTP daemon commands that exeFtpCmd runs for a settings block: "ftpd on" and the password
// script with the password as one argument (marked secret for the command record), or "ftpd off".
struct FtpCommandLine {
  std::vector<std::string> argv;
  uint32_t secretArgs = 0;  // bit i: argv[i] is a secret
};
std::vector<FtpCommandLine> ftpCommandLines(const AppendGlobInfo& settings);

// Beeper lines: BeepGpio gives the row of a panel model, the row the line of a sound kind 0-9
// (0 = none).
inline constexpr int kBeepRows = 6;
inline constexpr int kBeepKinds = 10;
extern const uint8_t beepGpioLines[kBeepRows][kBeepKinds];
extern const std::array<uint8_t, 256> BeepGpio;
int beepLine(int model, int kind);

// The countdown state, in ticks (negative: passed 0, nothing happens until reloaded), the base
// window a window return left (-1 none) and the download port last written to the EEPROM.
int curScreenSaveTime();
int curWinSaveTime();
int srcretBaseWinNo();
int savedDownPort();
// Back to the start values (the countdowns 0, no window, no loop beep, port 0). Tests only.
void resetSettingsState();
