// The operator account records: one 48-byte layout for the project file, the memory of gui and the
// flash recipe file, and the 32-byte head in front of the run-time accounts. Little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct VUserItem {
  static constexpr size_t kSize = 48;
  static constexpr size_t kNameSize = 32;
  static constexpr uint32_t kFlagValid = 1;  // flags bit 0: the slot holds a user

  uint32_t flags = 0;                     // 0
  std::array<uint8_t, kNameSize> name{};  // 4: 8-bit characters, zero-padded
  uint32_t password = 0;                  // 36
  uint32_t rights = 0;                    // 40: bit i grants right i
  uint32_t logoutMinutes = 0;             // 44: 0 = never

  bool valid() const { return (flags & kFlagValid) != 0; }
  // The name field from a text, cut at 32 bytes, the rest zero.
  void setName(std::string_view text);
  // The name up to its first zero (at most 32 characters).
  std::string_view nameText() const;

  // The caller provides kSize bytes.
  void encode(uint8_t* out) const;
  std::array<uint8_t, kSize> encode() const;
  static VUserItem decode(const uint8_t* p);

  bool operator==(const VUserItem&) const = default;
};
static_assert(4 + VUserItem::kNameSize + 4 + 4 + 4 == VUserItem::kSize);

struct VUserHead {
  static constexpr size_t kSize = 32;
  static constexpr size_t kZeroBytes = 24;

  uint32_t count = 0;     // 0: users stored
  uint32_t itemSize = 0;  // 4: bytes per item
                          // 8-31: zero

  void encode(uint8_t* out) const;
  std::array<uint8_t, kSize> encode() const;
  static VUserHead decode(const uint8_t* p);

  bool operator==(const VUserHead&) const = default;
};
static_assert(4 + 4 + VUserHead::kZeroBytes == VUserHead::kSize);
