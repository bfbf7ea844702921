// The many-state components: a face per numbered state (picture, vector drawing, text) chosen by a
// register word. The word lamp shows the state whose table value equals its register; the word
// switch writes the next or previous state's value on a press. The word set button writes a
// constant or steps its register within a bound, once, while held or on an event of its window;
// the multi-operation button runs a list of bit and word operations as one queued write.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/components/VCmpBitmode.h"
#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VVecmap.h"

class VText;
class VCommParts;

// The part of the record behind the main register that VCmpMultimode reads: 12 bytes and a text
// offset per state; the kind's own fields follow.
struct WordModeRecord {
  static constexpr int kHeadSize = 12;
  uint16_t stateCount = 0;
  uint8_t textKind = 0;  // 1 label, 2 library text, 3 picture text; other: no texts
  uint8_t keyCode = 0;   // panel key that selects the component; 0 none
  int32_t vectTable = 0;
  int32_t picTable = 0;
  static WordModeRecord decode(const uint8_t* b);
  static int sizeFor(int states) { return kHeadSize + 4 * states; }
};

class VCmpMultimode : public VCmpMessage {
 public:
  // The rectangle and main register, then WordModeRecord; the kind's fields start at
  // kindFieldsAt().
  explicit VCmpMultimode(int recordOffset);
  ~VCmpMultimode() override;
  VCmpMultimode(const VCmpMultimode&) = delete;
  VCmpMultimode& operator=(const VCmpMultimode&) = delete;

  // Key 0 (a key the console does not know) never matches.
  int isKeyMatch(int key) const override { return key != 0 && key == keyCode ? 1 : 0; }
  // The state's picture from the cache, owned under the record offset with bit 31; none outside
  // 0 .. n-1 or without a picture.
  VImage* getImageBuf(int state) override;
  // Picture, vector drawing and text of state max(state, 0); a state of n or more draws nothing.
  // The picture's result.
  int dispState(int state) override;
  // The main value clamped into 0 .. n-1 (0 with no states).
  virtual int getDispState();

  // Only the state's picture, scaled to the component.
  int dispImage(int state);
  // Every state's vector drawing re-fitted to rect (a list or table component that moves or
  // resizes the face).
  void remodifyVects(const VRect& rect);
  // Picture, vector drawing and text of a state of the table onto the page (reduced to black and
  // white when groups carries the monochrome bit); 0 for any other state or when nothing printed.
  int printFace(VMemory& page, int groups, int state);

  int kindFieldsAt() const { return fieldsAt_; }
  // Whether any state has a picture, drawing or text (the face was not empty).
  bool hasFace() const { return hasFace_; }
  VVectmap* vectmapOf(int state) const {
    return vectmaps != nullptr && state >= 0 && state < stateCount ? &vectmaps[state] : nullptr;
  }
  VText* textOf(int state) const {
    return texts != nullptr && state >= 0 && state < stateCount ? texts[state] : nullptr;
  }
  void takeKeyFocusOnModel();

  uint16_t stateCount = 0;
  uint8_t textKind = 0;
  uint8_t keyCode = 0;
  std::unique_ptr<VVectmap[]> vectmaps;  // n, only with a vector table
  std::unique_ptr<uint32_t[]> picIds;    // n, only with a picture table
  std::unique_ptr<VText*[]> texts;       // n, owned objects

 private:
  int fieldsAt_ = 0;
  bool hasFace_ = false;
};

class VCmpMultimodeDisp : public VCmpMultimode {
 public:
  explicit VCmpMultimodeDisp(int recordOffset);

  int collectPrintData(VMemory& page, int groups) override;
  int update() override { return dispState(getDispState()); }
  // A state of 0 or more is drawn and shown; a negative one hides the face. The drawing's result,
  // or 0.
  int dispState(int state) override;
  // The state whose value the main value is; -1 without one.
  int getDispState() override { return getMapIdx(lastValue); }
  // The first state whose table value is value; -1 when none is.
  int getMapIdx(int value) const;

  // The file position behind the value table.
  int valuesEnd() const { return valuesEnd_; }

  std::unique_ptr<uint32_t[]> values;

 private:
  int valuesEnd_ = 0;
  uint32_t widthMask_ = 0xFFFFFFFFu;  // the main register's bits
};

class VCmpMultimodeDispEx : public VCmpMultimodeDisp {
 public:
  explicit VCmpMultimodeDispEx(int recordOffset);
};

class VCmpMultimodeSwitch : public VCmpMultimodeDisp {
 public:
  static constexpr int kGroupWrite = 1;
  static constexpr int kRing = 4;
  static constexpr uint32_t kNoWrap = 0x1;
  static constexpr int kOptionAboveVersion = 25;

