// USB cameras read frame by frame through Video4Linux version 1: a camera is opened with a picture
// format, its frame memory mapped, and each capture fills the other of two frames in turn.
#pragma once

#include "platform/v4l1.h"

// One open camera (embedded in the component that shows it). fd is -1 while closed.
struct v4l_device {
  video_capability capability;
  video_picture picture;
  video_mmap mmap;
  video_mbuf mbuf;  // frames taken at most VIDEO_MAX_FRAME
  int fd = -1;
  unsigned char* map = nullptr;
  int frame_current = 0;
  int frame_using[2] = {0, 0};
};

// Codes of v4l_open: 0 success; the step that failed otherwise. The device is closed again on
// every failure.
inline constexpr int kV4lOpenFailed = -2;
inline constexpr int kV4lNoCapability = -3;
inline constexpr int kV4lNoPicture = -4;
inline constexpr int kV4lPaletteRefused = -5;
inline constexpr int kV4lNoBuffers = -1;
inline constexpr int kV4lMapFailed = -9;
// Codes of get_next_frame.
inline constexpr int kV4lFrameInUse = -7;
inline constexpr int kV4lCaptureRefused = -8;
inline constexpr int kV4lSyncFailed = -6;

int v4l_open(const char* name, v4l_device* dev, int depth, int palette, int width, int height);
// Captures the next frame synchronously into the other mapped frame (frame 0 only, on a driver with
// one frame); 0 on success.
int get_next_frame(v4l_device* dev);
// The current frame in the mapped memory.
unsigned char* get_frame_address(v4l_device* dev);
// Unmaps the frame memory and closes the camera (fd -1); nothing when it is closed.
void v4l_close(v4l_device* dev);
