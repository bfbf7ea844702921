// The USB cameras of a simulated board: /dev/video0 and /dev/video1 answer the capture requests of
// the Video4Linux 1 interface (v4l1.h) from a file of raw frames.
//
// The camera is the board file dev/video0 (or dev/video1): frames one after another in the palette's
// pixel format (RGB565 for palette 3), read in a loop from the first at every open; an absent file is
// no camera. board.conf describes it: "video0=320x240,palettes=3,frames=2" (the default of a present
// file), where palettes lists the accepted palettes separated by ':' and frames is the frame count
// the buffer request reports (the frame memory holds at most 32 of them). "fail=<request>" in that
// line makes one step fail: cap, pict, spict, mbuf, map, capture or sync.
//
// The stand-in answers the capability, picture and buffer requests, owns the mapped frame memory
// (board::map_device), copies the next frame of the file into frame f on a capture request and
// returns on the wait for it. Opens, closes and captures are recorded in log/ioctl.log as
// "/dev/video0 open", "/dev/video0 close" and "/dev/video0 capture <f>".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace board::sim {

struct CameraConf {
  int width = 320;
  int height = 240;
  std::vector<int> palettes{3};
  int frames = 2;
  std::string fail;  // the request that fails, empty for none
};

bool is_video_path(std::string_view abs_path);
// The description of a camera node ("/dev/video0") from board.conf.
CameraConf camera_conf(std::string_view abs_path);
// Bytes of one pixel in a palette; 0 for a palette the stand-in does not know.
size_t palette_pixel_bytes(int palette);

// Writes a camera file of `frames` frames of a moving test pattern in RGB565 (colour bars that move
// one bar step per frame, with the frame number as a bright column), and returns false when it cannot
// be written. For the board tool and tests.
bool write_test_frames(const std::string& file, int width, int height, int frames);

int video_open(std::string_view abs_path);
bool video_owns(int fd);
int video_ioctl(int fd, unsigned long request, void* arg, bool* handled);
void* video_map(int fd, size_t length, int prot, int flags, off_t offset);
// True when addr is a mapping of the stand-in (then unmapped, its result in *rc).
bool video_unmap(void* addr, size_t length, int* rc);
int video_close(int fd);

}  // namespace board::sim
