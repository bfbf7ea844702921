#include "shared/peer_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include "shared/byteio.h"
#include "shared/project_open.h"
#include "shared/system_registers.h"

namespace peer_rules {

namespace {

class File {
 public:
  // A project: a FIFO or a device under its name must not block the server before it answers.
  explicit File(const std::string& name) : File(project_open::open_project_file(name.c_str()), true) {}
  // A descriptor the caller keeps (owned: false).
  File(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = st.st_size;
  }
  ~File() {
    if (owned_ && fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }
  int64_t size() const { return size_; }
  // Reads n bytes at off; false when they do not lie wholly inside the file.
  bool read_at(int64_t off, uint8_t* out, int64_t n) const {
    if (off < 0 || n < 0 || off > size_ || n > size_ - off) return false;
    return pread(fd_, out, static_cast<size_t>(n), off) == n;
  }
  bool read_i32(int64_t off, int32_t* v) const {
    uint8_t b[4];
    if (!read_at(off, b, 4)) return false;
    *v = byteio::get_i32le(b);
    return true;
  }

 private:
  int fd_;
  bool owned_;
  int64_t size_ = 0;
};

std::optional<std::vector<uint32_t>> read_map(const File& f) {
  if (!f.ok()) return std::nullopt;
  int32_t seg_tab = 0, map_dir = 0, ip_map = 0, count = 0;
  // Offset 0 means "none" in the project file, so no link of the chain may be 0.
  if (!f.read_i32(20, &seg_tab) || seg_tab <= 0) return std::nullopt;
  if (!f.read_i32(static_cast<int64_t>(seg_tab) + 16, &map_dir) || map_dir <= 0) return std::nullopt;
  if (!f.read_i32(map_dir, &ip_map) || ip_map <= 0) return std::nullopt;
  if (!f.read_i32(ip_map, &count) || count < 0) return std::nullopt;
  int64_t rows = static_cast<int64_t>(ip_map) + 4;
  if (static_cast<int64_t>(count) * 8 > f.size() - rows) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
  if (count > 0 && !f.read_at(rows, bytes.data(), static_cast<int64_t>(bytes.size()))) return std::nullopt;
  std::vector<uint32_t> out;
  out.reserve(count);
  for (int32_t i = 0; i < count; ++i) out.push_back(byteio::get_u32le(bytes.data() + 8 * i + 4));
  return out;
}

}  // namespace

std::optional<std::vector<uint32_t>> read_ip_map(const std::string& file) { return read_map(File(file)); }

std::optional<std::vector<uint32_t>> read_ip_map_fd(int fd) { return read_map(File(fd, false)); }

namespace {

bool overlaps_secret(int64_t lo, int64_t hi) {
  for (const sysreg::LwRange& r : sysreg::kSecretLw)
    if (lo <= r.last && hi >= r.first) return true;
  return false;
}

}  // namespace

// The word list is the shared one; the mapping of types and element sizes to words is this server's
// (types 249, 254 and 255 of element size 2 are words, type 249 otherwise LW bits), which
// sysreg::touchesSecretLw does not share.
bool touches_secret(const VRegAddr& a) {
  if (a.count <= 0) return false;
  int64_t addr = static_cast<int32_t>(a.address);
  bool lw_type =
      a.regType == sysreg::kTypeLwb || a.regType == sysreg::kTypeLb || a.regType == sysreg::kTypeLw;
  if (lw_type && a.elemBytes == 2) return overlaps_secret(addr, addr + a.count - 1);
  if (a.regType == sysreg::kTypeLwb) {
    // Bits of LW words: the words that hold bits a .. a + count - 1 (floor division).
    auto word = [](int64_t bit) { return bit >= 0 ? bit / 16 : -((-bit + 15) / 16); };
    return overlaps_secret(word(addr), word(addr + a.count - 1));
  }
  return false;
}

}  // namespace peer_rules
