// The numeric and text displays of newer projects: a numeric or text entry that never takes
// input. Each reads the entry's record and shows the register value exactly as the entry does
// (digit format, limits, overflow colours and blinking, byte order, filter), but a touch does
// nothing, the keypad focus never reaches it and the factory keeps it out of the input list.
#pragma once

#include "gui/components/VCmpDigitSet.h"
#include "gui/components/VCmpTextSet.h"

class VCmpDigitDispEx : public VCmpDigitSet {
 public:
  // The numeric entry, then the enable register's part dropped (an enable condition resting on it
  // counts as met) and the focus bit cleared.
  explicit VCmpDigitDispEx(int recordOffset);
  int dealButtonDown() override { return VCmpBase::dealButtonDown(); }
  int dealButtonUp() override { return VCmpBase::dealButtonUp(); }
  int hotRects(VRect*, int) override { return 0; }
};

class VCmpTextDispEx : public VCmpTextSet {
 public:
  explicit VCmpTextDispEx(int recordOffset);
  int dealButtonDown() override { return VCmpBase::dealButtonDown(); }
  int dealButtonUp() override { return VCmpBase::dealButtonUp(); }
  int hotRects(VRect*, int) override { return 0; }
};
