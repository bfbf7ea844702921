// The records and requests of version 1 of the Video4Linux capture interface, which the system's
// kernel headers no longer carry. Written from the interface's published field lists; the layout is
// the C layout the driver expects (all fields are 16- or 32-bit, so it is the same on 32 and 64 bits).
#pragma once

#include <linux/ioctl.h>

#include <cstdint>

inline constexpr int VIDEO_MAX_FRAME = 32;

// Capability types (video_capability::type).
inline constexpr int VID_TYPE_CAPTURE = 1;

// Palettes (video_picture::palette, video_mmap::format).
inline constexpr uint16_t VIDEO_PALETTE_GREY = 1;
inline constexpr uint16_t VIDEO_PALETTE_HI240 = 2;
inline constexpr uint16_t VIDEO_PALETTE_RGB565 = 3;
inline constexpr uint16_t VIDEO_PALETTE_RGB24 = 4;
inline constexpr uint16_t VIDEO_PALETTE_RGB32 = 5;
inline constexpr uint16_t VIDEO_PALETTE_RGB555 = 6;
inline constexpr uint16_t VIDEO_PALETTE_YUV422 = 7;
inline constexpr uint16_t VIDEO_PALETTE_YUYV = 8;
inline constexpr uint16_t VIDEO_PALETTE_UYVY = 9;

struct video_capability {
  char name[32];
  int type;
  int channels;
  int audios;
  int maxwidth;
  int maxheight;
  int minwidth;
  int minheight;
};
static_assert(sizeof(video_capability) == 60);

struct video_picture {
  uint16_t brightness;
  uint16_t hue;
  uint16_t colour;
  uint16_t contrast;
  uint16_t whiteness;
  uint16_t depth;
  uint16_t palette;
};
static_assert(sizeof(video_picture) == 14);

// A capture request: which mapped frame to fill, at what size and in which palette.
struct video_mmap {
  unsigned int frame;
  int height;
  int width;
  unsigned int format;
};
static_assert(sizeof(video_mmap) == 16);

// The driver's frame memory: its total size, the number of frames and where each starts.
struct video_mbuf {
  int size;
  int frames;
  int offsets[VIDEO_MAX_FRAME];
};
static_assert(sizeof(video_mbuf) == 136);

#define VIDIOCGCAP _IOR('v', 1, struct video_capability)
#define VIDIOCGPICT _IOR('v', 6, struct video_picture)
#define VIDIOCSPICT _IOW('v', 7, struct video_picture)
#define VIDIOCSYNC _IOW('v', 18, int)
#define VIDIOCMCAPTURE _IOW('v', 19, struct video_mmap)
#define VIDIOCGMBUF _IOR('v', 20, struct video_mbuf)
