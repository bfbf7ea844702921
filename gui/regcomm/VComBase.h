// Block communication: the registers that screens show are read in blocks that a background
// thread keeps alive. A caller (a window's buffer row, the background objects) hands its address
// list, slice by slice, to block items; the thread LoopBlockCom registers each item's addresses
// with this panel's own communication server, polls them with block reads, stores every answer in
// the item, and withdraws and deletes items that nobody has asked for within 30 ticks. The caller
// copies the newest stored answer on its next turn and never waits for the network.
//
// Locks: the list links, the flags and the answer of every item are guarded by MutexComList; all
// block traffic of a server goes over IP-map channel 5, and the thread alone uses that channel,
// holding the row's channel-5 mutex over each whole exchange. Lock order: channel-5 mutex before
// MutexComList.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/regcomm/VExComObj.h"

class VIpMapTable;

// Link kinds of the items, as the links' getComMethod gives them.
enum ComMethod : int {
  kComMethodSocket = VExComObj::kComSocket,
  kComMethodSerial = VExComObj::kComSerial,
  kComMethodUsb = VExComObj::kComUsb,
};

class VComBase : public VKvGui, public VListHead {
 public:
  // Flags.
  static constexpr uint32_t kCancelled = 1;
  static constexpr uint32_t kPollValid = 2;  // the last poll got an answer
  static constexpr uint32_t kNewAnswer = 4;  // an answer the caller has not taken yet
  static constexpr uint32_t kLoggedIn = 8;
  static constexpr uint32_t kLoggedOut = 16;
  // The caller found the stored answer invalid: the thread drops the connection before its next
  // exchange for this item.
  static constexpr uint32_t kDropLink = 32;

  static constexpr int kAnswerBuf = 8192;
  // An item is live while it was used within this many ticks and is not cancelled.
  static constexpr uint32_t kLiveTicks = 30;
  // Addresses per block request by link mode: serial link (mode 50), USB link (mode 51), else.
  static constexpr int kSliceSerial = 64;
  static constexpr int kSliceUsb = 192;
  static constexpr int kSliceSocket = 240;
  // The communication server answers a block read in one buffer of this size.
  static constexpr int kServerAnswerMax = 4096;

  ~VComBase() override;
  // The link object of the item's kind.
  virtual VExComObj* comObj() = 0;

  // ---- the list (callers' side) ----
  // The live item with that key, block number and server id (its last-use tick renewed), or null.
  // The pointer stays valid only while the item is live: the thread deletes dead items.
  static VComBase* FindItem(int key, int block, int serverId);
  // A new item of the kind, with a copy of the BLOCK_READ request of len bytes, used now, at the
  // front of the list. Null when the request is malformed or memory is short.
  static VComBase* AddItem(const unsigned char* request, int len, int key, int block, int serverId,
                           ComMethod kind);
  // Marks every item of key and serverId cancelled; 1 when there was one.
  static int CancelItem(int key, int serverId);
  // In one hold of the list mutex: finds the live item as FindItem does and, when it holds a new
  // answer of a valid poll, takes it into buf (kAnswerBuf bytes), its length in *len. -1 no live
  // item, 0 nothing new, 1 taken.
  static int TakeAnswer(int key, int block, int serverId, unsigned char* buf, int* len);
  // Marks the live item so that the thread drops its connection; 1 when found.
  static int MarkDropLink(int key, int block, int serverId);

  // ---- the thread ----
  // Thread entry, slot 5 of threadGroup. Runs until StopBlockCom.
  static void* LoopBlockCom(void*);
  // Starts LoopBlockCom in slot 5: 1 started, 2 running already, 0 refused.
  static int StartBlockCom();
  // Asks the thread to end and waits for it (at most timeoutMs); 1 when it has ended.
  static int StopBlockCom(int timeoutMs = 5000);
  // Deletes every item without any traffic (the thread must not run).
  static void FreeAllItems();
  static int ItemCount();

  // For every dead item that is logged in and not logged out: flag 16 and log(2). Returns 1.
  static int LogOutSocketPacks();

