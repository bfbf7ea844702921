// The system registers that the launcher and the communication server use besides gui (local words
// LW and bits LB from 9000 up; LW 10000-10255 lie in battery SRAM), and the words that hold secrets,
// which a communication server never serves to another host. gui's full register map builds on
// these numbers.
#pragma once

#include <cstdint>

namespace sysreg {

// Register types of the panel's own words and bits.
inline constexpr uint8_t kTypeLwb = 249;  // bits of the local word area: word x 16 + bit
inline constexpr uint8_t kTypeLb = 254;
inline constexpr uint8_t kTypeLw = 255;

// ---- launcher ----
inline constexpr int kLbWatchdogEnable = 9145;  // set: the launcher watches the heartbeat
inline constexpr int kLwHeartbeat = 9034;       // 32-bit tick count, LW 9034-9035
inline constexpr int kLbCpuLedOff = 9160;       // holds the CPU LED in its off phase
inline constexpr int kLbRaiseMsg32 = 9904;  // command: raise system message 32 (the launcher: clock missing)
inline constexpr int kLwClearHistory = 9904;    // history clearing flags
inline constexpr int kLbWebView = 9910;         // web snapshots on
inline constexpr int kLbWebSnapshotNew = 9912;  // a new web snapshot was written
inline constexpr int kLwPixrelayPid = 9900;     // 32-bit process id of pixrelay, LW 9900-9901
inline constexpr int kLwProjectStamp = 10007;   // 32-bit, LW 10007-10008
inline constexpr int kLwComSwap = 10019;        // 1: the alternative serial device table
inline constexpr int kLwIpOctets = 10030;       // LW 10030-10033, one octet per word
inline constexpr int kLwPcLinkPort = 10034;
inline constexpr int kLwGatewayOctets = 10110;  // LW 10110-10113
inline constexpr int kLwNetmaskOctets = 10114;  // LW 10114-10117
inline constexpr int kLwProjectMedium = 10255;  // 0 flash, 1 SD card, 2 USB disk 1, 3 USB disk 2

// ---- communication server ----
inline constexpr int kLwRecipeIndex =
    9000;  // unsigned 32-bit index of the indexed recipe types, LW 9000-9001

// ---- areas ----
inline constexpr int kLwSegmentWords = 10000;  // LW 0-9999 in the shared segment
inline constexpr int kLbBits = 10000;          // LB 0-9999
inline constexpr int kLwbBits = 160000;        // the bits of LW 0-9999
inline constexpr int kFirstSramLw = 10000;     // LW 10000-10255 in battery SRAM
inline constexpr int kLwWords = 10256;
inline constexpr int kFirstSystemReg = 9000;  // another panel's server id reaches no register from here up

// ---- secrets ----
// Words that hold passwords and typed text: the grade passwords, the password entry, the texts of
// the open and the previous entry, and the account words.
struct LwRange {
  int first;
  int last;
};
inline constexpr LwRange kSecretLw[] = {
    {9040, 9041}, {9060, 9075}, {9380, 9395}, {9486, 9511}, {10022, 10027},
};

constexpr bool isSecretLw(int64_t n) {
  for (const LwRange& r : kSecretLw) {
    if (n >= r.first && n <= r.last) return true;
  }
  return false;
}

// True when an access touches a secret word: words [address, address + count x elemBytes / 2) of
// type 255 (rounded up), or the words that hold the bits [address, address + count) of type 249.
// Every other register type, and a count below 1, touches none.
constexpr bool touchesSecretLw(uint8_t regType, uint8_t elemBytes, uint32_t address, int32_t count) {
  if (count < 1) return false;
  int64_t first = 0;
  int64_t last = 0;
  if (regType == kTypeLwb && elemBytes == 0) {
    first = address / 16;
    last = (static_cast<int64_t>(address) + count - 1) / 16;
  } else if (regType == kTypeLw && elemBytes > 0) {
    const int64_t words = (static_cast<int64_t>(count) * elemBytes + 1) / 2;
    first = address;
    last = first + words - 1;
  } else {
    return false;
  }
  for (const LwRange& r : kSecretLw) {
    if (first <= r.last && last >= r.first) return true;
  }
  return false;
}

}  // namespace sysreg
