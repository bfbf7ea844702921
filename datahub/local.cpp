#include "datahub/local.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datahub/addr_norm.h"
#include "datahub/rw_op.h"
#include "datahub/state.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"

namespace datahub {

namespace {

// Where the elements of a local address lie. Positions are 64-bit: an address and an index from
// outside can reach far past every area, and must be refused rather than wrap into one.
enum class Space { kLw, kLwBits, kLb, kRecipeWords, kRecipeBits };

struct Where {
  Space space = Space::kLw;
  int64_t first = 0;  // word or bit number
  int32_t count = 0;  // words or bits
};

bool is_words(const VRegAddr& a) { return a.elemBytes == 2; }

// LW 9000 the low half, LW 9001 the high half, unsigned: the index of the indexed recipe types.
int64_t recipe_index() { return share_mem ? int64_t{share_mem->read2Lw(sysreg::kLwRecipeIndex)} : 0; }

// C's remainder, as the panel computes a mod 16 of a signed address.
int64_t rem16(int64_t a) { return a % 16; }

// The storage and first element of an address, by the register type and the element size (2 words,
// anything else bits). A word position below 0 is given as -1, which every bounds check refuses.
Where locate(const VRegAddr& a) {
  const int64_t addr = addr_of(a);
  Where w;
  w.count = a.count;
  const bool words = is_words(a);
  switch (a.regType) {
    case sysreg::kTypeLwb:
      w.space = words ? Space::kLw : Space::kLwBits;
      w.first = addr;
      break;
    case sysreg::kTypeLb:
    case sysreg::kTypeLw:
      w.space = words ? Space::kLw : Space::kLb;
      w.first = addr;
      break;
    case 250: {
      const int64_t bit = addr + 16 * recipe_index();
      w.space = words ? Space::kRecipeWords : Space::kRecipeBits;
      w.first = words ? (bit >= 0 ? bit / 16 : -1) : bit;
      break;
    }
    case 251: {
      const int64_t word = addr + recipe_index();
      w.space = words ? Space::kRecipeWords : Space::kRecipeBits;
      w.first = words ? word : 16 * word + rem16(addr);
      break;
    }
    case 252:
      w.space = words ? Space::kRecipeWords : Space::kRecipeBits;
      w.first = words ? (addr >= 0 ? addr / 16 : -1) : addr;
      break;
    default:  // 253
      w.space = words ? Space::kRecipeWords : Space::kRecipeBits;
      w.first = words ? addr : 16 * addr + rem16(addr);
      break;
  }
  return w;
}

// Every element of a shared-memory address within LW 0-9999 or LB 0-9999.
bool shared_in_bounds(const Where& w) {
  if (w.count < 1 || w.first < 0) return false;
  const int64_t last = w.first + w.count - 1;
  switch (w.space) {
    case Space::kLw:
      return last < sysreg::kLwSegmentWords;
    case Space::kLwBits:
      return last / 16 < sysreg::kLwSegmentWords;
    case Space::kLb:
      return last < sysreg::kLbBits;
    default:
      return false;
  }
}

// The recipe words [first word, first word + words) of an address.
struct WordRange {
  int64_t first = 0;
  int64_t words = 0;
};
WordRange recipe_words(const Where& w) {
  if (w.space == Space::kRecipeWords) return {w.first, w.count};
  const int64_t first = w.first / 16;
  return {first, (w.first + w.count - 1) / 16 - first + 1};
}

// Holds ShareMemSem for one request. Without a semaphore (a server not started by the launcher)
// there is nobody to share with; a P that fails refuses the request.
class SemHold {
 public:
  SemHold() : held_(share_sem.id() >= 0 && share_sem.P() == 0), ok_(held_ || share_sem.id() < 0) {}
  ~SemHold() {
    if (held_) share_sem.V();
  }
  SemHold(const SemHold&) = delete;
  SemHold& operator=(const SemHold&) = delete;
  bool ok() const { return ok_; }

