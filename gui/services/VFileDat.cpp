/*
 * Patches a text inside the head of a file and answers from battery SRAM whether the display is
 * flipped. Neither function keeps state between calls. Both report a plain 1 or 0, so a failed
 * read or write looks the same to the caller as a negative answer.
 */
#include "gui/services/VFileDat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "gui/base/VGlobInfo.h"
#include "gui/registers/VInComObj.h"
#include "shared/byteio.h"

namespace {

constexpr int kFlipModelA = 110;
constexpr int kFlipModelB = 111;
constexpr int kFlipSramBytes = 24;
constexpr uint16_t kFlipMark = 121;

}  // namespace

int ReplaceFileDat(const char* path, const char* oldText, const char* newText) {
  if (path == nullptr || oldText == nullptr || newText == nullptr || oldText[0] == '\0') return 0;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  // The extra byte stays zero, so the head ends in a NUL even when all kReplaceScanBytes are read.
  char head[kReplaceScanBytes + 1] = {};
  size_t got = 0;
  while (got < kReplaceScanBytes) {
    const ssize_t r = ::pread(fd, head + got, kReplaceScanBytes - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  // The head is a text: the search ends at its first NUL, as it would in the text itself.
  const std::string_view text(head, std::strlen(head));
  const size_t at = text.find(oldText);
  int result = 0;
  if (at != std::string_view::npos) {
    const size_t n = std::strlen(newText);
    size_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(fd, newText + done, n - done, static_cast<off_t>(at + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    // A write that fails partway gives 0, yet the bytes already written stay in the file.
    result = done == n ? 1 : 0;
  }
  if (::close(fd) != 0) result = 0;
  return result;
}

int IsHwFlip() {
  const int model = panelModel();
  if (model != kFlipModelA && model != kFlipModelB) return 0;
  uint8_t sram[kFlipSramBytes] = {};
  if (VInComObj::readSRAM(sram, 0, kFlipSramBytes) != kFlipSramBytes) return 0;
  // Low byte first: byte 2 = 121 and byte 3 = 0 give 121, so the answer is 1.
  return byteio::get_u16le(sram + 2) == kFlipMark ? 1 : 0;
}
