// The frame buffer of a simulated board: dev/fb0 is a regular file mapped shared, and the requests
// a plain file cannot answer (FBIOGET_VSCREENINFO, FBIOGET_FSCREENINFO) are answered from board.conf:
//   fb=<width>x<height>x<bits>   (default 800x480x16)
//   fb_start=<address>           optional start address of the frame-buffer memory; its low 12 bits are
//                                the page offset, and the file holds that offset plus the frame
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace board::sim {

struct FbGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  uint32_t start = 0;        // smem_start
  uint32_t page_offset = 0;  // start % 4096: where the frame begins in the file
  uint32_t line_length = 0;  // bytes per row
  uint32_t frame_bytes = 0;  // smem_len
};

// The geometry board.conf gives; nullopt when the fb setting is malformed.
std::optional<FbGeometry> fb_geometry();

std::string fb_file_path();

// Makes dev/fb0 hold page offset + frame bytes (zeros where it grows). For the board tool.
bool init_fb_file();

// FBIOGET_VSCREENINFO and FBIOGET_FSCREENINFO for an open dev/fb0 (the file grows to the frame
// size when it is shorter, so a mapping of the answered length never faults). Other requests:
// *handled = false.
int fb_device_ioctl(int fd, unsigned long request, void* arg, bool* handled);

}  // namespace board::sim
