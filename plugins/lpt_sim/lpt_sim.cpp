#include "plugins/lpt_sim/lpt_sim.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool writeAll(int fd, const void* buf, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The largest job accepted: a page of dots far beyond any panel printer.
constexpr long kMaxPlaneBytes = 16L * 1024 * 1024;

int print(int fd, int, int, int width, int height, int kind, void** data) {
  if (fd < 0 || data == nullptr || width < 0 || height < 0) return 0;
  const long planeBytes = (static_cast<long>(width) + 7) / 8 * height;
  if (planeBytes > kMaxPlaneBytes) return 0;
  int planes = 0;
  size_t bytes = 0;
  switch (kind) {
    case 0:
      planes = 1;
      break;
    case 1:
      planes = 3;
      break;
    case 2:
      if (data[0] == nullptr) return 0;
      bytes = std::strlen(static_cast<const char*>(data[0]));
      break;
    default:
      return 0;
  }
  for (int i = 0; i < planes; ++i) {
    if (data[i] == nullptr) return 0;
  }
  if (planes > 0) bytes = static_cast<size_t>(planeBytes) * static_cast<size_t>(planes);
  char head[96];
  const int n =
      std::snprintf(head, sizeof head, "%s %d %d %d %zu\n", lpt_sim::kPrintHead, kind, width, height, bytes);
  if (n <= 0 || !writeAll(fd, head, static_cast<size_t>(n))) return 0;
  if (kind == 2) return writeAll(fd, data[0], bytes) ? 1 : 0;
  for (int i = 0; i < planes; ++i) {
    if (!writeAll(fd, data[i], static_cast<size_t>(planeBytes))) return 0;
  }
  return 1;
}

int feed(int fd) {
  return fd >= 0 && writeAll(fd, lpt_sim::kFeedLine, std::strlen(lpt_sim::kFeedLine)) ? 1 : 0;
}

lpt_sim::DriverBlock block = {print,
                              feed,
                              lpt_sim::kPrinterId,
                              lpt_sim::kAmplifies,
                              lpt_sim::kAmplifies,
                              lpt_sim::kPrintMode,
                              lpt_sim::kDivisor,
                              lpt_sim::kDivisor};

}  // namespace

extern "C" __attribute__((visibility("default"))) lpt_sim::DriverBlock* getPrinterInfo() { return &block; }
