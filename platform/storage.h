// Removable storage: which media are present, and mounting them.
//
// On a panel the presence comes from /proc/partitions and mount/umount are the system calls. On a
// simulated board a medium stands in as a folder media/<last part of its device name> (media/sda1,
// media/part5 for the SD partition /dev/mmc/blk0/part5): a medium is present when /proc/partitions
// lists it and that folder exists. Mounting replaces the (empty) mount-point folder by a link to the
// medium's folder and unmounting puts the empty folder back; every attempt is recorded in
// log/mount.log as "mount <device> <target> <type> 0x<flags> <options> ok|refused" or
// "umount <target> ok|refused". A file media/<name>.ro makes the medium write-protected: a mount
// without MS_RDONLY is refused with EROFS; a file media/<name>.busy stands for a file still open on
// the mounted medium: unmounting it is refused with EBUSY. A file media/<name>.statfs holding
// "blocks free bsize" gives the medium's file-system figures (else they are the host's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// Bits of the presence mask.
inline constexpr int kMassSd = 1;    // SD card, partition named by MassStorage::sd_device
inline constexpr int kMassUsb1 = 2;  // /dev/sda1
inline constexpr int kMassUsb2 = 4;  // /dev/sdb1

struct MassStorage {
  int mask = 0;
  std::string sd_device;  // "/dev/mmc/blk0/part%d" when bit 0 is set
};

// The presence rule over the text of /proc/partitions: each of "mmcblk0p1" to "mmcblk0p8" counts
// when the block count in front of it has at least four digits (1000 blocks or more); the highest
// counting partition is the card. "sda1" sets bit 1 and "sdb1" bit 2.
MassStorage parse_partitions(std::string_view text);

// At most `max` bytes from the start of the file at a panel path (a /proc text); empty when it does
// not open.
std::string read_head(std::string_view abs_path, size_t max);

// The media present now: the rule above over the first 1024 bytes of /proc/partitions (none when it
// does not open); on a simulated board a medium's folder must exist as well.
MassStorage test_mass();

// Mounts `device` on `target` (panel paths). 0, or -1 with errno set.
int mount(std::string_view device, std::string_view target, std::string_view fstype, unsigned long flags,
          std::string_view options);
// Unmounts `target`. 0, or -1 with errno set (EINVAL when nothing is mounted there).
int umount(std::string_view target);

// File-system figures: total and free blocks, and the block size in bytes.
struct FsFigures {
  uint64_t blocks = 0;
  uint64_t free = 0;
  uint64_t bsize = 0;
};
// The figures of the file system that holds `abs_path` (a panel path). On a simulated board a path
// on a medium answers from media/<name>.statfs when that file is there, and the user file system's
// partition ("/dev/mtd3", "/dev/mtdblock3") from dev/mtd3.statfs, else with the figures of the
// working directory. 0, or -1 with errno set.
int statfs(std::string_view abs_path, FsFigures* out);

}  // namespace board
