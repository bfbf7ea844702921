// The sound device of a simulated board. "/dev/dsp" and "/dev/sound/dsp" are files of the board
// (the board tool makes dev/dsp only); every PCM byte written is appended to the file. The requests
// a plain file cannot answer are answered from board.conf:
//   dsp_formats=<mask>     the SNDCTL_DSP_GETFMTS mask (default 0x18: unsigned 8 and signed 16 LE)
//   dsp_setfmt=<format>    what SNDCTL_DSP_SETFMT answers (default the format asked)
//   dsp_channels=<n,...>   accepted channel counts, the nearest answered (default any)
//   dsp_rates=<n,...>      accepted rates, the nearest answered (default any)
//   dsp_fail=<req[:v],...> requests that fail (SYNC, RESET, GETFMTS, SETFMT, CHANNELS, SPEED); with
//                          ":v" only when asked with the value v
//   dsp_paced=0|1          1 (default): a write lasts the playing time of its bytes at the
//                          negotiated format, channels and rate; a RESET ends a write in progress
// Opens, requests and their answers, and closes (with the PCM bytes taken since the open) are lines
// of log/ioctl.log.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace board::sim {

bool is_dsp_path(std::string_view abs_path);

// Opens the board file for appending; a missing file is a missing device.
int dsp_open(std::string_view abs_path, int flags);
bool dsp_owns(int fd);
int dsp_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, bool* handled);
ssize_t dsp_write(int fd, const void* buf, size_t n);
int dsp_close(int fd);

}  // namespace board::sim
