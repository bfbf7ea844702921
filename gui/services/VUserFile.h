// The run-time operator accounts in the flash recipe space FRW ("frw0.frp"): a VUserHead at word
// address kBase, the items from kBase + 16, each taking item size / 2 words. Reached like any
// other register through VComObj::TheComObj, as FRW words of this panel's own station.
#pragma once

#include <cstdint>

#include "shared/user_record.h"
#include "shared/vregaddr_codec.h"

class VUserFile {
 public:
  static constexpr uint32_t kBase = 0x20000000;  // word address of the head
  static constexpr uint32_t kHeadWords = 16;
  static constexpr uint32_t kItemWords = VUserItem::kSize / 2;
  static constexpr int kItems = 32;  // the run-time slots
  // Word addresses of the space end at this (its byte offsets are 32-bit).
  static constexpr uint64_t kSpaceEndWord = uint64_t{1} << 31;
  static constexpr uint8_t kRegType = 0xF2;

  static VUserFile& Instance();

  // The stored head; zeros when it cannot be read.
  VUserHead getHead() const;
  // Writes the head and the first min(head.count, 32) items in the 48-byte layout; 1 when every
  // write succeeded.
  int storeInf(const VUserHead& head, const VUserItem* items);
  // Loads the stored users into the 32 items (all zeroed first) and gives the number of valid
  // ones. An item size of 0 or odd, or items that would pass the end of the space, count as no
  // users; any stored size other than 48 is written back in the 48-byte layout.
  int loadInf(VUserItem* items);
  // Forgets the stored users: a zeroed head when the count was above 0. 1 when there were users.
  int clearInf();

  // The FRW address of `words` words from word address `word`.
  static VRegAddr wordAddr(uint32_t word, int words);

 private:
  VUserFile() = default;
};
