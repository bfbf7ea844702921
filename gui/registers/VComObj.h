// The interface every register server of gui offers: the panel's own spaces and the request client
// that talks to a communication server. The four operations keep this slot order.
#pragma once

#include <atomic>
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
  static constexpr int kChanSampling = 1;  // the background sampling thread
  static constexpr int kChanDataTranTimer = 2;
  static constexpr int kChanModeSet = 3;
  static constexpr int kChanMacro = 4;
  static constexpr int kChanBlockCom = 5;
  static constexpr int kChanDataTranCopy = 6;
  static constexpr int kChanWriteRegs = 7;
  static constexpr int kChanMacroLocal = 8;

  // The serving object of an address (never null): a space of this panel, the offline simulation
  // or one of the links, by the register type, the server id and the link mode (VLwObj::mode).
  static VComObj* TheComObj(const VRegAddr& addr);
  // Which of them TheComObj picks.
  enum class Server : uint8_t {
    Lw,
    Rw,
    Rwi,
    Erw,
    Erwi,
    Frw,
    Frwi,
    OffLine,
    Socket,
    Serial,
    Usb,
  };
  static Server routeOf(const VRegAddr& addr);
  static bool isLink(Server s) { return s == Server::Socket || s == Server::Serial || s == Server::Usb; }
  // TheComObj, routeOf and the transfers below come with the links (VComObjRoute.cpp, on the
  // request client's floor). The routes that this panel serves itself come with its spaces: the
  // recipe files whatever server the address names, the offline simulation for what goes to a
  // server in link mode 16, and the local spaces. False when a link serves the address (*s is left
  // alone then).
  static bool ownRouteOf(const VRegAddr& addr, Server* s);
  // The serving object of an own route; null for a link.
  static VComObj* ownServer(Server s);
  // TheComObj as the spaces reach it for an address that a link serves (a space's block read takes
  // any address): installed by the router's file, without which such an address fails.
  inline static std::atomic<VComObj* (*)(const VRegAddr&)> linkRouter{nullptr};

  // A block of any length, in pieces of writePackMaxRegs() elements that are followed up until the
  // server has finished each (reads at most 40 x (full pieces / 16 + 1) passes, writes 20, 1 ms
  // apart). buf and data hold getBytes() bytes. 1 when every piece succeeded; a count of 0
  // succeeds without traffic, a negative count fails.
  static int recvDataDividePacks(const VRegAddr& addr, void* buf, int channel);
  static int sendDataDividePacks(const VRegAddr& addr, const void* data, int channel);
  // One request, followed up until the server has finished it (reads up to 40 checks while it is
  // pending or unanswered, writes up to 20 while pending, 1 ms apart). 1 on success, else 0.
  static int finishRecvPackData(const VRegAddr& addr, void* buf, int channel);
  static int finishSendPackData(const VRegAddr& addr, const void* data, int channel);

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
