/*
 * Fetches one little-endian SRAM word through a short-lived descriptor and reduces it to a flag.
 */
#include <fcntl.h>
#include <unistd.h>

#include "datahub/local.h"
#include "datahub/state.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace datahub {

int read_sram_change_uart() {
  // Remembers whether P succeeded, so that V below never releases a semaphore this call did not
  // take.
  const bool held = share_sem.id() >= 0 && share_sem.P() == 0;
  int value = 0;
  const std::string dev = board::path("/dev/sram-mmap");
  int fd = dev.empty() ? -1 : open(dev.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    uint8_t b[2];
    if (pread(fd, b, 2, SramMap::kComSwapWord) == 2) value = byteio::get_u16le(b);
    close(fd);
  }
  if (held) share_sem.V();
  // Any other word, such as 2 or 257, gives 0.
  return value == 1 ? 1 : 0;
}

}  // namespace datahub
