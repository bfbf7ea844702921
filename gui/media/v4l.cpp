/*
 * Opens a Video4Linux camera, sets its picture format, maps the driver's frame memory and captures
 * single frames into it. v4l_open must succeed first; then each get_next_frame chooses a frame,
 * has it filled and waits for it, after which get_frame_address points at the image. The
 * v4l_device carries the descriptor, the mapping and the current frame between the calls until
 * v4l_close.
 */
#include "gui/media/v4l.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>

#include "platform/board.h"

namespace {

// perror comes before the close, which could overwrite errno. With fd at -1 a later v4l_close does
// nothing.
int fail(v4l_device* dev, const char* what, int code) {
  if (what != nullptr) std::perror(what);
  board::close_device(dev->fd);
  dev->fd = -1;
  return code;
}

// The frames the mapped memory holds; the offset table has room for VIDEO_MAX_FRAME.
int frameCount(const v4l_device* dev) { return dev->mbuf.frames < 1 ? 1 : dev->mbuf.frames; }

}  // namespace

int v4l_open(const char* name, v4l_device* dev, int depth, int palette, int width, int height) {
  dev->map = nullptr;
  dev->fd = board::open_device(name, O_RDWR);
  if (dev->fd < 0) {
    std::perror("v4l_open:");
    dev->fd = -1;
    return kV4lOpenFailed;
  }
  if (board::device_ioctl(dev->fd, name, VIDIOCGCAP, &dev->capability) < 0)
    return fail(dev, "v4l_get_capability", kV4lNoCapability);
  if (board::device_ioctl(dev->fd, name, VIDIOCGPICT, &dev->picture) < 0)
    return fail(dev, "v4l_get_picture", kV4lNoPicture);
  // The driver's own picture settings were just read, so only depth and palette change when the
  // record is written back.
  dev->picture.depth = static_cast<uint16_t>(depth);
  dev->picture.palette = static_cast<uint16_t>(palette);
  if (board::device_ioctl(dev->fd, name, VIDIOCSPICT, &dev->picture) < 0)
    return fail(dev, "v4l_set_palette", kV4lPaletteRefused);
  dev->mmap.width = width;
  dev->mmap.height = height;
  dev->mmap.format = static_cast<unsigned>(palette);
  dev->frame_current = 0;
  dev->frame_using[0] = dev->frame_using[1] = 0;
  if (board::device_ioctl(dev->fd, name, VIDIOCGMBUF, &dev->mbuf) < 0)
    return fail(dev, "v4l_get_mbuf", kV4lNoBuffers);
  // The driver's description indexes the offset table and the mapping: checked before use.
  if (dev->mbuf.frames > VIDEO_MAX_FRAME) dev->mbuf.frames = VIDEO_MAX_FRAME;
  if (dev->mbuf.size <= 0) return fail(dev, "v4l_get_mbuf", kV4lNoBuffers);
  // get_frame_address adds an offset to the mapping unchecked, so one outside the mapping must be
  // refused here.
  for (int i = 0; i < frameCount(dev); ++i) {
    if (dev->mbuf.offsets[i] < 0 || dev->mbuf.offsets[i] >= dev->mbuf.size)
      return fail(dev, "v4l_get_mbuf", kV4lNoBuffers);
  }
  void* m = board::map_device(dev->fd, size_t(dev->mbuf.size), PROT_READ | PROT_WRITE, MAP_SHARED, 0);
  if (m == MAP_FAILED) return fail(dev, "v4l_mmap", kV4lMapFailed);
  dev->map = static_cast<unsigned char*>(m);
  std::puts("The video device was opened successfully.");
  std::fflush(stdout);
  return 0;
}

// With two or more frames only 0 and 1 are used, matching the size of frame_using. The first
// capture after opening goes to frame 1, the next to 0.
int get_next_frame(v4l_device* dev) {
  // With one frame the driver has no other to fill.
  const int f = frameCount(dev) > 1 ? dev->frame_current ^ 1 : 0;
  dev->frame_current = f;
  if (dev->frame_using[f] != 0) {
    std::fprintf(stderr, "get_grab_frame: frame %d is already used.\n", f);
    return kV4lFrameInUse;
  }
  dev->mmap.frame = static_cast<unsigned>(f);
  if (board::device_ioctl(dev->fd, "/dev/video", VIDIOCMCAPTURE, &dev->mmap) < 0) {
    std::perror("v4l_grab_frame");
    return kV4lCaptureRefused;
  }
  // The frame counts as in use from the accepted capture request until VIDIOCSYNC reports it
  // filled.
  dev->frame_using[f] = 1;
  int sync = dev->frame_current;
  if (board::device_ioctl(dev->fd, "/dev/video", VIDIOCSYNC, &sync) < 0) {
    std::perror("v4l_grab_sync");
    return kV4lSyncFailed;
  }
  dev->frame_using[dev->frame_current] = 0;
  return 0;
}

// Needs an open device. With two frames the next capture fills the other one, so this image lasts
// until the capture after that.
unsigned char* get_frame_address(v4l_device* dev) { return dev->map + dev->mbuf.offsets[dev->frame_current]; }

void v4l_close(v4l_device* dev) {
  if (dev->fd < 0) return;
  if (dev->map != nullptr) board::unmap_device(dev->map, size_t(dev->mbuf.size));
  dev->map = nullptr;
  board::close_device(dev->fd);
  dev->fd = -1;
}
