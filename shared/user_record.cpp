/*
 * Converts account records and their head between structs and fixed little-endian bytes. Decoding
 * takes every value as found, so the caller checks valid() and the head's count and item size.
 */
#include "shared/user_record.h"

#include <algorithm>
#include <cstring>

#include "shared/byteio.h"

using namespace byteio;

void VUserItem::setName(std::string_view text) {
  // Clearing first leaves no tail of a longer old name, but text must not be a view of this same
  // name.
  name.fill(0);
  const size_t n = std::min(text.size(), kNameSize);
  std::memcpy(name.data(), text.data(), n);
}

std::string_view VUserItem::nameText() const {
  const auto* p = reinterpret_cast<const char*>(name.data());
  // A name of exactly 32 bytes has no closing zero, hence the bounded search. The view points into
  // this record and must not outlive it.
  return std::string_view(p, strnlen(p, kNameSize));
}

void VUserItem::encode(uint8_t* out) const {
  put_u32le(out + 0, flags);
  std::memcpy(out + 4, name.data(), kNameSize);
  put_u32le(out + 36, password);
  put_u32le(out + 40, rights);
  put_u32le(out + 44, logoutMinutes);
}

std::array<uint8_t, VUserItem::kSize> VUserItem::encode() const {
  std::array<uint8_t, kSize> b{};
  encode(b.data());
  return b;
}

VUserItem VUserItem::decode(const uint8_t* p) {
  VUserItem u;
  u.flags = get_u32le(p + 0);
  std::memcpy(u.name.data(), p + 4, kNameSize);
  u.password = get_u32le(p + 36);
  u.rights = get_u32le(p + 40);
  u.logoutMinutes = get_u32le(p + 44);
  return u;
}

void VUserHead::encode(uint8_t* out) const {
  put_u32le(out + 0, count);
  put_u32le(out + 4, itemSize);
  std::memset(out + 8, 0, kZeroBytes);
}

std::array<uint8_t, VUserHead::kSize> VUserHead::encode() const {
  std::array<uint8_t, kSize> b{};
  encode(b.data());
  return b;
}

VUserHead VUserHead::decode(const uint8_t* p) { return VUserHead{get_u32le(p + 0), get_u32le(p + 4)}; }
