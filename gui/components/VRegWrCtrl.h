// Operator writes as orders: a component packs the value, its kind and its notify register into an
// order. An order on registers that a communication server serves is queued for the writer thread
// (slot 7, link channel 7, a pass every 20 ms), so that the main loop never waits for the network;
// one on the panel's own registers runs at once.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"
#include "shared/vregaddr_codec.h"

class VComObj;

class VRegWrCtrl : public VKvGui {
 public:
  static constexpr int kWords = 8;
  // Kinds.
  static constexpr int kWrite = 5;
  static constexpr int kModeSet = 9;
  // Step results besides 1 (done, also the state before the first step).
  static constexpr int kFailed = 0;
  static constexpr int kDone = 1;
  static constexpr int kPending = 3;
  static constexpr int kDoneToo = 4;

  VRegWrCtrl(int kind, uint32_t flags, const void* component, const VRegAddr& target, const VRegAddr& notify,
             const int* data, int words);

  // ---- slots, in their fixed order ----
  // One step on the target: W := the result.
  virtual int doWrite();
  // Whether a communication server serves what the order writes.
  virtual bool useSocked() const;
  ~VRegWrCtrl() override = default;

  // One attempt with the notify rule of the flags: 1 finished, 0 run again later.
  int exe();
  // One notify step: poll a pending one, else write the notify bit; N := the result. 1.
  int doNotify();
  bool equal(const void* component) const { return component_ == component; }
  void add2(VListHead* list) { list->addFront(&node); }
  static VRegWrCtrl* fromNode(const VListHead* n) { return VOwnedLink<VRegWrCtrl>::ownerOf(n); }

  // The server of an address for the order's steps: VComObj::TheComObj unless a test sets its own.
  static inline VComObj* (*serverFor)(const VRegAddr&) = nullptr;
  static VComObj* server(const VRegAddr& a);

  static bool finished(int result) { return result == kFailed || result == kDone || result == kDoneToo; }

  // ---- fields, in their fixed order ----
  VOwnedLink<VRegWrCtrl> node{this};
  int32_t kind = 0;
  uint32_t flags = 0;
  const void* component_ = nullptr;  // only compared
  VRegAddr target;
  VRegAddr notify;
  int32_t writeState = kDone;
  int32_t notifyState = kDone;
  int32_t data[kWords] = {};

 protected:
  // One step of kind k on address a with the data words d and state w; the new state.
  static int stepOn(int k, const VRegAddr& a, const int32_t* d, int w);
};

class VMultRegCtrl : public VRegWrCtrl {
 public:
  static constexpr int kMaxRegs = 16;

  // n registers (1-16; more are cut), data[i] and kinds[i] for register i.
  VMultRegCtrl(uint32_t flags, const void* component, const VRegAddr& notify, const VRegAddr* targets,
               const int (*data)[kWords], int n, const int* kinds);

  // The step on the register at the current index, then on the next ones while their steps
  // finish (unless flag bit 31 stops at a result other than 1).
  int doWrite() override;
  bool useSocked() const override;

  int32_t index = 0;
  int32_t count = 0;
  VRegAddr targets[kMaxRegs];
  int32_t datas[kMaxRegs][kWords] = {};
  int32_t kinds[kMaxRegs] = {};
};
