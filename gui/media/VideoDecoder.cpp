#include "gui/media/VideoDecoder.h"

#include <fcntl.h>

#include "gui/base/VGlobInfo.h"
#include "platform/board.h"
#include "platform/device_record.h"

namespace {

constexpr unsigned long kSetTeleMode = 3;

}  // namespace

const char* videoDecoderNode(int model) {
  switch (model) {
    case 32:
    case 33:
    case 34:
    case 35:
    case 230:
    case 231:
      return "/dev/tw2835";
    default:
      return "/dev/5150a";
  }
}

int setVideoTeleMode(int mode) {
  const char* node = videoDecoderNode(panelModel());
  const int fd = board::open_device(node, O_RDWR);
  if (fd < 0) return 0;
  int arg = mode;
  const int rc = board::device_ioctl_bytes(fd, node, kSetTeleMode, &arg, sizeof arg);
  board::close_device(fd);
  return rc == 0 ? 1 : 0;
}
