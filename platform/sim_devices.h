// Routing of device calls to the stand-ins of a simulated board (gpio_sim, i2c_sim, fb_sim, dsp_sim,
// video_sim).
// board::open_device, device_ioctl, device_read, device_write and close_device call these only on a
// simulated board; a descriptor they did not open passes through unchanged.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace board::sim {

enum class Device { none, gpio, pwm0, pwm1, i2c, fb, dsp, mtd, input, video };

// The stand-in that serves a panel device path: /dev/gpio-mmap (the GPIO register file), /dev/pwm0,
// /dev/pwm1, /dev/i2c, /dev/fb0, the sound device (/dev/dsp, /dev/sound/dsp) and the raw flash partitions
// (/dev/mtd<N>, mtd_sim), the cameras (/dev/video0, /dev/video1, video_sim), and the input FIFOs
// (/dev/ads7846, /dev/gpio_keyboard, /dev/mouse, /dev/tty1), read as they are, whose writes are recorded in
// log/ioctl.log and never reach the FIFO. /dev/mem is not among them: a mapping at a physical address cannot
// be served by a file offset, so it stays whatever the board folder holds (normally absent).
Device device_for_path(std::string_view abs_path);

// Opens a stand-in device; the descriptor is remembered so that later calls reach the stand-in.
int open_sim_device(Device d, std::string_view abs_path, int flags, int mode);

// Each returns true when the call belonged to a stand-in (its result in *rc).
bool sim_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, int* rc);
bool sim_read(int fd, void* buf, size_t n, ssize_t* rc);
bool sim_write(int fd, const void* buf, size_t n, ssize_t* rc);
bool sim_close(int fd, int* rc);
// Mappings of a stand-in's memory (the cameras' frame memory); false when fd or addr is not one.
bool sim_map(int fd, size_t length, int prot, int flags, off_t offset, void** out);
bool sim_unmap(void* addr, size_t length, int* rc);

}  // namespace board::sim
