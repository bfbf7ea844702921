// The recipe button: a press copies a block of PLC registers into one of the panel's indexed recipe
// spaces, or the recipe block back into the PLC, one request packet per main-loop turn so that the
// screen stays responsive. Start and end of every copy are signalled to the system-register poll,
// which shows them in LB 9010-9012.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBitmode.h"
#include "shared/vregaddr_codec.h"

class VCmpRP : public VCmpBitmode {
 public:
  static constexpr uint8_t kFromPlc = 0, kIntoPlc = 1;
  static constexpr int kSpaces = 5;  // RWI, three ERWI, FRWI
  static constexpr int kBufferBytes = 16192;
  // Press results.
  static constexpr int kDone = 1, kRefused = 2;
  // The copy signal (curRpSign).
  static constexpr int kSignIntoPlcStarted = 1, kSignIntoPlcFinished = 2;
  static constexpr int kSignFromPlcStarted = 3, kSignFromPlcFinished = 4;

  // The record part behind BitModeRecord: direction, recipe space, the sound record (format 24 on)
  // and the control block.
  explicit VCmpRP(int recordOffset);
  // A copy still running ends as a failed one: its count, the finished signal and message 18.
  ~VCmpRP() override;

  void display() override { dispState(0); }
  int swLibText() override {
    display();
    return 1;
  }
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, 0); }
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  unsigned int tuneIdxRegMask(unsigned int mask) override { return writeOffsetOnMain(mask); }
  // Starts a copy: 1; 2 (nothing started) while a signal of this turn is not taken over, while this
  // button copies, or for a direction, space or count outside the record's rules.
  int dealButtonDown() override;
  int dealButtonUp() override {
    dispState(0);
    return 1;
  }
  // Polls the pending block, else starts the next one or ends the copy. 1.
  int isRefreshCmp() override;

  // One block of the copy in each direction.
  void uploadFromPlc();
  void downloadToPlc();
  // The recipe block of the current block: the recipe space's words as far into it as the block
  // lies past the first PLC register.
  VRegAddr getRcpReg() const;
  // The register type of a recipe space (0-4); 0 for any other value.
  static uint8_t spaceType(int space);
  bool copying() const { return remaining >= 0; }

  uint8_t direction = 0;
  uint8_t space = 0;
  int32_t remaining = -1;  // elements still to copy after the current block; -1 no copy
  VRegAddr working;        // the PLC address and count of the current block

  // The signal of the last copy that started or ended in this turn (0 none); the poll takes it
  // over and resets it.
  static int32_t curRpSign;
  // The copies running into and from the PLC, whose marks the poll shows beside the signal.
  static int32_t copiesIntoPlc;
  static int32_t copiesFromPlc;

 private:
  // The block's PLC result and, when its data came, the recipe write after it: a failure marks the
  // copy.
  void noteResult();
  void storeRecipeBlock(const uint8_t* data);
  void finish();
  int nextBlock(int towardsPlc);
  bool failed_ = false;  // a block of the running copy failed
};
