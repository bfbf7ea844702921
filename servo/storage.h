// The medium that holds the project (flash, SD card, first or second USB disk, by the load target
// LW 10255), opening the project through that rule, and the setup-project map `idmap`.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "servo/servo_state.h"

namespace servo {

inline constexpr const char* kProjectName = "HMI0.hmi";
inline constexpr const char* kSetupProjectName = "setup.hmi";
inline constexpr const char* kIdmapName = "idmap";
// Mount points by medium (SD card, USB disk 1, USB disk 2).
extern const std::array<const char*, 3> DirName_UsbLocals;
// An idmap name is at most this long; longer ones are never used.
inline constexpr size_t kSetupNameMax = 31;

// The load target: 0 flash, 1 SD card, 2 first USB disk, 3 second USB disk.
int load_target();

// Presence mask of the media (bit 0 SD card, 1 first USB disk, 2 second); the SD partition's
// device name goes to *sd_device when given.
int testMass(std::string* sd_device = nullptr);
// Unmounts the three mount points and removes them with what is under them, never following a link
// and never crossing into a file system mounted below.
void RmvExDirs();
// Mounts the load target's medium: 1 when there is nothing to mount (target 0 or outside 1-3) or it
// mounted (read-only when the writable mount was refused); 0 when the medium is missing or does not
// mount (its mount point is removed again).
int MountFs(const ServoState& st);
// Opens HMI0.hmi for reading on the load target's medium, else in the working directory: the
// descriptor, or -1.
int OpenHmiFile();

// The idmap reader, over the file's bytes.
class IdmapReader {
 public:
  explicit IdmapReader(std::string text) : text_(std::move(text)) {}
  // The next byte, or -1 at the end.
  int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
  void unget() {
    if (pos_ > 0) --pos_;
  }
  void rewind() { pos_ = 0; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  size_t pos_ = 0;
};

bool IsDecAscii(int c);
// Up to four decimal digits; the first other character is stepped back over. 0 when none.
int GetNo(IdmapReader& r);
// The next entry "$" number "," name: its number, with the whole name in *name (which may be longer
// than kSetupNameMax); -1 when "#" or the end ends the list. An entry without "," is skipped.
int FindSetupName(IdmapReader& r, std::string* name);
// 1 when the file does not end in "*" (its clean-up has not run yet).
int IsNewIdmap(const IdmapReader& r);
// A name that may be opened or deleted in the working directory: 1 to 31 characters, no "/", not "."
// or "..".
bool IsBareSetupName(std::string_view name);
// The setup project gui runs for this model: the name of the model's idmap entry, cut to 31
// characters as gui cuts it, or "setup.hmi" when idmap is missing or has no entry for the model.
std::string setup_project_name(int model);
// Opens that project read-only in the working directory: the descriptor, or -1 (also for a name that
// would leave the working directory).
int open_setup_project(int model);
// Once per idmap: marks it with "*" and deletes every setup project it lists except the model's
// own. Only bare names are deleted, and nothing when the model's own entry is missing or not bare.
void DelOtherHmiFiles(int model);

}  // namespace servo
