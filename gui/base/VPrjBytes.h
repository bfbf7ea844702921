// Reads of the project file (pfile) that never pass its end: the size is taken once, and every
// record, field and table is checked against it before it is read.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "shared/byteio.h"

class PrjBytes {
 public:
  PrjBytes() {
    struct stat st {};
    if (pfile != nullptr && ::fstat(fileno(pfile), &st) == 0 && st.st_size > 0)
      size_ = static_cast<uint64_t>(st.st_size);
  }

  uint64_t size() const { return size_; }
  // Whether n bytes at off lie inside the file (and below 2 GiB, where file offsets end).
  bool holds(int64_t off, uint64_t n) const {
    return off >= 0 && off <= INT32_MAX && static_cast<uint64_t>(off) + n <= size_;
  }
  // Exactly n bytes at off, all of them inside the file.
  bool at(int64_t off, void* buf, uint32_t n) const {
    if (!holds(off, n)) return false;
    return n == 0 || readProjectAt(static_cast<uint32_t>(off), buf, n) == n;
  }
  // A record at a file offset of the chain: offset 0 is none.
  bool record(int32_t off, void* buf, uint32_t n) const { return off > 0 && at(off, buf, n); }
  bool i32(int64_t off, int32_t* v) const {
    uint8_t b[4];
    if (!at(off, b, 4)) return false;
    *v = byteio::get_i32le(b);
    return true;
  }
  bool i16(int64_t off, int16_t* v) const {
    uint8_t b[2];
    if (!at(off, b, 2)) return false;
    *v = byteio::get_i16le(b);
    return true;
  }
  bool u16(int64_t off, uint16_t* v) const {
    uint8_t b[2];
    if (!at(off, b, 2)) return false;
    *v = byteio::get_u16le(b);
    return true;
  }
  bool u8(int64_t off, uint8_t* v) const { return at(off, v, 1); }
  // A table of a signed 32-bit count and count elements of `unit` bytes at off. The count (0 for a
  // negative one), or -1 when the table is absent: no offset, or the file ends before its last
  // element.
  int32_t counted(int32_t off, uint32_t unit) const {
    int32_t n = 0;
    if (off <= 0 || !i32(off, &n)) return -1;
    if (n < 0) return 0;
    if (static_cast<uint64_t>(off) + 4 + static_cast<uint64_t>(n) * unit > size_) return -1;
    return n;
  }
  // The elements of such a table as bytes (empty when absent or empty).
  std::vector<uint8_t> countedBytes(int32_t off, uint32_t unit, int32_t* count) const {
    *count = counted(off, unit);
    std::vector<uint8_t> b;
    if (*count <= 0) {
      *count = 0;
      return b;
    }
    b.resize(static_cast<size_t>(*count) * unit);
    if (!at(static_cast<int64_t>(off) + 4, b.data(), static_cast<uint32_t>(b.size()))) {
      *count = 0;
      b.clear();
    }
    return b;
  }
  // A count and that many file offsets.
  std::vector<int32_t> offsets(int32_t off) const {
    int32_t n = 0;
    const std::vector<uint8_t> b = countedBytes(off, 4, &n);
    std::vector<int32_t> out(static_cast<size_t>(n));
    for (size_t i = 0; i < out.size(); ++i) out[i] = byteio::get_i32le(b.data() + 4 * i);
    return out;
  }

 private:
  uint64_t size_ = 0;
};
