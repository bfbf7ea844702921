/*
 * Turns a 44-byte record that names an external file into a full path on its disk. The constructor
 * copies the record, so the caller's buffer need not outlive it. loadFileName makes all its checks
 * before the first write to dst, but it does not look at the tag; isValid tests that separately.
 */
#include "gui/base/VExFileInf.h"

#include <cstring>
#include <string>
#include <string_view>

#include "gui/base/VHmiFile.h"
#include "shared/byteio.h"

namespace {

// A name that stays below its disk root by its text alone: vfat disks hold no links.
bool staysOnDisk(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // Whole parts between slashes are compared: "a/../b" fails at its second part, while "a..b"
  // passes. After the last part start is size + 1, which ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

VExFileInf::VExFileInf(const uint8_t* record) { std::memcpy(bytes_.data(), record, kSize); }

int VExFileInf::diskNo() const { return static_cast<int>(byteio::get_u32le(bytes_.data() + kDiskAt) & 7u); }

int VExFileInf::isValid() const { return std::memcmp(bytes_.data() + kTagAt, "exfl", 4) == 0 ? 1 : 0; }

int VExFileInf::loadFileName(char* dst, size_t dstSize) const {
  if (dst == nullptr) return 0;
  const std::string root = diskRootPath(diskNo());
  if (root.empty()) return 0;
  const char* raw = reinterpret_cast<const char*>(bytes_.data() + kNameAt);
  const void* nul = std::memchr(raw, 0, kNameSize);
  if (nul == nullptr) return 0;
  const std::string_view name(raw, static_cast<size_t>(static_cast<const char*>(nul) - raw));
  if (!staysOnDisk(name)) return 0;
  // The slash and the terminator count too: a 7-byte root and a 5-byte name need 14 bytes.
  const size_t need = root.size() + 1 + name.size() + 1;
  if (need > dstSize) return 0;
  std::memcpy(dst, root.data(), root.size());
  dst[root.size()] = '/';
  std::memcpy(dst + root.size() + 1, name.data(), name.size());
  dst[need - 1] = '\0';
  return 1;
}

int VExFileInfName(const uint8_t* record, char* dst, size_t dstSize) {
  if (record == nullptr) return 0;
  return VExFileInf(record).loadFileName(dst, dstSize);
}
