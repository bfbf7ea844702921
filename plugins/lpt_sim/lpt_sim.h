// The simulated printer plug-in (lpt_drv.so): its driver block and what its routines write. The
// print routine writes each job it is given to the port descriptor (on a simulated board a file or
// FIFO that a test reads) as a text head line followed by the job's bytes; the paper feed writes a
// line of its own. Plain C calls with 32-bit integer and pointer arguments.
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

}  // namespace lpt_sim
