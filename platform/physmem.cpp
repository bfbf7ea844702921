/*
 * Gives access to registers by one of two ways: through regs_ when there is a mapping, or by
 * physical address through the GPIO register model when regs_ is null. An object owns its
 * descriptor and mapping together, and a move hands both over. The accessors check the offset
 * against length_ first, so a closed or moved-from window, whose length is 0, reads as all ones
 * and ignores writes.
 */
#include "platform/physmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/board.h"
#include "platform/gpio_sim.h"

namespace board {

std::optional<PhysWindow> PhysWindow::open(uint32_t phys, size_t length) {
  if (length == 0) {
    errno = EINVAL;
    return std::nullopt;
  }
  PhysWindow w(phys, length);
  if (simulated()) {
    const std::string file = sim::gpio_file_path();
    if (file.empty() || ::access(file.c_str(), R_OK | W_OK) != 0) return std::nullopt;
    return w;
  }
  w.fd_ = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
  if (w.fd_ < 0) return std::nullopt;
  const long page = ::sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned offset, so the mapping starts at the page and grows by the part
  // skipped. With 4096-byte pages, phys 0x10000010 and length 8 map 0x18 bytes from 0x10000000,
  // and regs_ points 0x10 bytes in.
  const uint32_t mask = uint32_t(page > 0 ? page : 4096) - 1u;
  const uint32_t base = phys & ~mask;
  w.map_length_ = length + (phys - base);
  void* m = ::mmap(nullptr, w.map_length_, PROT_READ | PROT_WRITE, MAP_SHARED, w.fd_, off_t(base));
  if (m == MAP_FAILED) {
    // release closes the descriptor, which may change errno, so the error of mmap is kept across
    // it.
    int err = errno;
    w.release();
    errno = err;
    return std::nullopt;
  }
  w.map_ = m;
  w.regs_ = static_cast<volatile uint8_t*>(m) + (phys - base);
  return w;
}

PhysWindow::PhysWindow(PhysWindow&& o) noexcept
    : phys_(o.phys_),
      length_(o.length_),
      fd_(o.fd_),
      map_(o.map_),
      map_length_(o.map_length_),
      regs_(o.regs_) {
  // The source must forget these, or its destructor would unmap and close what this object now
  // uses.
  o.fd_ = -1;
  o.map_ = nullptr;
  o.regs_ = nullptr;
  o.length_ = 0;
}

PhysWindow& PhysWindow::operator=(PhysWindow&& o) noexcept {
  if (this != &o) {
    release();
    phys_ = o.phys_;
    length_ = o.length_;
    fd_ = o.fd_;
    map_ = o.map_;
    map_length_ = o.map_length_;
    regs_ = o.regs_;
    o.fd_ = -1;
    o.map_ = nullptr;
    o.regs_ = nullptr;
    o.length_ = 0;
  }
  return *this;
}

PhysWindow::~PhysWindow() { release(); }

void PhysWindow::close() {
  release();
  // With regs_ null, a length left standing would send later accesses to the simulated registers.
  length_ = 0;
}

void PhysWindow::release() {
  if (map_ != nullptr) ::munmap(map_, map_length_);
  if (fd_ >= 0) ::close(fd_);
  map_ = nullptr;
  regs_ = nullptr;
  fd_ = -1;
}

uint8_t PhysWindow::read8(size_t offset) const {
  if (offset >= length_) return 0xFF;
  if (regs_ != nullptr) return regs_[offset];
  uint32_t v = 0xFF;
  if (!sim::gpio_read_register(phys_ + uint32_t(offset), &v)) return 0xFF;
  return uint8_t(v);
}

void PhysWindow::write8(size_t offset, uint8_t value) {
  if (offset >= length_) return;
  if (regs_ != nullptr) {
    regs_[offset] = value;
    return;
  }
  sim::gpio_write_register(phys_ + uint32_t(offset), value);
}

uint32_t PhysWindow::read32(size_t offset) const {
  // The offset is known to be below length_ before the subtraction, so it cannot wrap. In a
  // 10-byte window offset 8 is refused, as only 2 bytes remain.
  if (offset % 4 != 0 || offset >= length_ || length_ - offset < 4) return 0xFFFFFFFFu;
  if (regs_ != nullptr) return *reinterpret_cast<volatile const uint32_t*>(regs_ + offset);
  uint32_t v = 0;
  if (!sim::gpio_read_register(phys_ + uint32_t(offset), &v)) return 0xFFFFFFFFu;
  return v;
}

void PhysWindow::write32(size_t offset, uint32_t value) {
  if (offset % 4 != 0 || offset >= length_ || length_ - offset < 4) return;
  if (regs_ != nullptr) {
    *reinterpret_cast<volatile uint32_t*>(regs_ + offset) = value;
    return;
  }
  sim::gpio_write_register(phys_ + uint32_t(offset), value);
}

}  // namespace board
