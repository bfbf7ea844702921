// The board's GPIO registers as every program reaches them through the GPIO driver
// (/dev/gpio-mmap: a request carries a physical register address and a value).
//
// Two GPIO units of four banks of 32 lines: unit 0 at 0x40E00000 (every model but 112 and 113),
// unit 1 at 0xD4019000. Each bank has a level (read), direction (1 = output), set and clear (write
// 1 bits) register. Line n of a panel uses bank n / 32 and bit n mod 32 of its model's unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace board::gpio {

inline constexpr const char* kDevice = "/dev/gpio-mmap";
// Driver requests on {address, value}.
inline constexpr unsigned long kRequestRead = 1;
inline constexpr unsigned long kRequestWrite = 2;

inline constexpr int kLines = 128;  // lines of one unit
inline constexpr uint32_t kUnitBase[2] = {0x40E00000u, 0xD4019000u};
// Register offsets of banks 0-3 from their unit's base.
inline constexpr uint32_t kLevelOffset[4] = {0x000, 0x004, 0x008, 0x100};
inline constexpr uint32_t kDirectionOffset[4] = {0x00C, 0x010, 0x014, 0x10C};
inline constexpr uint32_t kSetOffset[4] = {0x018, 0x01C, 0x020, 0x118};
inline constexpr uint32_t kClearOffset[4] = {0x024, 0x028, 0x02C, 0x124};

// The physical addresses of one register role: entries 0-3 the banks of unit 0, 4-7 those of unit 1.
constexpr std::array<uint32_t, 8> registerTable(const uint32_t (&offset)[4]) {
  std::array<uint32_t, 8> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = kUnitBase[i / 4] + offset[i % 4];
  return t;
}
inline constexpr std::array<uint32_t, 8> kLevel = registerTable(kLevelOffset);
inline constexpr std::array<uint32_t, 8> kDirection = registerTable(kDirectionOffset);
inline constexpr std::array<uint32_t, 8> kSet = registerTable(kSetOffset);
inline constexpr std::array<uint32_t, 8> kClear = registerTable(kClearOffset);

// The unit whose lines a panel model uses.
constexpr int unitForModel(int model) { return (model == 112 || model == 113) ? 1 : 0; }
// The table entry (0-7) of line n on a panel model; -1 for a line outside 0-127.
constexpr int bankIndex(int model, int n) {
  return n < 0 || n >= kLines ? -1 : n / 32 + 4 * unitForModel(model);
}
constexpr uint32_t lineBit(int n) { return 1u << (n % 32); }

}  // namespace board::gpio
