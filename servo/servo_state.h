// The one state record of the launcher. Its main loop owns it; every procedure of the launcher works
// on it, so nothing of the launcher hides in globals.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servo/fb.h"
#include "shared/com_port_record.h"
#include "shared/sharemem.h"

namespace servo {

// main_status: the state of the launcher's loop.
enum MainStatus : int32_t {
  MAIN_LAUNCH = 0,
  MAIN_SERVE = 1,
  MAIN_DOWNLOAD = 2,
  MAIN_SIMULATION = 3,
  MAIN_ADJUST_TP = 4,
  MAIN_SETUP = 5,
  MAIN_LDPRJ = 6,
  MAIN_VERSION_ILLEGAL = 7,
  MAIN_STRAIGHT = 8,
};

inline constexpr uint32_t kLoopIdleUsec = 500000;  // loop_usleep_time while no PC is connected
inline constexpr uint32_t kLoopBusyUsec = 100;     // while the PC is connected
inline constexpr int kEepromSize = 256;

// What the panel model decides at start.
struct ModelConstants {
  int start_key_a = 29;
  int start_key_b = 31;
  int gpio_i2c_busy = 8;  // GPIO_I2C_BUSY: high while the co-processor is busy
  uint32_t max_logo_size = 262000;
  std::array<int, 2> cleared_at_start{9, 17};
};
ModelConstants model_constants(int model);

// What the launcher does to processes and time, in one place so that tests can watch it.
struct ProcessOps {
  // Starts a program from its argument vector: the pid, or -1 with errno set.
  std::function<pid_t(const std::vector<std::string>&)> spawn;
  std::function<int(pid_t, int)> signal;        // kill(2)
  std::function<pid_t(pid_t, int*, int)> wait;  // waitpid(2)
  std::function<void(uint64_t)> sleep_us;       // returns early when a signal arrives
  // Sleeps up to usec, returning as soon as one of the descriptors has input (or a signal
  // arrives); empty: sleep_us. Bit i of the result: fds[i] may have something to read (all bits
  // when that is not known).
  std::function<uint32_t(const std::vector<int>&, uint64_t)> wait_input;
  std::function<int64_t()> monotonic_seconds;  // whole seconds of the monotonic clock
};
ProcessOps real_process_ops();

// The programs the launcher starts, by the slot of ShareMemSeg they record their pid in.
enum ChildSlot : int { kChildGui = 0, kChildDatahub = 1, kChildPixrelay = 2, kChildSlots = 3 };

class PcLinkService;
class PackageLoader;
class HostRequestDetector;
class RegisterRelay;

// A file held in memory, read like a file from its position (MemFiles: entry 0 is a package that
// arrived over the PC link).
struct MemFile {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  size_t position = 0;
};

// The package MAIN_LDPRJ loads a project out of: a file opened for a load request, or (for a
// package that arrived over the PC link) an entry kept in memory. Tagged, so that no descriptor
// value stands for "none".
struct PackageSource {
  enum class Kind : uint8_t { kNone, kFile, kMemory };
  Kind kind = Kind::kNone;
  int fd = -1;                   // kFile: read-only descriptor of the package file
  std::shared_ptr<MemFile> mem;  // kMemory: the package's bytes
  bool open() const { return kind != Kind::kNone; }
  static PackageSource file(int fd) { return {Kind::kFile, fd, nullptr}; }
  static PackageSource memory(std::shared_ptr<MemFile> m) { return {Kind::kMemory, -1, std::move(m)}; }
};

// The file the PC sends with commands 16-18: announced by 16, collected by 17 into a buffer of the
// announced size, checked and written by 18 once.
struct FileDownload {
  enum class Phase : uint8_t { kNone, kReceiving, kEnded };
  Phase download_status = Phase::kNone;
  std::string up_down_load_filename;  // the name as accepted by 16
  int target = -1;                    // the load target the name chose (0-3), -1 none
  uint32_t file_size = 0;
  uint16_t file_total_packages = 0;
  std::unique_ptr<uint8_t[]> file_buffer_temp;
  uint32_t file_buffer_index = 0;  // bytes collected
  int32_t last_package_number = -1;
};

// The file the PC reads back with commands 19-23: named by 23 (with the digest its password must
// match), read into memory by 19, sent by 20 and 21. A download never touches it.
struct FileUpload {
  bool named = false;
  std::string name;      // the accepted name ("" when 23's name was refused)
  std::string path;      // where 19 reads it ("" for the logo)
  bool project = false;  // a project file: its digest is the project's own
  std::array<uint8_t, 16> upload_password{};
  bool upload_password_check = false;  // open: read and being sent
  std::unique_ptr<uint8_t[]> file_buffer_temp;
  uint32_t file_size = 0;
  uint32_t file_current_package_size = 1024;
  uint16_t file_total_packages = 0;
};

struct ServoState {
  int32_t main_status = MAIN_LAUNCH;
  uint32_t loop_usleep_time = kLoopIdleUsec;
  // The links' descriptors the last pause found without input: the next receive skips their reads.
  std::vector<int> quiet_fds;
  std::vector<int> waited_fds;  // the pause's own list, kept from turn to turn
  int IsSerialCom = 0;
  int pc_com_fd = -1;  // PC-link serial descriptor

