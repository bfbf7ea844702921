// A window of memory-mapped device registers at a physical address (a UART chip on the bus, say).
//
// On a panel the window is a mapping of /dev/mem. On a simulated board physical memory cannot be
// mapped from a file, so the window is served by the GPIO register file (gpio_sim.h): each byte of
// the window is the plain word at its physical address, every write is recorded in log/gpio.log as
// "word 0x<address> 0x<value>", and the window does not open when the register file is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace board {

class PhysWindow {
 public:
  // Maps `length` bytes of registers at physical address `phys`; nullopt (errno set) when /dev/mem
  // does not open or the mapping fails.
  static std::optional<PhysWindow> open(uint32_t phys, size_t length);

  PhysWindow(PhysWindow&& other) noexcept;
  PhysWindow& operator=(PhysWindow&& other) noexcept;
  PhysWindow(const PhysWindow&) = delete;
  PhysWindow& operator=(const PhysWindow&) = delete;
  ~PhysWindow();

  size_t size() const { return length_; }
  // Byte access; a read outside the window gives 0xFF and a write there does nothing.
  uint8_t read8(size_t offset) const;
  void write8(size_t offset, uint8_t value);
  // 32-bit register access at a 4-byte aligned offset (a simulated board serves the whole word at
  // that address); a read outside the window or unaligned gives 0xFFFFFFFF, a write there does
  // nothing.
  uint32_t read32(size_t offset) const;
  void write32(size_t offset, uint32_t value);
  // Unmaps and closes; also done by the destructor.
  void close();

 private:
  PhysWindow(uint32_t phys, size_t length) : phys_(phys), length_(length) {}
  void release();

  uint32_t phys_ = 0;
  size_t length_ = 0;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t map_length_ = 0;
  volatile uint8_t* regs_ = nullptr;  // null on a simulated board
};

}  // namespace board
