/*
 * Bounds-checked access to the 512-byte settings block. The numeric and tag accessors compare the
 * offset with the block's size before touching bytes_, so a bad offset gives 0 or false and
 * changes nothing.
 */
#include "gui/base/VAppendGlobInfo.h"

#include <cstring>

#include "shared/byteio.h"

AppendGlobInfo glob_append_info;
AppendGlobInfo glob_append_info_init;

void AppendGlobInfo::load(const uint8_t* p) {
  if (p != nullptr) std::memcpy(bytes_.data(), p, kSize);
}

uint32_t AppendGlobInfo::u32At(size_t off) const {
  // Comparing with kSize - 4 avoids off + 4, which could wrap for a huge off; 508 is the last
  // offset holding a whole word.
  return off <= kSize - 4 ? byteio::get_u32le(bytes_.data() + off) : 0;
}

uint16_t AppendGlobInfo::u16At(size_t off) const {
  return off <= kSize - 2 ? byteio::get_u16le(bytes_.data() + off) : 0;
}

bool AppendGlobInfo::setU32(size_t off, uint32_t v) {
  if (off > kSize - 4) return false;
  byteio::put_u32le(bytes_.data() + off, v);
  return true;
}

bool AppendGlobInfo::setU16(size_t off, uint16_t v) {
  if (off > kSize - 2) return false;
  byteio::put_u16le(bytes_.data() + off, v);
  return true;
}

bool AppendGlobInfo::setByte(size_t off, uint8_t v) {
  if (off >= kSize) return false;
  bytes_[off] = v;
  return true;
}

bool AppendGlobInfo::hasTag(size_t off, std::string_view tag) const {
  // Testing off first keeps kSize - off from wrapping below zero.
  if (off > kSize || tag.size() > kSize - off) return false;
  return std::memcmp(bytes_.data() + off, tag.data(), tag.size()) == 0;
}

bool AppendGlobInfo::setTag(size_t off, std::string_view tag) {
  if (off > kSize || tag.size() > kSize - off) return false;
  std::memcpy(bytes_.data() + off, tag.data(), tag.size());
  return true;
}
