/*
 * Answers requests by device name instead of by descriptor. named_device_request picks the
 * handler, which logs the request and puts the result in *rc; true means it was answered. On a
 * simulated board device_ioctl_bytes tries that first, then logs any other request with its
 * argument in hex and reports success.
 */
#include "platform/sim_requests.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/board.h"
#include "platform/device_record.h"

namespace board::sim {
namespace {

// Second numbers that usb_request takes as the same two requests as kUsbReconnect and kUsbStatus.
constexpr unsigned long kUsbReconnectOther = 1;
constexpr unsigned long kUsbStatusOther = 0;

// Takes any request number and succeeds. Only the threshold's argument is read through the
// pointer, with null logged as 0.
bool touch_request(unsigned long request, void* arg, int* rc) {
  char buf[96];
  if (request == kTouchThresholdRequest) {
    uint32_t v = 0;
    if (arg != nullptr) std::memcpy(&v, arg, sizeof v);
    std::snprintf(buf, sizeof buf, "/dev/ads7846 0x%lx %u", request, unsigned(v));
  } else {
    // The driver takes these arguments as values.
    std::snprintf(buf, sizeof buf, "/dev/ads7846 0x%lx %ld", request, long(reinterpret_cast<intptr_t>(arg)));
  }
  board::log_line("ioctl.log", buf);
  *rc = 0;
  return true;
}

// A missing file, or one that does not start with a number, counts as state 0.
int usb_state() {
  std::ifstream in(board::path("/dev/usb.state"));
  int v = 0;
  if (!(in >> v)) return 0;
  return v;
}

bool usb_request(unsigned long request, void* arg, int* rc) {
  const bool reconnect = request == kUsbReconnect || request == kUsbReconnectOther;
  const bool status = request == kUsbStatus || request == kUsbStatusOther;
  // Unlike touch_request, this refuses numbers it does not know and leaves *rc alone.
  if (!reconnect && !status) return false;
  char buf[64];
  if (status) {
    if (arg == nullptr) {
      errno = EFAULT;
      *rc = -1;
      return true;
    }
    const int v = usb_state();
    // arg must have room for a whole int.
    std::memcpy(arg, &v, sizeof v);
    std::snprintf(buf, sizeof buf, "/dev/ttygserial 0x%lx %d", request, v);
  } else {
    std::snprintf(buf, sizeof buf, "/dev/ttygserial 0x%lx", request);
  }
  board::log_line("ioctl.log", buf);
  *rc = 0;
  return true;
}

}  // namespace

bool named_device_request(std::string_view dev_name, unsigned long request, void* arg, int* rc) {
  if (dev_name == "/dev/ads7846") return touch_request(request, arg, rc);
  if (dev_name == "/dev/ttygserial") return usb_request(request, arg, rc);
  return false;
}

}  // namespace board::sim

namespace board {

int device_ioctl_bytes(int fd, std::string_view dev_name, unsigned long request, void* arg, size_t size) {
  if (!simulated()) return ::ioctl(fd, request, arg);
  int rc = 0;
  if (sim::named_device_request(dev_name, request, arg, &rc)) return rc;
  std::string rec(dev_name);
  char head[32];
  std::snprintf(head, sizeof head, " 0x%lx ", request);
  rec += head;
  const auto* p = static_cast<const uint8_t*>(arg);
  // size must not exceed the buffer behind arg. The bytes are only read, so the caller's buffer
  // stays as it was; a null arg logs none.
  for (size_t i = 0; p != nullptr && i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", p[i]);
    rec += hex;
  }
  log_line("ioctl.log", rec);
  return 0;
}

}  // namespace board