  explicit VCmpMultimodeSwitch(int recordOffset);

  int dealButtonDown() override;
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  int isRefreshCmp() override;
  // One step from the write register's buffered value: 1 when a write was queued.
  int wordSwChgComm(int direction);
  // The value one step from value gives: state 0's value when value is not in the table.
  int getDataAfterSwChg(int value, int direction) const;
  // One step as for a press: 1 in modes 0 and 1, else 0 and nothing done.
  int execComm();

  bool ringEmpty() const { return ringWr == ringRd; }
  int ringHeld() const { return (ringWr - ringRd + kRing) % kRing; }

  uint32_t mode = 0;
  uint32_t option = 0;
  uint8_t ring[kRing] = {};
  int32_t ringWr = 0;
  int32_t ringRd = 0;
  int32_t readStatus = 1;

 private:
  int direction() const { return mode == 0 ? 1 : mode == 1 ? -1 : 0; }
};

class VCmpMultimodeSet : public VCmpBitmode {
 public:
  static constexpr int kRing = 4;
  static constexpr int kGroupParams = 13;
  static constexpr uint32_t kParamRegister = 0x1;
  static constexpr int kParamBytes = 16;  // the parameter register is read whole into this
  static constexpr int kOpAdd = 8, kOpSubtract = 3;
  enum Repeat : int32_t { kIdle = 0, kDelay = 1, kRepeating = 2, kWaiting = 3 };

  explicit VCmpMultimodeSet(int recordOffset);

  void display() override { dispState(0); }
  int swLibText() override {
    display();
    return 1;
  }
  int dealButtonDown() override;
  int dealButtonUp() override;
  int isRefreshCmp() override;
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, 0); }
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  unsigned int tuneIdxRegMask(unsigned int mask) override;

  // The parameters from the parameter register: 1 without one, 0 when its value is not valid, 2
  // when taken.
  int getPrms();
  // One read-change-write step in modes 8-11 (1); 0 and nothing queued in the others.
  int doRdChgWr(int unused = 0);
  // A registered window event (or the backlight going off): modes 1-7 write p0 and run the macro.
  void disposeWinMsg();
  static int eventOfMode(uint32_t mode);
  // Makes disposeWinMsg the handler of the mode-set table's kind 2.
  static void connectWinEvents();

  bool ringEmpty() const { return ringWr == ringRd; }
  // The repeat interval in use: p3, or 1 for an interval below 1.
  int interval() const { return repeatEvery < 1 ? 1 : repeatEvery; }

  uint32_t pressStep = 0;  // 1: in modes 10 and 11 only the repeat steps
  uint32_t mode = 0;
  int32_t p[4] = {};
  int32_t repeat = kIdle;
  int32_t countdown = 0;
  int32_t repeatEvery = 0;
  uint32_t option = 0;
  uint8_t ring[kRing] = {};
  int32_t ringWr = 0;
  int32_t ringRd = 0;

 private:
  void writeConstant();
  // The mode's press action (with the parameters as they are).
  void pressAction();
};

// One operation of a multi-operation button, read from its 40-byte record.
class VRegOperItem {
 public:
  static constexpr int kSize = 40;
  static constexpr int32_t kBitOper = 769, kWordOper = 770;

  VRegOperItem() = default;
  ~VRegOperItem();
  VRegOperItem(const VRegOperItem&) = delete;
  VRegOperItem& operator=(const VRegOperItem&) = delete;

  // The record at offset; an unreadable one leaves the item doing nothing (kind 0).
  void init(int offset);
  // The write kind of the item's step and its 8 data words.
  int writeOf(int32_t data[8]) const;

  int32_t kind = 0;
  VCommParts* reg = nullptr;
  int32_t mode = 0;
  int32_t p[4] = {};
};

class VCmpMultiOper : public VCmpBitmode {
 public:
  static constexpr int kMaxOpers = 16;
  static constexpr uint32_t kStopOnFailure = 0x1;
  static constexpr uint32_t kStopFlag = 0x80000000u;

  explicit VCmpMultiOper(int recordOffset);

  void display() override { dispState(0); }
  int swLibText() override {
    display();
    return 1;
  }
  // The operations as one queued write: 1, or 2 while the previous one is still queued.
  int dealButtonDown() override;
  int dealButtonUp() override {
    dispState(0);
    return 1;
  }
  // Every operation's register moved by the button's group-0 offset, then the button's own parts.
  int doOffsetReg() override;
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, 0); }
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }

  uint32_t option = 0;
  int32_t count = 0;  // 0-16: a longer list is cut
  std::unique_ptr<VRegOperItem[]> opers;
};
