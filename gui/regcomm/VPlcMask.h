// The PLC mask: which stations of this panel's device ports 0 and 1 and which device ports are
// switched off, and the PLC-id table that redirects station indexes. Operators and the PLC change
// the working copy in LW 9264-9295, 9400-9431; the stored copy in battery SRAM (LW 10076-10107,
// 10150-10181) brings it back after a restart. The request client tests the record before every
// request. VNakPlcs is the short list of PLCs that stopped answering.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gui/registers/VRegAddr.h"

class VPlcMask {
 public:
  static constexpr size_t kSize = 128;
  // Byte offsets of the four parts of the record.
  static constexpr size_t kStationMask0 = 0;   // 256 station bits of device port 0
  static constexpr size_t kStationMask1 = 32;  // likewise, device port 1
  static constexpr size_t kPortMask = 64;      // 256 device-port bits (the panel mask of the map)
  static constexpr size_t kPlcIdTable = 96;    // 16 entries of 16 bits
  static constexpr int kPlcIdEntries = 16;

  constexpr VPlcMask() noexcept = default;
  VPlcMask(const VPlcMask&) = delete;
  VPlcMask& operator=(const VPlcMask&) = delete;

  // Bit i (0-255) of the port mask; 0 outside.
  int isMasked(int i) const;
  // 1 when the port mask has the bit of the address's device port, or the address is native on
  // device port 0 or 1 and that port's station mask has the bit of its station.
  int isMasked(const VRegAddr& a) const;
  // The station that station index i stands for: the low byte of entry i. Indexes outside 0-15
  // have no entry and stand for themselves.
  int plcId(int i) const;

  // The record to its stored registers (LW 10076, 10150, 10166). 1 when every area was written.
  int store() const;
  // The stored registers into the record and on into the working registers (LW 9264, 9400, 9416).
  // An area that cannot be read keeps the record's part and its working registers. 1 when all
  // three areas moved.
  int load();
  // Once per poll turn: when the working registers differ from the record, all three areas are
  // taken into it and stored. 1 when a change was taken; 0 for none or for a failed read.
  int check();
  // A cleared record, stored and loaded back (a new settings block).
  void init();

  // The 128 bytes, little-endian: bit s of a mask is bit s mod 8 of byte s / 8.
  void getBytes(uint8_t* out) const;
  void setBytes(const uint8_t* in);
  void clear();

 private:
  static constexpr int kWords = static_cast<int>(kSize / 4);
  int bit(size_t byteBase, int i) const;
  void setWords(size_t byteOffset, const uint8_t* in, size_t n);
  bool sameAs(size_t byteOffset, const uint8_t* in, size_t n) const;

  // Written by the main loop while request threads test it: every word is atomic.
  std::atomic<uint32_t> words_[kWords]{};
};
static_assert(sizeof(VPlcMask) == VPlcMask::kSize, "the mask record is 128 bytes");

// Up to 32 keys of PLCs that stopped answering, with a cursor that the system message walks, so
// that several of them are shown one after another. Keys compare on their low 24 bits (server id,
// device port, station). Guarded by mutex_plcinfo.
class VNakPlcs {
 public:
  static constexpr int kSlots = 32;

  // The slot of the key, or -1.
  int lookup(const VPLCInfo& key) const;
  // Puts a key that is not in the list into the first free slot of the 31 after the cursor, then
  // moves the cursor on to the next occupied slot. 1 when the key went in; 0 when it was there
  // already or no slot was free.
  int add(const VPLCInfo& key);
  // Frees the key's slot and moves the cursor on. 1 when the key was there, else 0.
  int del(const VPLCInfo& key);
  // The cursor to the first occupied slot after it (it stays when none is).
  void go2Next();
  // The key in the cursor's slot.
  VPLCInfo curItem() const;

  bool empty() const { return occupied_ == 0; }
  uint32_t occupancy() const { return occupied_; }
  int cursor() const { return cursor_; }
  void clear();

 private:
  static constexpr uint32_t kKeyMask = 0x00FFFFFFu;
  uint32_t occupied_ = 0;
  uint32_t slots_[kSlots] = {};
  int32_t cursor_ = 0;
};
static_assert(sizeof(VNakPlcs) == 4 + 4 * VNakPlcs::kSlots + 4, "occupancy, 32 slots, cursor");
