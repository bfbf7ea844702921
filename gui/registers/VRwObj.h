// The recipe words in battery SRAM (RW) and their indexed view (RWI, also the server of the types
// 232-238 that have no space of their own).
#pragma once

#include <cstdint>

#include "gui/registers/VInComObj.h"

class VRwObj : public VInComObj {
 public:
  static VRwObj& Instance();

  // First SRAM byte of the RW area.
  static constexpr int kRwFirstByte = 1024;

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

  // RW access: 1 done, 0 refused (message 14 outside the SRAM, 20 without the device, silent for an
  // element size other than 0 or 2).
  static int readRecipeMem(const VRegAddr& addr, void* buf);
  static int writeRecipeMem(const VRegAddr& addr, const void* data);
  // Zeroes count RW words from startWord on through the RW write, in pieces of 2048 words.
  static void clrRw(int startWord, int count);

 protected:
  VRwObj() = default;
  ~VRwObj() = default;
};

// The index of the indexed recipe types: LW 9000-9001 as one unsigned 32-bit value, 0 when it
// cannot be read.
uint32_t recipeIndexValue();

class VRwiObj : public VRwObj {
 public:
  static VRwiObj& Instance();

  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

  // Word: address + index; bit: address + index x 16; the type is kept.
  static VRegAddr calRealAddr(const VRegAddr& addr);

 protected:
  VRwiObj() = default;
  ~VRwiObj() = default;
};