  // ---- one item (the thread's side) ----
  // 1 when 31 or more ticks passed since the last use or the item is cancelled.
  int isDead();
  // log(1); flag 8 on success. Returns the result of log.
  int login();
  // Flag 16, then log(2).
  int logout();
  // Registers (1, REG_REGISTER) or withdraws (2, REG_UNREGISTER) the item's addresses with this
  // panel's own server; 1 at once, without traffic, for another panel's server. 1 when the server
  // acknowledged, else 0 (no row, no connection, no or a wrong answer).
  int log(int code);
  // One poll: the selection as a block read, its answer stored (full size when addresses were left
  // out). 1 when an answer came, else 0 (the connection is dropped when nothing came).
  int com();

  // The selection (or the stored request for a code other than 1) with byte 10 set to code and the
  // sum renewed, into buf (reqLen bytes at least); the frame's length.
  int buildLogPack(unsigned char* buf, int code);
  // 1 when the answer of len bytes echoes code, its sum is right and byte 11 is 1.
  static int parseAnsLogPack(const unsigned char* answer, int len, int code);
  // Rebuilds the selection from the stored request, leaving out the addresses of disabled PLCs
  // and of masked ports and stations. Returns the selection buffer (its frame is 10 + N bytes).
  unsigned char* calSelBuf();
  // Writes into the item's answer buffer the full-size answer for every address of the stored
  // request from an answer to the selection; the new length. The caller holds MutexComList.
  int rebuildRecvBuf(const unsigned char* answer, int len);
  // Stores an answer obtained elsewhere as com() stores its own (len of 0 or less: nothing). 1
  // when len is positive.
  int loadRecvBuf(const unsigned char* answer, int len);
  // When the last poll was valid: the stored answer into buf (kAnswerBuf bytes), its length in
  // *len when given, the new-answer flag cleared; 1. Else 0.
  int storeRecvBuf(unsigned char* buf, int* len = nullptr);
  // The descriptor of the item's server on channel 5, or -1.
  int getComFd();

  // Fields, in this order after the list node.
  int32_t key;
  int32_t block;
  int32_t serverId;
  uint32_t flags = 0;                  // under MutexComList
  std::atomic<uint32_t> lastUse{0};    // timer_info of the caller's last request
  int32_t reqLen = 0;                  // bytes of the stored request
  int32_t ansLen = 0;                  // bytes of the stored answer (under MutexComList)
  unsigned char* request = nullptr;    // the BLOCK_READ request, system heap
  unsigned char* selBuf = nullptr;     // the selection sent, system heap (the thread's)
  unsigned char answer[kAnswerBuf]{};  // under MutexComList

  static VListHead ComHeads;
  static VMutex& MutexComList;

 protected:
  VComBase(int key, int block, int serverId);

 private:
  bool isDeadLocked() const;
  void storeLocked(const unsigned char* in, int n);
  // The row of the item's server, or null.
  VIpMapTable* row() const;
  // Under the row's channel-5 mutex: drops the connection when the caller marked the item.
  void dropLinkIfMarked(VIpMapTable& row);
  int descriptor();
};

class VSocketCom : public VComBase {
 public:
  VSocketCom(int key, int block, int serverId) : VComBase(key, block, serverId) {}
  VExComObj* comObj() override;
};

class VSerialCom : public VComBase {
 public:
  VSerialCom(int key, int block, int serverId) : VComBase(key, block, serverId) {}
  VExComObj* comObj() override;
};

class VUsbCom : public VSerialCom {
 public:
  VUsbCom(int key, int block, int serverId) : VSerialCom(key, block, serverId) {}
  VExComObj* comObj() override;
};

// The stored answer's sub-record of address i as the caller reads it: a data record whose data
// hold at least `bytes` bytes before the sum byte, or a status record. frame is a whole block-read
// answer of n addresses whose length and sum were checked; offsets may be a copy of its table.
struct BlockSubRecord {
  enum Kind : uint8_t { kInvalid, kData, kStatus };
  Kind kind = kInvalid;
  uint8_t status = 0;
  const unsigned char* data = nullptr;  // kData: the bytes behind the length field
  int length = 0;                       // kData: the length field as sent
};
BlockSubRecord blockSubRecord(const unsigned char* frame, const unsigned char* offsets, int n, int i,
                              int bytes);
