/*
 * Reads records, and the segments they point to, from one shared stdio stream, and resolves
 * removable-disk roots. Both readers seek to an absolute offset first, so neither depends on where
 * an earlier read stopped. LoadFromHmiFile leaves the position behind the pointer word,
 * readProjectAt behind the bytes it read. The stream has one position and no lock here, so calls
 * must not overlap.
 */
#include "gui/base/VHmiFile.h"

#include <unistd.h>

#include <cstring>

#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/project_open.h"

std::FILE* pfile = nullptr;
std::string HmiFile;

const std::array<const char*, 3> DirName_UsbLocals = {"/disk/sd", "/disk/usb1", "/disk/usb2"};
const std::array<const char*, 6> DirName_UsbSubs = {"/historystore/", "/trend/", "/event/",
                                                    "/exmem/",        "/log/",   "/scr/"};

namespace {

constexpr int kPointerSize = 4;

// Reads exactly n bytes at the stream's position.
bool readFull(std::FILE* f, void* buf, size_t n) { return n == 0 || std::fread(buf, 1, n, f) == n; }

}  // namespace

std::FILE* openProjectStream(const char* path) {
  const int fd = project_open::open_project_file(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
  // here.
  if (f == nullptr) ::close(fd);
  return f;
}

int LoadFromHmiFile(int offset, void* buf, int size) {
  if (pfile == nullptr || offset < 0 || size < 0 || (size > 0 && buf == nullptr)) return 0;
  // Offsets are signed 32-bit: the word behind the pointer is still one.
  const long behind = static_cast<long>(offset) + kPointerSize;
  if (std::fseek(pfile, offset, SEEK_SET) != 0) return 0;
  uint8_t word[kPointerSize];
  if (!readFull(pfile, word, sizeof word)) {
    std::clearerr(pfile);
    std::fseek(pfile, behind, SEEK_SET);
    if (size > 0) std::memset(buf, 0, static_cast<size_t>(size));
    return 0;
  }
  const int32_t segment = byteio::get_i32le(word);
  if (segment < 1) return segment;
  bool ok = std::fseek(pfile, segment, SEEK_SET) == 0 && readFull(pfile, buf, static_cast<size_t>(size));
  if (!ok) {
    std::clearerr(pfile);
    if (size > 0) std::memset(buf, 0, static_cast<size_t>(size));
  }
  // With the pointer word at offset 100 and its segment at 5000, this brings the stream back to
  // 104, after a failed segment read too.
  std::fseek(pfile, behind, SEEK_SET);
  return ok ? segment : 0;
}

uint32_t readProjectAt(uint32_t offset, void* buf, uint32_t n) {
  std::FILE* f = pfile;
  if (f == nullptr || n == 0) return 0;
  if (offset > static_cast<uint32_t>(INT32_MAX) || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0)
    return 0;
  return static_cast<uint32_t>(std::fread(buf, 1, n, f));
}

std::string diskRootPath(int diskNo) {
  if (diskNo < 1 || diskNo > static_cast<int>(DirName_UsbLocals.size())) return {};
  return board::path(DirName_UsbLocals[static_cast<size_t>(diskNo - 1)]);
}
