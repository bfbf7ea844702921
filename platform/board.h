// The one place that knows whether the programs run on a panel or on a simulated board.
// Every fixed absolute path, device access and external command goes through here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct termios;

namespace board {

// PANEL_ROOT, without a trailing slash; empty on a real panel (root "/").
const std::string& root();
bool simulated();

// Maps a fixed absolute path of the panel to the board folder. A path that is not absolute, or
// that would climb out of the board with "..", yields an empty string, which no open accepts.
std::string path(std::string_view abs_path);

// Lexically normalises `name` and joins it below `base`. Refused (nullopt) when the result leaves
// `base`: ".." climbing above it, or an absolute name outside it. Symbolic links that lead out
// of `base` are refused as well when the joined path exists.
std::optional<std::string> join_inside(std::string_view base, std::string_view name);

// Board settings (board.conf: key=value lines). Read once; reload() re-reads after a test changes
// the file.
std::optional<std::string> setting(std::string_view key);
int64_t setting_int(std::string_view key, int64_t fallback);
void reload_settings();

// Appends one line to log/<name> of the board folder (simulated board only; a no-op on a panel).
void log_line(std::string_view log_name, std::string_view line);

// Runs a program from an argument vector, never through a shell. On a simulated board the vector is
// recorded in log/commands.log; cp, mv, rm and mkdir act on board paths themselves, anything else
// only is recorded. Returns the exit status (0 success), or -1 when the command could not run or a
// path left the board.
int run(const std::vector<std::string>& argv);
// The same for a vector that carries secrets: bit i of secret_args marks argv[i], which the record
// in log/commands.log shows as "***" (the program still gets it whole).
int run(const std::vector<std::string>& argv, uint32_t secret_args);

// Flushes every file system to its medium (sync) on a panel. A simulated board flushes nothing of
// the host: the caller's own fsync of the file and its folder stands for it.
void flush_file_systems();

// Opens a device by its panel path. Input devices that are FIFOs on a simulated board are opened
// read-write so that open never blocks.
int open_device(std::string_view abs_path, int flags, int mode = 0600);

// A device request. On a simulated board a request that a plain file or FIFO cannot answer is
// recorded in log/ioctl.log and succeeds; on a panel it is the real ioctl.
int device_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg);

// Terminal settings of a device (tcsetattr). On a simulated board a device that is no terminal
// (an input FIFO) has the request recorded in log/ioctl.log ("<dev_name> tcsetattr <actions>"), and
// it succeeds.
int device_tcsetattr(int fd, std::string_view dev_name, int actions, const struct termios* t);

// Reads, writes and closes a descriptor from open_device. On a simulated board the stand-ins behind
// /dev/i2c (the co-processor model), /dev/gpio-mmap, /dev/pwm0 and /dev/pwm1 are reached only through
// these; any other descriptor is a plain read, write or close.
ssize_t device_read(int fd, void* buf, size_t n);
ssize_t device_write(int fd, const void* buf, size_t n);
int close_device(int fd);

// Maps a device's memory (mmap; MAP_FAILED with errno on failure) and unmaps it again. On a simulated
// board a stand-in that owns device memory (a camera's frame memory) serves it; any other descriptor is
// mapped as it is.
void* map_device(int fd, size_t length, int prot, int flags, off_t offset);
int unmap_device(void* addr, size_t length);

}  // namespace board
