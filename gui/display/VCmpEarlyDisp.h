// The number and text displays of projects of format 7 and older: read-only components that show one
// register as a formatted number or as a line of 8-bit text, redrawn when the register's bytes
// change. Newer projects show these codes with the entry components' display-only forms.
#pragma once

#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VFont.h"

class VCmpDigitDisp : public VCmpMessage {
 public:
  static constexpr int kValueBytes = 8;  // compared and kept; a longer register is cut
  static constexpr int kTextBytes = 64;
  static constexpr int kMostCells = kTextBytes - 1;
  static constexpr int kFieldAt = 24;

  // The rectangle, the main register (its data-type byte count made its own), the number format.
  explicit VCmpDigitDisp(int recordOffset);

  // A read value differing from the copy, or the first read: copied, redraw. 1.
  int isRefreshCmp() override;
  // The number in the digit font over the cleared image, or the overflow pattern. 1.
  int update() override;
  // The field's width in characters: the width over the digit font's "0", at most 63; 0 for a
  // font whose "0" measures nothing.
  int fieldCells() const;
  // The overflow pattern over fieldCells() characters of text.
  void dispInvalidDigit(unsigned char* text) const;

  DigitTrait trait;
  RecvDigitDat value;
};

class VCmpTextDisp : public VCmpMessage {
 public:
  static constexpr int kTextBytes = 32;  // compared and kept; a longer register is cut
  static constexpr int kFieldAt = 24;

  // The rectangle, the main register, the font.
  explicit VCmpTextDisp(int recordOffset);

  // The register's bytes as read (whatever the read's status), swapped in words under LB 9137 and
  // with bytes outside 0x21-0x7E made spaces under LB 9138: a change from the copy redraws. 1.
  int isRefreshCmp() override;
  // The copy as one line of text over the cleared image. 1.
  int update() override;
  // The register's bytes the display takes: its size, at most kTextBytes.
  int textBytes() const;

  VFont font;
  uint8_t text[kTextBytes] = {};
};
