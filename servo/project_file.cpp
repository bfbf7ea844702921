/*
 * Reaches the tables the launcher needs by following 32-bit offsets stored in the file itself,
 * each read giving the position of the next. The three public readers start from an open
 * descriptor and take the file's size anew, so they share no state and leave the descriptor open.
 * Port records are the one two-step case: read_project_chain has to come first, because
 * read_port_records starts from the port_table offset it returns.
 */
#include "servo/project_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/byteio.h"

namespace servo {
namespace {

constexpr size_t kStartAreaSize = 24;
constexpr size_t kStartFormat = 8;
constexpr size_t kStartChecksum = 16;
constexpr size_t kStartSegTable = 20;
constexpr size_t kSegTableSize = 20;
constexpr size_t kGlobalSubTableSize = 20;
constexpr size_t kGlobalNetwork = 0;
constexpr size_t kGlobalPorts = 4;
constexpr size_t kNetworkSize = 16;
constexpr size_t kPortTableHead = 4;
constexpr size_t kGlobalSettings = 16;

// Reads exactly n bytes at off when they lie inside a file of `size` bytes.
bool read_at(int fd, uint64_t size, uint64_t off, uint8_t* out, size_t n) {
  // Testing off first keeps size - off from wrapping, and subtracting instead of adding keeps a
  // huge off from wrapping the sum. With size 100, off 90 and n 20 the test is 20 > 10, so nothing
  // is read.
  if (off > size || n > size - off) return false;
  size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's file position alone, so the order of earlier reads does not
    // matter. A short read continues at off + done.
    ssize_t r = ::pread(fd, out + done, n - done, off_t(off + done));
    if (r < 0 && errno == EINTR) continue;
    // 0 means the file ended early, for example because it was shortened after its size was taken.
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

// The same for a link of the chain: offset 0 means "none" in a project file, as every other reader of
// the file takes it, so a zeroed or damaged file is no project rather than one read from its start.
bool read_link(int fd, uint64_t size, uint64_t off, uint8_t* out, size_t n) {
  return off != 0 && read_at(fd, size, off, out, n);
}

std::optional<uint64_t> file_size(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  return uint64_t(st.st_size);
}

}  // namespace

std::optional<ProjectChain> read_project_chain(int fd) {
  auto size = file_size(fd);
  if (!size) return std::nullopt;
  uint8_t start[kStartAreaSize], seg[kSegTableSize], glob[kGlobalSubTableSize], net[kNetworkSize];
  if (!read_at(fd, *size, 0, start, sizeof start)) return std::nullopt;
  if (!read_link(fd, *size, byteio::get_u32le(start + kStartSegTable), seg, sizeof seg)) return std::nullopt;
  if (!read_link(fd, *size, byteio::get_u32le(seg), glob, sizeof glob)) return std::nullopt;
  if (!read_link(fd, *size, byteio::get_u32le(glob + kGlobalNetwork), net, sizeof net)) return std::nullopt;
  ProjectChain c;
  c.start.format_version = byteio::get_i32le(start + kStartFormat);
  c.start.checksum = byteio::get_u32le(start + kStartChecksum);
  c.network.ip = byteio::get_u32le(net + 0);
  c.network.gateway = byteio::get_u32le(net + 4);
  c.network.mask = byteio::get_u32le(net + 8);
  c.network.datahub_port = byteio::get_u16le(net + 12);
  c.port_table = byteio::get_u32le(glob + kGlobalPorts);
  // Only the 4-byte head is checked here; the offsets and records behind it are checked by
  // read_port_records. In a file of 1000 bytes a table at 998 leaves 2 bytes and is refused.
  if (c.port_table == 0 || c.port_table > *size || *size - c.port_table < kPortTableHead) return std::nullopt;
  return c;
}

std::optional<std::vector<std::array<uint8_t, ComPortRecord::kSize>>> read_port_records(
    int fd, const ProjectChain& chain) {
  auto size = file_size(fd);
  if (!size) return std::nullopt;
  uint8_t head[kPortTableHead];
  if (!read_at(fd, *size, chain.port_table, head, sizeof head)) return std::nullopt;
  const uint16_t count = byteio::get_u16le(head);
  // Widened to 64 bits before adding, so a table offset near the 32-bit limit cannot wrap to the
  // start of the file.
  const uint64_t offsets_at = uint64_t(chain.port_table) + kPortTableHead;
  // The 16-bit count bounds this buffer at 65535 * 4 = 262140 bytes. A count of 0 is valid and
  // gives an empty list, not nullopt.
  std::vector<uint8_t> offsets(size_t(count) * 4);
  if (count > 0 && !read_at(fd, *size, offsets_at, offsets.data(), offsets.size())) return std::nullopt;
  std::vector<std::array<uint8_t, ComPortRecord::kSize>> recs(count);
  for (size_t i = 0; i < count; ++i) {
    if (!read_link(fd, *size, byteio::get_u32le(offsets.data() + 4 * i), recs[i].data(),
                   ComPortRecord::kSize))
      return std::nullopt;
  }
  return recs;
}

std::optional<std::array<uint8_t, kUploadBlockSize>> read_upload_block(int fd) {
  auto size = file_size(fd);
  if (!size) return std::nullopt;
  uint8_t start[kStartAreaSize], seg[kSegTableSize], glob[kGlobalSubTableSize];
  if (!read_at(fd, *size, 0, start, sizeof start)) return std::nullopt;
  if (!read_link(fd, *size, byteio::get_u32le(start + kStartSegTable), seg, sizeof seg)) return std::nullopt;
  if (!read_link(fd, *size, byteio::get_u32le(seg), glob, sizeof glob)) return std::nullopt;
  const uint32_t settings = byteio::get_u32le(glob + kGlobalSettings);
  std::array<uint8_t, kUploadBlockSize> block{};
  // The link is tested for 0 before kUploadBlockOffset is added; afterwards "none" would look like
  // an ordinary offset, which is why read_link is not used here.
  if (settings == 0 ||
      !read_at(fd, *size, uint64_t(settings) + kUploadBlockOffset, block.data(), block.size()))
    return std::nullopt;
  return block;
}

}  // namespace servo
