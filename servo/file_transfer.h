// Files over the PC link. A download (16 start, 17 data, 18 end) collects the whole file in memory
// and writes it only when its byte sum matches: a project to flash or to a medium, a package to the
// package loader, the kernel and the boot logo raw to flash, anything else into the working
// directory under a temporary name renamed into place. An upload (23 name, 19 password, 20 size,
// 21 packets) reads a file back behind the upload password: a project's own, or the panel's default
// for every other file, the boot logo and the web snapshot pictures.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "servo/servo_state.h"

namespace servo {

inline constexpr size_t kTransferNameMax = 20;
inline constexpr uint32_t kWriteBlockSize = 16384;
// Data bytes per upload packet by transport.
inline constexpr uint32_t kUploadPacketUdp = 4200;
inline constexpr uint32_t kUploadPacketSerial = 1024;
inline constexpr uint32_t kUploadPacketUsb = 4096;
inline constexpr uint32_t kUploadPacketUsbOld = 120;

// A file name of the PC link as downloads and uploads take it: a bare name of the working directory
// (letters, digits, ".", "_", "-", at most 20 bytes, not "." or "..") or exactly a medium's project
// "/disk/sd/HMI0.hmi", "/disk/usb1/HMI0.hmi", "/disk/usb2/HMI0.hmi". A bare name that holds
// "HMI0.hmi" further on is refused: it would choose a medium and write elsewhere.
struct TransferName {
  std::string name;
  // The load target the name chooses: 0 for names beginning "HMI0.hmi", 1-3 for the media, -1 none.
  int target = -1;
  // Where the file lives: the working directory ("."), or the medium's mount point (a panel path).
  std::string folder = ".";
  std::string file;  // its name in that folder
};
// The name up to its first zero byte; nullopt when refused.
std::optional<TransferName> transfer_name(std::span<const uint8_t> raw);

// Programs and plug-ins ("gui", "datahub", "servo", "servo.bak", "pixrelay", "*.so") get 0755,
// every other downloaded file 0644.
mode_t download_mode(std::string_view name);

// Writes all n bytes to a blocking descriptor (going on after an interrupted write): false when a
// write failed or wrote nothing.
bool write_all(int fd, const uint8_t* data, size_t n);

// Commands 16-18 and 19-23; a frame too short for its fields is not given to them.
void file_download(ServoState& st, std::span<const uint8_t> frame, int transport);
void file_upload(ServoState& st, std::span<const uint8_t> frame, int transport);
// Commands 15 and 69: an unfinished download's buffer and an open upload are freed.
void free_transfer_buffers(ServoState& st);

// Removes what cut transfers left in `folder` (a host path): the temporary files of downloads
// (".download.*") and, with `packages`, of package loads (".pkgload.*"). Only servo writes them, one
// at a time, so whatever is there when no transfer is written is left over. Links are removed, never
// followed; folders stay.
void remove_stale_downloads(const std::string& folder, bool packages = false);

// The boot logo's length from its 16-byte header (width x height pixels of 1 byte at 8 bits per
// pixel, else 2, and the header): nullopt when the header's check does not match.
std::optional<uint32_t> logo_length(std::span<const uint8_t, 16> header);

}  // namespace servo
