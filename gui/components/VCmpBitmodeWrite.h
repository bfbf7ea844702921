// The two-state components that write a bit: the bit set button, which writes a bit on a press or
// on an event of its window, and the bit switch, which shows one bit and writes another, over what
// both share.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBitmode.h"
#include "gui/regcomm/VModeSet.h"

// What the set button and the switch share: the press ring, the press action and the momentary
// write.
class VCmpBitmodeWrite : public VCmpBitmode {
 public:
  static constexpr int kRing = 4;
  static constexpr uint32_t kLocking = kBusy;  // a momentary press is held
  static constexpr int kModeSet1 = 0, kModeSet0 = 1, kModeInvert = 2, kModeMomentary = 3;
  static constexpr int kPulse = 256;  // the read-change-write operation of a pulse

  // Writes 0 at once when a momentary press is still held: its release never comes.
  ~VCmpBitmodeWrite() override;

  // The mode's press action with value: 1 for modes 0-3, 0 for the others.
  int execComm(int value);
  int dealButtonDown() override;
  int dealButtonUp() override;
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }

  bool ringEmpty() const { return ringWr == ringRd; }
  // The register the component writes.
  const VRegAddr& target() const;

  uint32_t mode = 0;
  uint8_t ring[kRing] = {};
  int32_t ringWr = 0;
  int32_t ringRd = 0;

 protected:
  // group: the register group the component writes (0 the set button, 1 the switch); a field, as
  // the destructor needs it.
  VCmpBitmodeWrite(int recordOffset, int group) : VCmpBitmode(recordOffset), group_(group) {}
  int writeGroup() const { return group_; }
  // The pressed and released looks (the set button's faces; the switch follows its register).
  virtual void pressedLook() {}
  virtual int releasedLook() { return 0; }
  // Steps 1-3 of the scan: retry an inversion, poll what is pending, run a waiting press.
  void scanWrites();
  void pushPress();
  int invert();
  int writeDirect(int value);
  VModeSetReg pulseRequest() const;

 private:
  int group_;
};

class VCmpBitmodeSet : public VCmpBitmodeWrite {
 public:
  explicit VCmpBitmodeSet(int recordOffset);

  void display() override { dispState(0); }
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, 0); }
  int swLibText() override {
    display();
    return 1;
  }
  int isRefreshCmp() override;
  unsigned int tuneIdxRegMask(unsigned int mask) override;
  // A registered window event (or the backlight going off): modes 4-15 queue their value and run
  // the macro.
  void disposeWinMsg();
  // The window-event code of a mode (0 for none).
  static int eventOfMode(uint32_t mode);
  // Makes disposeWinMsg the handler of the mode-set table's kind 1.
  static void connectWinEvents();

 protected:
  void pressedLook() override { dispState(1); }
  int releasedLook() override {
    dispState(0);
    return 1;
  }
};

class VCmpBitmodeSwitch : public VCmpBitmodeWrite {
 public:
  static constexpr int kGroupWrite = 1;

  explicit VCmpBitmodeSwitch(int recordOffset);

  int update() override { return dispState(lastValue & 1); }
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, lastValue); }
  int isRefreshCmp() override;
};
