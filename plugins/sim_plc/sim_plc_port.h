// State of the simulated PLC driver: one Port per device port it serves, each with its control
// settings, call log and mapped memory files under the board's plc/ folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "plugins/sim_plc/sim_plc_common.h"
#include "shared/plc_driver.h"

namespace sim_plc {

// One memory file, mapped shared so that tests and other programs see every change at once.
class Memory {
 public:
  // nullptr when the file cannot be made or mapped.
  static std::shared_ptr<Memory> map(const std::string& path);
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  uint8_t* bytes() const { return base_; }
  const std::string& path() const { return path_; }
  bool same_file(dev_t dev, ino_t ino) const { return dev_ == dev && ino_ == ino; }

 private:
  Memory(std::string path, uint8_t* base, dev_t dev, ino_t ino)
      : path_(std::move(path)), base_(base), dev_(dev), ino_(ino) {}
  std::string path_;
  uint8_t* base_;
  dev_t dev_;
  ino_t ino_;
};

// What one data call runs with: the settings in force and the result that replaces its own (0: the
// call does its work).
struct CallSetup {
  Control control;
  int fault = 0;
};

class Port {
 public:
  explicit Port(int number);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  int number() const { return number_; }
  // Takes the control files again when one changed (which restarts fail_next) and decides whether
  // this call fails, using up one of fail_next.
  CallSetup begin_call();
  // The settings in force, without counting a call.
  Control control();
  // The memory of a station's register type; the file is mapped again when it was replaced.
  std::shared_ptr<Memory> memory(int station, int type);
  // Appends one line when the settings last taken (begin_call, control) ask for the log.
  void log(const std::string& line);

 private:
  void refresh_control_locked();
  // Takes what the watch on the plc folder reported: a control file or a memory file that may have
  // changed since the last look. Without a watch (none could be set, or the folder went away)
  // everything counts as changed, and the files are looked at on every call.
  void take_folder_events_locked();
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // A control file as last read: whether it was there, its device, inode, size, modification time
  // and text.
  struct ControlFile {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    std::string text;
    bool operator==(const ControlFile&) const = default;
  };
  // false when the file is there but cannot be read.
  static bool read_control_file(const std::string& path, ControlFile& out);

  std::mutex m_;
  const int number_;
  const std::string dir_;
  const std::string all_ctl_path_, ctl_path_, log_path_;
  // all.ctl, then the port's own file.
  ControlFile ctl_files_[2];
  Control ctl_ = line_control();
  int fail_left_ = -1;
  int log_fd_ = -1;
  // The inotify instance watching the plc folder and its watch; what it reported.
  int watch_fd_ = -1;
  int watch_ = -1;
  bool ctl_changed_ = true;
  uint64_t mem_changes_ = 0;
  // A mapping, and the count of memory-file changes when its file was last seen to be the one mapped.
  struct Mapped {
    std::shared_ptr<Memory> memory;
    uint64_t seen = 0;
  };
  std::map<std::pair<int, int>, Mapped> mem_;
};

// The module's ports. The port of a call is the one that zq_plc_init2 bound its DrvPortInfo to, else
// the number in the file name the module was loaded from.
class Driver {
 public:
  static Driver& get();
  Port& port(const DrvPortInfo* info);
  Port& port_number(int number);
  void bind(const DrvPortInfo* info, int number);
  int file_port() const { return file_port_; }

 private:
  Driver();
  std::mutex m_;
  int file_port_;
  std::map<int, std::unique_ptr<Port>> ports_;
  std::map<const DrvPortInfo*, int> bound_;
};

// The port number in a driver file name ("drv_p3.so", "./sim_drv_p12.so"); -1 when it has none.
int port_from_file_name(const std::string& name);

}  // namespace sim_plc
