// System messages and system words as every floor gives them. The messages are a fixed table
// indexed 0-35 that any thread raises and withdraws by index, kept as the bits of two atomic words;
// the PLC error state (VPLCErrInfo) shows the newest raised one. The system words belong to the
// panel's local-word space (VLwObj), which installs its writers here when it is part of the
// program; until then nothing is published, as before its segment is mapped.
#pragma once

#include <atomic>
#include <cstdint>

class VSysMsg {
 public:
  static constexpr int kInfoBits = 64;
  static constexpr int kInfoCount = 36;  // messages 0-35
  enum : int {
    kMsgSystemError = 0,
    kMsgPlcResponseError = 1,
    kMsgPlcNoResponse = 2,
    kMsgBufferFull = 3,
    kMsgSocketConnectError = 4,
    kMsgSocketCommError = 5,
    kMsgMacroError = 6,
    kMsgPrintError = 7,
    kMsgSendPackageError = 8,
    kMsgMemoryShortage = 9,
    kMsgBcdOverflow = 10,
    kMsgMacroTimeout = 11,
    kMsgSwitchWindowFailed = 12,
    kMsgCrashInt = 13,
    kMsgSramOverflow = 14,
    kMsgWaitingToPrint = 15,
    kMsgServerNotReady = 16,
    kMsgBatteryLow = 17,
    kMsgTransmitFailed = 18,
    kMsgDataInputFailed = 19,
    kMsgDeviceError = 20,
    kMsgCopyingFile = 21,
    kMsgCopyFailed = 22,
    kMsgInvalidFile = 23,
    kMsgPasswordError = 24,
    kMsgSdFull = 25,
    kMsgUsb1Full = 26,
    kMsgUsb2Full = 27,
    kMsgProfibusError = 28,
    kMsgPixrelayError = 29,
    kMsgNoText = 30,
    kMsgCrashFpe = 31,
    kMsgHistoryNoResponse = 32,
    kMsgRtcDeviceError = 33,
    kMsgInvalidUserName = 34,
    kMsgOperationComplete = 35,
  };
  // Not a message: the option that skips requests to non-answering PLCs (from LB 9136).
  static constexpr int kSkipDeadPlcsBit = 37;

  // Bit i of word i / 32 set = message i raised.
  static std::atomic<uint32_t> errorInfoCode[2];
  // Same numbering; a set bit keeps the message from being raised (from LW 9296-9299).
  static std::atomic<uint32_t> maskCtrl[2];

  // Raises message `index` unless maskCtrl holds it off or the panel model never shows it (the
  // communication messages 1, 2, 4, 5 and 16 on models 52-55 and 232); indexes outside 0-63 are
  // ignored. Callable from any thread.
  static void trigErrorInfo(int index);
  // Withdraws message `index` (its cause has cleared); outside 0-63 ignored.
  static void clearErrorInfo(int index);
  // 1 while message `index` is raised.
  static int isErrorInfo(int index);
  // 1 when neither message 1 nor message 2 is raised.
  static int isPlcComOk();
  // Whether the model never raises message `index`.
  static bool modelHidesMsg(int model, int index);
};

// The few system words that floors below the register spaces publish.
class VSysWord {
 public:
  struct Writers {
    // LW addr (the low half) and addr + 1 (the high half): 1 written, 0 refused.
    int (*write2)(int lwAddr, uint32_t value) = nullptr;
    // Whether the calling thread holds the semaphore that guards the words.
    bool (*semHeldByThisThread)() = nullptr;
    // The clock copy LW 10000-10006 from the system clock: 1 written, else 0.
    int (*setClockCopy)() = nullptr;
  };
  // At static start-up, by the local-word space.
  static void install(const Writers& w);

  // Through the installed writers; 0 (false) without them.
  static int write2(int lwAddr, uint32_t value);
  static bool semHeldByThisThread();
  static int setClockCopy();
};
