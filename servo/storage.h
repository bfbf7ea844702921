// The medium that holds the project (flash, SD card, first or second USB disk, by the load target
// LW 10255), opening the project through that rule, and the setup-project map `idmap`.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "servo/servo_state.h"
#include "shared/idmap.h"
#include "shared/project_open.h"

namespace servo {

inline constexpr const char* kProjectName = "HMI0.hmi";
using idmap::kIdmapName;
using idmap::kSetupProjectName;
// Mount points by medium (SD card, USB disk 1, USB disk 2).
extern const std::array<const char*, 3> DirName_UsbLocals;
// An idmap name is at most this long; longer ones are never used.
using idmap::kSetupNameMax;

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
// Mounts medium `target` (1 SD card, 2 and 3 the USB disks) at its mount point as MountFs does: 1
// when it is mounted (also when it was already), 0 when it is missing or does not mount.
int mount_medium(const ServoState& st, int target);
// Opens a project file for reading: the descriptor, or -1 when it does not open or is no regular
// file (a FIFO or a device there counts as missing).
using project_open::open_project_file;
// Opens HMI0.hmi for reading on the load target's medium, else in the working directory: the
// descriptor, or -1.
int OpenHmiFile();

// The idmap reader is shared with gui.
using idmap::FindSetupName;
using idmap::GetNo;
using idmap::IdmapReader;
using idmap::IsBareSetupName;
using idmap::IsDecAscii;

// 1 when the file does not end in "*" (its clean-up has not run yet).
int IsNewIdmap(const IdmapReader& r);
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
