// A fixed text: a label, a text of the project's text library that follows the language switch, or
// a text stored as a picture. It draws its text when displayed and otherwise only repaints it. The
// information window uses one for its message.
//
// Record (little-endian) at the record offset: the component rectangle (signed 16-bit left, top,
// right, bottom), the text kind (1 label, 2 library, 3 picture; other values: no text), 3 reserved
// bytes, then the text record of that kind.
#pragma once

#include <cstdint>

#include "gui/components/VCmpBase.h"

class VText;

class VCmpStaticText : public VCmpBase {
 public:
  static constexpr int32_t kTypeCode = 0x109;
  static constexpr int kKindOffset = 8;
  static constexpr int kTextOffset = 12;

  // Without text (a code-built one gets its text set).
  VCmpStaticText();
  explicit VCmpStaticText(int recordOffset);
  // Deletes the text.
  ~VCmpStaticText() override;

  // Language switch: drawn again into its cleared memory; 1.
  int swLibText() override;
  // The text over the local rectangle (0, 0, width, height), vertically fitted, through the text
  // plane when the font is an anti-aliased TrueType one.
  void display() override;
  // Print form: its text alone, at its screen position, whatever the print groups (the kind sets no
  // print mask); reduced to black and white when the groups ask for monochrome. 1 when printed.
  int collectPrintData(VMemory& page, int groups) override;

  VText* text = nullptr;  // owned
};

// The factory's maker of type code 0x109.
VCmpBase* makeStaticText(int recordOffset);
