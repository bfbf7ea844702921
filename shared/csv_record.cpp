/*
 * Fills, reads and converts the CSV settings record; encode and decode share fixed offsets and
 * work on raw pointers, so the caller provides 44 bytes.
 */
#include "shared/csv_record.h"

#include <algorithm>
#include <cstring>

#include "shared/byteio.h"

using namespace byteio;

void CsvSettingsRecord::setName(std::string_view text) {
  // Clearing first removes the rest of a longer old name and leaves the last byte as terminator.
  // text must therefore not view this record's own name.
  name.fill(0);
  std::memcpy(name.data(), text.data(), std::min(text.size(), kNameSize - 1));
}

std::string_view CsvSettingsRecord::nameText() const {
  const auto* p = reinterpret_cast<const char*>(name.data());
  // The bound matters for a decoded name that fills all 32 bytes without a zero.
  return std::string_view(p, strnlen(p, kNameSize));
}

void CsvSettingsRecord::encode(uint8_t* out) const {
  put_u32le(out + 0, flags);
  std::memcpy(out + 4, name.data(), kNameSize);
  put_i32le(out + 36, limit);
  put_i32le(out + 40, bufSize);
}

std::array<uint8_t, CsvSettingsRecord::kSize> CsvSettingsRecord::encode() const {
  std::array<uint8_t, kSize> b{};
  encode(b.data());
  return b;
}

CsvSettingsRecord CsvSettingsRecord::decode(const uint8_t* p) {
  CsvSettingsRecord r;
  r.flags = get_u32le(p + 0);
  std::memcpy(r.name.data(), p + 4, kNameSize);
  r.limit = get_i32le(p + 36);
  r.bufSize = get_i32le(p + 40);
  return r;
}
