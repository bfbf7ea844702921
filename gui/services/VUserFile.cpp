/*
 * Stores and restores operator accounts as register words, keeping no copy between calls. Each
 * access builds an address with wordAddr and goes through the VComObj found for it. loadInf needs
 * the head first, because the stored item size sets the spacing of the items; storeInf also serves
 * it to reset or convert the stored layout.
 */
#include "gui/services/VUserFile.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/registers/VComObj.h"

namespace {

int readWords(uint32_t word, void* buf, int bytes) {
  // An odd byte count rounds up to a whole word, so buf needs room for that: 47 bytes ask for 24
  // words.
  const VRegAddr a = VUserFile::wordAddr(word, (bytes + 1) / 2);
  return VComObj::TheComObj(a)->recvCommDat(a, buf, 0, VComObj::kChanMain);
}

int writeWords(uint32_t word, const void* data, int bytes) {
  const VRegAddr a = VUserFile::wordAddr(word, bytes / 2);
  return VComObj::TheComObj(a)->sendCommDat(a, data, 0, VComObj::kChanMain);
}

}  // namespace

VUserFile& VUserFile::Instance() {
  static VUserFile obj;
  return obj;
}

VRegAddr VUserFile::wordAddr(uint32_t word, int words) {
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(ownServerId());
  a.devicePort = 0;
  a.station = 0;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kRegType;
  a.address = word;
  a.count = static_cast<int16_t>(words);
  return a;
}

VUserHead VUserFile::getHead() const {
  uint8_t b[VUserHead::kSize] = {};
  if (readWords(kBase, b, sizeof b) != 1) return VUserHead{};
  return VUserHead::decode(b);
}

int VUserFile::storeInf(const VUserHead& head, const VUserItem* items) {
  uint8_t h[VUserHead::kSize];
  head.encode(h);
  int ok = writeWords(kBase, h, sizeof h);
  // body has room for kItems items, so a larger count is capped before encoding.
  const size_t n = std::min<uint32_t>(head.count, kItems);
  if (n > 0 && items != nullptr) {
    uint8_t body[kItems * VUserItem::kSize];
    for (size_t i = 0; i < n; ++i) items[i].encode(body + i * VUserItem::kSize);
    if (writeWords(kBase + kHeadWords, body, static_cast<int>(n * VUserItem::kSize)) != 1) ok = 0;
  }
  return ok;
}

int VUserFile::loadInf(VUserItem* items) {
  for (int i = 0; i < kItems; ++i) items[i] = VUserItem{};
  const VUserHead head = getHead();
  if (head.count == 0) return 0;
  const uint32_t n = std::min<uint32_t>(head.count, kItems);
  const uint32_t size = head.itemSize;
  const uint32_t bytes = std::min<uint32_t>(size, VUserItem::kSize);
  // The last word read: item n - 1 starts (n - 1) x size / 2 words behind the first.
  const uint64_t end = uint64_t{kBase} + kHeadWords + uint64_t{n - 1} * (size / 2) + (bytes + 1) / 2;
  // The sum is 64-bit so that a huge stored size cannot wrap past this test; once passed, the
  // 32-bit address in the loop cannot wrap either.
  if (size == 0 || size % 2 != 0 || end > kSpaceEndWord) {
    storeInf(VUserHead{0, VUserItem::kSize}, nullptr);
    return 0;
  }
  int valid = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b[VUserItem::kSize] = {};
    // Steps by the stored size, not the current one: with 32-byte items, item 2 starts 16 + 2 x 16
    // = 48 words after kBase, and its last 16 bytes stay zero.
    const uint32_t at = kBase + kHeadWords + i * (size / 2);
    if (readWords(at, b, static_cast<int>(bytes)) != 1) std::memset(b, 0, sizeof b);
    items[i] = VUserItem::decode(b);
    if (items[i].valid()) ++valid;
  }
  if (size != VUserItem::kSize) storeInf(VUserHead{kItems, VUserItem::kSize}, items);
  return valid;
}

int VUserFile::clearInf() {
  if (getHead().count == 0) return 0;
  storeInf(VUserHead{}, nullptr);
  return 1;
}
