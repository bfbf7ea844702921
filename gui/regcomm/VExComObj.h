// The request client: the register server that sends RegPack requests to communication servers.
// Its operations come with the client itself; the PLC mask that it tests before every request is
// held here. The links (socket, serial line, USB device) are its concrete kinds and give the last
// four operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/regcomm/VPlcMask.h"
#include "gui/registers/VComObj.h"

class VExComObj : public VComObj {
 public:
  // The one working copy of the PLC mask (constant-initialised: usable from any static start-up).
  static constinit VPlcMask PlcMask;

  // Link kinds of getComMethod.
  static constexpr int kComSocket = 0;
  static constexpr int kComSerial = 1;
  static constexpr int kComUsb = 2;

  // Buffer of one request or answer: one link read, plus head room for the link's own framing.
  static constexpr size_t kPackBuf = 8192;
  static constexpr size_t kPackRoom = 64;
  // The largest request a communication server takes in one piece.
  static constexpr size_t kMaxRequest = 4096;

  // Slot 1: codes 4 and 6 (3 and 8 read the same way); on result 1 buf holds getBytes() bytes.
  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  // Slot 2: the block read, served by the block communication.
  int recvBlockCommDat(const VRegAddr* addrs, unsigned n, unsigned char* out, int key) override;
  // Slot 3: code 5 with getBytes() bytes of data, code 7 without (data may be null).
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;
  // Slot 4: codes 9 and 10; on result 1 the request takes the new loop direction.
  int readChangeWriteCommDat(VModeSetReg* request, int code, int channel) override;

  // Slot 5: sends one request and receives its answer into in (kPackBuf bytes at least). The
  // number of bytes received (the answer's RegPack lies at in[0]); 0 or less when nothing came.
  virtual int dataCom(int descriptor, const unsigned char* out, int len, unsigned char* in, int serverId) = 0;
  // Slot 6: kComSocket, kComSerial or kComUsb.
  virtual int getComMethod() = 0;
  // Slot 7: the descriptor to use for the address's server on a channel (0-7), or -1.
  virtual int getDescriptor(const VRegAddr& addr, int channel) = 0;
  // Slot 8: drops a failed connection; 1 when the IP map held the descriptor, else 0.
  virtual int restartDescriptor(int descriptor) = 0;

  // Clears the error counters of the IP-map row that holds the descriptor; 1 if found, else 0.
  static int clrCommErrs(int descriptor);
  // Closes a socket descriptor (pseudo-descriptors of the panel links are not closed).
  static void closeSocket(int descriptor);

 protected:
  VExComObj() = default;
  ~VExComObj() = default;

 private:
  // The common steps of the three request operations, for a request already built in req.
  int exchange(const VRegAddr& addr, uint8_t* req, size_t len, int code, int channel, void* readBuf,
               VModeSetReg* rcw);
};
