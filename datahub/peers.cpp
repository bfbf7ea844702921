/*
 * Sorts an IPv4 address into a peer class, and turns the load target kept in SRAM into a project
 * path. The number read_load_target returns is what project_file_for_target takes. No function
 * here keeps state between calls.
 */
#include "datahub/peers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"

namespace datahub {

PeerClass classify_peer(uint32_t peer, uint32_t local, const std::vector<uint32_t>& ip_map) {
  if ((peer >> 24) == 127) return PeerClass::kLoopback;
  // Tested before the map, so the panel's own address stays kSelf, and is_remote false, even when
  // the map lists it.
  if (peer == local) return PeerClass::kSelf;
  if (std::find(ip_map.begin(), ip_map.end(), peer) != ip_map.end()) return PeerClass::kMapped;
  return PeerClass::kRefused;
}

std::string project_file_for_target(int load_target) {
  static const char* const kMedia[] = {"/disk/sd/HMI0.hmi", "/disk/usb1/HMI0.hmi", "/disk/usb2/HMI0.hmi"};
  if (load_target >= 1 && load_target <= 3) {
    std::string p = board::path(kMedia[load_target - 1]);
    if (!p.empty() && access(p.c_str(), R_OK) == 0) return p;
  }
  return "HMI0.hmi";
}

int read_load_target(int sem_id) {
  std::string dev = board::path("/dev/sram-mmap");
  ShareMemSem sem(sem_id);
  // V may only follow a successful P; the read goes ahead either way.
  bool held = sem_id >= 0 && sem.P() == 0;
  int target = 0;
  int fd = dev.empty() ? -1 : open(dev.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    uint8_t b[2];
    if (pread(fd, b, 2, SramMap::kProjectMedium) == 2) target = byteio::get_u16le(b);
    close(fd);
  }
  if (held) sem.V();
  return target;
}

}  // namespace datahub
