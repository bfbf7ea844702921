// The simulated printer plug-in (lpt_drv.so): its driver block and what its routines write. Plain C
// calls with 32-bit integer and pointer arguments.
//
// Without lpt_drv.conf in the working folder the block is fixed (kPrinterId, magnifications and
// divisors 1, threshold, monochrome); the print routine writes each job to the port descriptor (on a
// simulated board a file or FIFO that a test reads) as a text head line followed by the job's bytes,
// and the paper feed writes a line of its own.
//
// With lpt_drv.conf (lines key=value, read when the plug-in is asked for its block, so at every
// job) the block comes from the file and the routines write only what they are given: a PBM (P4)
// of the matrix for kind 0, three PBMs (cyan, magenta, yellow) for kind 1, the text for kind 2;
// the feed writes nothing. Keys (a missing or unreadable one keeps the fixed value):
//   id, w_amplifies, h_amplifies, print_mode, w_divisor, h_divisor   the block's number words
//   print=none | <result>           no print routine, or what it gives (not 1: nothing written)
//   feed=none | <r1>,<r2>,...       no feed routine, or what its calls of one job give, the last
//                                   repeating
// A port that is a plain file collects the jobs one after the other (each is written at its end).
// Either way every call is one line of log/printer.log on a simulated board:
//   "print <kind> <width> <height> <bytes> <result>" and "feed <result>".
#pragma once

#include <cstdint>

namespace lpt_sim {

// print(port, 0, 0, width in dots, height in dots, data kind, address of the data pointer):
// kind 0 one bit matrix (height rows of (width + 7) / 8 bytes), kind 1 three such planes (cyan,
// magenta, yellow), kind 2 a NUL-terminated text (width and height 0). 1 printed, 0 failed.
using PrintFunc = int (*)(int fd, int x, int y, int width, int height, int kind, void** data);
// 1 fed, 0 failed.
using FeedFunc = int (*)(int fd);

// Eight words in the order of the print pipeline's driver block; pointers stay native.
struct DriverBlock {
  PrintFunc print;
  FeedFunc feed;
  int32_t id;
  int32_t wAmplifies;
  int32_t hAmplifies;
  int32_t printMode;
  int32_t wDivisor;
  int32_t hDivisor;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DriverBlock) == 32, "eight 32-bit words on the panel");
#endif

// The values of the block's number fields.
inline constexpr int32_t kPrinterId = 0x4C50;  // "LP"
inline constexpr int32_t kAmplifies = 1;
inline constexpr int32_t kPrintMode = 0;  // threshold, monochrome
inline constexpr int32_t kDivisor = 1;

// What the routines write. The print head line is "LPTSIM PRINT <kind> <width> <height> <bytes>\n",
// followed by exactly <bytes> bytes of the job.
inline constexpr const char* kPrintHead = "LPTSIM PRINT";
inline constexpr const char* kFeedLine = "LPTSIM FEED\n";

inline constexpr const char* kConfName = "lpt_drv.conf";
inline constexpr const char* kLogName = "printer.log";

}  // namespace lpt_sim
