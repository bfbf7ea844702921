// The simulated PLC memory of offline work (link mode 16): every PLC register is served here. Each
// simulated PLC key has a byte space of its own, kept in a two-level table of 4096-byte pages that
// are made zero-filled on first touch and live until the program ends.
#pragma once

#include <cstdint>

#include "gui/registers/VInComObj.h"
#include "gui/registers/VRegAddr.h"

// The byte space of one simulated PLC key: the key, the next node of its bucket and a top table of
// 1024 pointers to tables of 1024 page pointers.
class VPlcMemTabNode {
 public:
  static constexpr int kBuckets = 17;
  static constexpr int kTableEntries = 1024;
  static constexpr unsigned kTableBytes = 4096;

  explicit VPlcMemTabNode(const VPLCInfo& key);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // The node's top table, the node made when missing; null when the system heap refuses it.
  static void** findPlcTab1Ptr(const VPLCInfo& key);

  static VPlcMemTabNode* plcTabHashs[kBuckets];

  uint32_t key;
  VPlcMemTabNode* next = nullptr;
  void* table[kTableEntries];
};

// A zero-filled table of 1024 pointers or 4096 data bytes from the system heap, or null.
void* allocTable();

class VOffLineObj : public VInComObj {
 public:
  static VOffLineObj& Instance();

  // readPlcBuf / writePlcBuf: 1, or 0 when the system heap refuses a node, table or page or the
  // span leaves the 32-bit byte space.
  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;

  static int readPlcBuf(const VRegAddr& addr, void* buffer);
  static int writePlcBuf(const VRegAddr& addr, const void* buffer);
  static int readPlcByteBuf(void* buffer, const VRegAddr& addr);
  static int writePlcByteBuf(const void* buffer, const VRegAddr& addr);
  static int readPlcBitBuf(void* buffer, const VRegAddr& addr);
  static int writePlcBitBuf(const void* buffer, const VRegAddr& addr);

  // The byte at offset of a key's space, its node, table and page made when missing; null when the
  // heap refuses one. Callers hold the memory's lock (the copies above do).
  static uint8_t* findPlcMemPtr(const VPLCInfo& key, uint32_t offset);

 private:
  VOffLineObj() = default;
  ~VOffLineObj() = default;
};