  int model = 0;  // panel model code, byte 6 of the hardware block
  ModelConstants consts;

  // Image of the board EEPROM; kept equal to SramMap 0-255 and the EEPROM itself.
  std::array<uint8_t, kEepromSize> eeprom_shadow{};

  int i2c_fd = -1;           // the bus, open for one transaction at a time
  int sock_descriptor = -1;  // PC-link UDP socket
  int usb_fd = -1;           // USB device link

  // is_suspend: the controller's frame number seen last.
  bool ufnr_known = false;
  std::array<char, 5> ufnr{};
  uint32_t oper_usb_calls = 0;  // IsOperUsb

  // The shared memory and semaphore.
  int shmid = -1;
  int semid = -1;
  std::optional<ShareMemAttach> shm_attach;
  std::optional<ShareMemSeg> seg;
  uint8_t* shmbuff() const { return shm_attach ? shm_attach->bytes().data() : nullptr; }

  ProcessOps ops = real_process_ops();

  // Launch and kill. The running flags follow launch and kill only; the pids are the ones the
  // launcher started (-1 none), forgotten when the child is reaped, so that a pid the system has
  // given to another process is never signalled.
  uint8_t gui_running = 0;
  uint8_t datahub_running = 0;
  std::array<pid_t, kChildSlots> child_pid{-1, -1, -1};
  std::vector<pid_t> children;  // every child not reaped yet
  int FifoRd = -1;              // "fifo.2", from gui
  int FifoWr = -1;              // "fifo.1", to gui

  // The gui watchdog: the heartbeat seen last (-1 none) and the monotonic second of the last
  // comparison (none yet: the first comparison comes at once).
  int64_t testVal = -1;
  std::optional<int64_t> watchdog_time;

  // The main loop.
  int HostSlaveMode = 0;
  bool container_check_pending = true;
  int switch_condition = 0;
  uint8_t cpu_status = 0;
  int64_t cpu_led_driven_us = 0;  // monotonic time of the last LED drive while a download streams
  bool rtc_opened = false;
  int upload_password_failures = 0;
  FileDownload download;
  FileUpload upload;
  bool usb_suspended = false;
  // MAIN_LDPRJ: the package and the project to load out of it.
  PackageSource package;
  int HmiNo = 0;
  int ldprj_retries = 0;
  // The co-processor firmware version of each driver number (0 until a driver reported one), and
  // how long the driver's firmware calls may take.
  std::array<uint32_t, 256> FirmVers{};
  int fup_version_timeout_ms = 10000;
  int fup_update_timeout_ms = 300000;
  // MAIN_STRAIGHT: the PC side and the device side of pass-through mode, and the device port.
  std::array<ComPortRecord, 2> DirectComInfs{};
  int straight_fd = -1;

  // The frame buffer and the progress bar laid out from its size at start.
  FbHandle fb;
  int bar_left = 0;
  int bar_top = 0;
  int bar_width = 0;
  int bar_height = 0;
  int bar_last_pos = 0;

  // The PC link's session: the PC's protocol generation (0 until a handshake) and whether a
  // download may replace gui and servo.
  int protocol_version_id = 0;
  int IsWriteGui = 1;
  int IsWriteServo = 1;

  // The PC link, the package loader and the host-request detector; null takes the built-in ones
  // (the link's own is made on first use and lives with the state).
  PcLinkService* pc_link = nullptr;
  PackageLoader* loader = nullptr;
  HostRequestDetector* host_requests = nullptr;
  std::shared_ptr<PcLinkService> own_pc_link;
  std::shared_ptr<HostRequestDetector> own_host_requests;
  // The register relay's cached connections (made on first use).
  std::shared_ptr<RegisterRelay> relay;
};

// Takes the model code and sets the model's constants.
void set_panel_model(ServoState& st, int model);

// A SIGINT or SIGTERM noted on a simulated board: the loop ends and the launcher cleans up.
bool stop_requested();
void request_stop();
void clear_stop();

// Console output of the launcher: printed and flushed at once, so that lines from the launcher and
// the programs it starts keep their order.
void console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A console line that may wait in the buffer: for the line of every PC-link frame, which a transfer
// prints thousands of times a second. The next console() line writes it out, and so does
// flush_console(), which the loop calls after a turn that held nothing new or once a line has
// waited kConsoleHoldMs.
void console_held(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline constexpr int64_t kConsoleHoldMs = 20;
void flush_console();
// How many lines console_held() has printed so far, and whether one has waited kConsoleHoldMs.
uint64_t console_held_lines();
bool console_held_too_long();
// Milliseconds of the monotonic clock, for the launcher's bounded waits.
int64_t monotonic_ms();
// The system error of the last call, with a prefix (as perror).
void console_error(const char* prefix);

}  // namespace servo
