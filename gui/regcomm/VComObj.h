// The interface every register server of gui offers: the panel's own spaces and the request client
// that talks to a communication server. The four operations keep this slot order.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

struct VModeSetReg;

class VComObj {
 public:
  // Results of the operations.
  static constexpr int kFailed = 0;        // refused or failed
  static constexpr int kDone = 1;          // done
  static constexpr int kReadPending = 2;   // a read still in progress at the server
  static constexpr int kWritePending = 3;  // a write still in progress at the server
  static constexpr int kNoAnswer = 4;      // a read got no answer on the link

  // Connection channels of the threads that talk to communication servers.
  static constexpr int kChanMain = 0;
  static constexpr int kChanDataTranTimer = 2;
  static constexpr int kChanModeSet = 3;
  static constexpr int kChanMacro = 4;
  static constexpr int kChanBlockCom = 5;
  static constexpr int kChanDataTranCopy = 6;
  static constexpr int kChanWriteRegs = 7;
  static constexpr int kChanMacroLocal = 8;

  // Reads the register block of the address into buf (getBytes() bytes).
  virtual int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) = 0;
  // Reads n separate addresses: per address one result byte, then its getBytes() data bytes.
  virtual int recvBlockCommDat(const VRegAddr* addrs, unsigned n, unsigned char* out, int channel) = 0;
  // Writes the register block of the address from data.
  virtual int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) = 0;
  // Reads, changes by the request's rule and writes back element 0 of the request's register. The
  // request is changed where its rule keeps state (the loop direction of mode 4).
  virtual int readChangeWriteCommDat(VModeSetReg* request, int code, int channel) = 0;

 protected:
  VComObj() = default;
  // Servers are singletons that live for the whole run; nothing deletes one through this base.
  ~VComObj() = default;
};
