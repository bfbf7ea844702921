// The CSV settings record of a history writer (events, trend samples, the operation log), as the
// project file holds it: 44 bytes, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct CsvSettingsRecord {
  static constexpr size_t kSize = 44;
  static constexpr size_t kNameSize = 32;

  // flags
  static constexpr uint32_t kFixedName = 1;  // one file named after the record, counter and limit
  static constexpr uint32_t kMillis = 2;     // time stamps carry milliseconds

  uint32_t flags = 0;                     // 0
  std::array<uint8_t, kNameSize> name{};  // 4: folder name (and fixed file name), NUL-terminated
  int32_t limit = 0;                      // 36: items of a fixed file, or day files kept; 0 none
  int32_t bufSize = 0;                    // 40: bytes gathered before a write; 0 writes each line

  // The name field from a text, cut at 31 bytes so that a terminator remains, the rest zero.
  void setName(std::string_view text);
  // The name up to its first zero.
  std::string_view nameText() const;

  void encode(uint8_t* out) const;  // kSize bytes
  std::array<uint8_t, kSize> encode() const;
  static CsvSettingsRecord decode(const uint8_t* p);

  bool operator==(const CsvSettingsRecord&) const = default;
};
static_assert(4 + CsvSettingsRecord::kNameSize + 4 + 4 == CsvSettingsRecord::kSize);
