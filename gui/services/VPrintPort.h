// The printer's port before each print job: open it, set a serial printer's line from the project's
// settings, and load the printer plug-in "./lpt_drv.so", whose entry getPrinterInfo gives the block
// of driver routines (PrinterDriverInfo, the print pipeline's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The block getPrinterInfo returns: eight 32-bit words on the panel, routine pointers native. The
// plug-in owns it; it is read only while the plug-in is loaded.
struct PrinterDriverInfo {
  // (port, 0, 0, width in dots, height in dots, data kind, address of the data pointer): 1 printed.
  using PrintFunc = int (*)(int fd, int x, int y, int width, int height, int kind, void** data);
  // (port): 1 fed.
  using FeedFunc = int (*)(int fd);

  PrintFunc _pFPrint;     // null: no job can print
  FeedFunc _pFPaperFeed;  // null: no feeding
  int32_t _id;            // printer model; a job prints only on the configured one
  int32_t _wAmplifies;    // horizontal magnification numerator
  int32_t _hAmplifies;    // vertical magnification numerator
  int32_t _printMode;     // bits 0-2 binarisation method, bits 3-5 colour kind
  int32_t _wDivisor;      // horizontal denominator; below 1 counts as 1
  int32_t _hDivisor;      // vertical denominator; below 1 counts as 1

  int method() const { return _printMode & 7; }
  int colourKind() const { return (_printMode >> 3) & 7; }
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PrinterDriverInfo) == 32, "eight 32-bit words on the panel");
#endif

// The print thread's context of one job.
struct TmpPrintInfo {
  PrinterDriverInfo* pDrvInfo = nullptr;  // the block getPrinterInfo returned
  int fd = -1;                            // the open port
  void* handle = nullptr;                 // the loaded plug-in
};

// The serial printer settings: 8 bytes at byte 220 of the settings block, present from project
// format version 23.
struct VPrintPortPrm {
  static constexpr size_t kSize = 8;
  static constexpr size_t kSettingsAt = 220;
  static constexpr uint32_t kFromVersion = 23;

  uint32_t baud = 0;     // 0-3
  uint8_t dataBits = 0;  // 4
  uint8_t parity = 0;    // 5: 0 none, 1 odd, 2 even (the letters of "NOE")
  uint8_t stopBits = 0;  // 6
  uint8_t spare = 0;     // 7

  // The caller provides kSize bytes.
  static VPrintPortPrm decode(const uint8_t* p);
  void encode(uint8_t* out) const;
};

using PrintPortSetup = int (*)(int fd, const void* settings);
struct PrintPort {
  const char* device;    // panel path
  PrintPortSetup setup;  // null: the port needs no set-up
};
// By port index: 0 parallel, 1 and 2 the serial ports COM1 and COM2, 3 USB, 4 COM0.
extern const std::array<PrintPort, 5> PrintPortTable;

inline constexpr const char* kPrinterPlugin = "./lpt_drv.so";
inline constexpr const char* kPrinterEntry = "getPrinterInfo";

// Opens port `port` (0-4) write-only into info, sets it up when the table says so (with the
// project's settings, or none for projects older than format version 23), loads the plug-in with
// immediate binding and keeps the block that getPrinterInfo returns. 1 when all of it succeeded:
// the caller then owns the port and the plug-in (releasePrintMode). Else 0, with nothing left open
// or loaded and info reset.
int loadPrintMode(TmpPrintInfo* info, int port);
// The same with the settings given (null: none).
int loadPrintMode(TmpPrintInfo* info, int port, const void* settings);
// Closes the port and unloads the plug-in of a context that loadPrintMode filled; resets it.
void releasePrintMode(TmpPrintInfo* info);

// The project's settings for loadPrintMode: bytes 220-227 of glob_append_info from format version
// 23 on (glob_start_area word 2), else null.
const void* printPortSettings();

// Line set-up of a serial printer. 1 when settings is null (nothing to do). Else a rate of the
// table sets the speed (another rate keeps it) and the character format is set; 1 when that was
// done, 0 for a parity above 2, a speed that could not be applied or a format that was refused.
int SetPrintPrmCom(int fd, const void* settings);