 private:
  bool held_;
  bool ok_;
};

// The SRAM device, opened for one request. Recipe words lie from byte 1024 up to the SRAM size of
// the hardware block and never past the file's end.
class Sram {
 public:
  Sram() {
    const std::string dev = board::path("/dev/sram-mmap");
    fd_ = dev.empty() ? -1 : open(dev.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      printf("SRAM open error\r");
      return;
    }
    struct stat st;
    uint8_t b[4];
    if (fstat(fd_, &st) != 0 || pread(fd_, b, 4, SramMap::kHwSramSize) != 4) return;
    // The panel's device has no file size; the simulated board's file has.
    const int64_t hw = byteio::get_u32le(b);
    limit_ = S_ISREG(st.st_mode) ? std::min<int64_t>(st.st_size, hw) : hw;
  }
  ~Sram() {
    if (fd_ >= 0) close(fd_);
  }
  Sram(const Sram&) = delete;
  Sram& operator=(const Sram&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The byte position of the words, or -1 when any of them lies outside the recipe area.
  int64_t position(const WordRange& r) const {
    if (r.first < 0 || r.words < 1) return -1;
    const int64_t pos = SramMap::kRecipeArea + 2 * r.first;
    if (pos + 2 * r.words > limit_) return -1;
    return pos;
  }
  bool read(int64_t pos, uint8_t* p, int64_t n) const { return pread(fd_, p, n, pos) == n; }
  bool write(int64_t pos, const uint8_t* p, int64_t n) const { return pwrite(fd_, p, n, pos) == n; }

 private:
  int fd_ = -1;
  int64_t limit_ = 0;
};

bool data_bit(const uint8_t* data, int64_t i) { return (data[i / 8] >> (i % 8)) & 1; }
void put_data_bit(uint8_t* data, int64_t i) {
  data[i / 8] = static_cast<uint8_t>(data[i / 8] | (1u << (i % 8)));
}

bool word_bit(const uint8_t* words, int64_t bit) {
  return (byteio::get_u16le(words + 2 * (bit / 16)) >> (bit % 16)) & 1;
}
void set_word_bit(uint8_t* words, int64_t bit, bool on) {
  uint8_t* p = words + 2 * (bit / 16);
  const uint16_t mask = static_cast<uint16_t>(1u << (bit % 16));
  const uint16_t v = byteio::get_u16le(p);
  byteio::put_u16le(p, static_cast<uint16_t>(on ? (v | mask) : (v & ~mask)));
}

bool size_fits(const VRegAddr& a, int32_t size) {
  const int32_t need = local_data_bytes(a);
  return need > 0 && size >= need;
}

}  // namespace

int32_t local_data_bytes(const VRegAddr& a) {
  if (a.count < 1) return 0;
  return is_words(a) ? 2 * int32_t{a.count} : (int32_t{a.count} + 7) / 8;
}

bool set_bit(int n) { return share_mem && share_mem->setLb(n, true); }
bool clear_bit(int n) { return share_mem && share_mem->setLb(n, false); }

int read_local_mem_rw(const VRegAddr& a, uint8_t* data, int32_t size) {
  const Where w = locate(a);
  if (!share_mem || !size_fits(a, size) || !shared_in_bounds(w)) return kLocalRefused;
  memset(data, 0, static_cast<size_t>(size));
  const ShareMemSeg& seg = *share_mem;
  for (int32_t i = 0; i < w.count; ++i) {
    const int64_t n = w.first + i;
    switch (w.space) {
      case Space::kLw:
        byteio::put_u16le(data + 2 * i, seg.lw(static_cast<int>(n)));
        break;
      case Space::kLwBits:
        if ((seg.lw(static_cast<int>(n / 16)) >> (n % 16)) & 1) put_data_bit(data, i);
        break;
      default:
        if (seg.lb(static_cast<int>(n))) put_data_bit(data, i);
        break;
    }
  }
  return kLocalDone;
}

int write_local_mem_rw(const VRegAddr& a, const uint8_t* data, int32_t size) {
  const Where w = locate(a);
  if (!share_mem || !size_fits(a, size) || !shared_in_bounds(w)) return kLocalRefused;
  ShareMemSeg& seg = *share_mem;
  for (int32_t i = 0; i < w.count; ++i) {
    const int n = static_cast<int>(w.first + i);
    switch (w.space) {
      case Space::kLw:
        seg.setLw(n, byteio::get_u16le(data + 2 * i));
        break;
      case Space::kLwBits: {
        const uint16_t mask = static_cast<uint16_t>(1u << (n % 16));
        const uint16_t v = seg.lw(n / 16);
        seg.setLw(n / 16, static_cast<uint16_t>(data_bit(data, i) ? (v | mask) : (v & ~mask)));
        break;
      }
      default:
        if (data_bit(data, i))
          set_bit(n);
        else
          clear_bit(n);
        break;
    }
  }
  return kLocalDone;
}

namespace {

// The recipe words an address covers, checked against the recipe area of the open SRAM; the words
// themselves read when `load` (bits are changed within their words).
struct SramPlace {
  Where w;
  WordRange r;
  int64_t pos = -1;
  std::vector<uint8_t> words;
};
bool place(const VRegAddr& a, int32_t size, const Sram& sram, bool load, SramPlace* p) {
  if (!size_fits(a, size) || !sram.ok()) return false;
  p->w = locate(a);
  if (p->w.first < 0) return false;
  p->r = recipe_words(p->w);
  p->pos = sram.position(p->r);
  if (p->pos < 0) return false;
  if (!load) return true;
  p->words.resize(static_cast<size_t>(2 * p->r.words));
  return sram.read(p->pos, p->words.data(), 2 * p->r.words);
}

}  // namespace

int read_sram_rw(const VRegAddr& a, uint8_t* data, int32_t size) {
  Sram sram;
  SramPlace p;
  if (!place(a, size, sram, true, &p)) return kLocalRefused;
  memset(data, 0, static_cast<size_t>(size));
  if (p.w.space == Space::kRecipeWords) {
    memcpy(data, p.words.data(), p.words.size());
    return kLocalDone;
  }
  const int64_t base = p.w.first - 16 * p.r.first;  // the first bit inside the words read
  for (int32_t i = 0; i < p.w.count; ++i)
    if (word_bit(p.words.data(), base + i)) put_data_bit(data, i);
  return kLocalDone;
}

int write_sram_rw(const VRegAddr& a, const uint8_t* data, int32_t size) {
  Sram sram;
  SramPlace p;
  const bool words = is_words(a);
  if (!place(a, size, sram, !words, &p)) return kLocalRefused;
  if (words) return sram.write(p.pos, data, 2 * p.r.words) ? kLocalDone : kLocalRefused;
  const int64_t base = p.w.first - 16 * p.r.first;
  for (int32_t i = 0; i < p.w.count; ++i) set_word_bit(p.words.data(), base + i, data_bit(data, i));
  return sram.write(p.pos, p.words.data(), 2 * p.r.words) ? kLocalDone : kLocalRefused;
}

int read_local_mem(const VRegAddr& a, uint8_t* data, int32_t size) {
  SemHold hold;
  return hold.ok() ? read_local_mem_rw(a, data, size) : kLocalRefused;
}

int read_sram(const VRegAddr& a, uint8_t* data, int32_t size) {
  SemHold hold;
  return hold.ok() ? read_sram_rw(a, data, size) : kLocalRefused;
}

int write_local_mem(const VRegAddr& a, const uint8_t* data, int32_t size) {
  printf("start=%d\r\n", addr_of(a));
  if (a.regType == sysreg::kTypeLwb) printf("length=%d\r\n", a.count);
  SemHold hold;
  return hold.ok() ? write_local_mem_rw(a, data, size) : kLocalRefused;
}

int write_sram(const VRegAddr& a, const uint8_t* data, int32_t size) {
  SemHold hold;
  return hold.ok() ? write_sram_rw(a, data, size) : kLocalRefused;
}

int local_read(const VRegAddr& a, uint8_t* data, int32_t size) {
  return is_recipe_type(a.regType) ? read_sram(a, data, size) : read_local_mem(a, data, size);
}

int local_write(const VRegAddr& a, const uint8_t* data, int32_t size) {
  return is_recipe_type(a.regType) ? write_sram(a, data, size) : write_local_mem(a, data, size);
}

int local_read_change_write(const VRegAddr& a, uint8_t* op) {
  // A cleared buffer of the address's data size: the operation writes only the value's bytes, so
  // the bits and words next to it are written back as they were read.
  const int32_t size = std::max(cal_commbuf_size(a), local_data_bytes(a));
  if (size < 1) return kLocalRefused;
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  const bool sram = is_recipe_type(a.regType);
  // One P over the read and the write: a value gui writes in between is never lost.
  SemHold hold;
  if (!hold.ok()) return kLocalRefused;
  const int r = sram ? read_sram_rw(a, buf.data(), size) : read_local_mem_rw(a, buf.data(), size);
  if (r != kLocalDone) return r;
  process_rw_operation(a, buf.data(), size, op);
  return sram ? write_sram_rw(a, buf.data(), size) : write_local_mem_rw(a, buf.data(), size);
}

int read_sram_change_uart() {
  SemHold hold;
  int value = 0;
  const std::string dev = board::path("/dev/sram-mmap");
  int fd = dev.empty() ? -1 : open(dev.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    uint8_t b[2];
    if (pread(fd, b, 2, SramMap::kComSwapWord) == 2) value = byteio::get_u16le(b);
    close(fd);
  }
  return value == 1 ? 1 : 0;
}

}  // namespace datahub
