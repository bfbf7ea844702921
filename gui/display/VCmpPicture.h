// The project's vector drawings and pictures placed on a screen. A vector picture is rendered once
// into the component's memory as it is built; a picture is drawn at the component's size from the
// picture cache. Both then only repaint what they drew.
//
// Records (little-endian) at the record offset: the component rectangle (signed 16-bit left, top,
// right, bottom), then a 32-bit file offset: of the vector-map record (0 empty) or of the picture
// record, its id (0 none).
#pragma once

#include <cstdint>

#include "gui/components/VCmpBase.h"

class VCmpVectmap : public VCmpBase {
 public:
  static constexpr int32_t kTypeCode = 0x107;
  static constexpr uint32_t kRecordSize = 12;

  // Draws the map's shapes, laid out for the rectangle, into the component's memory; prints with
  // the vector drawings (print group bit 4).
  explicit VCmpVectmap(int recordOffset);
  ~VCmpVectmap() override = default;
};

class VCmpPicture : public VCmpBase {
 public:
  static constexpr int32_t kTypeCode = 0x108;
  static constexpr uint32_t kRecordSize = 12;

  // Draws the picture at once.
  explicit VCmpPicture(int recordOffset);
  ~VCmpPicture() override = default;

  int swLibText() override { return 0; }
  // The picture alone, at its screen position, when the print groups take pictures. 1 when printed.
  int collectPrintData(VMemory& page, int groups) override;
  // The picture's current frame drawn at the component's size into its cleared memory: 1 when a
  // picture exists. The state is not used.
  int dispState(int state) override;
  // The cached picture at the component's size, keyed by the record; null for id 0.
  VImage* getImageBuf(int state) override;

  uint32_t pictureId = 0;  // file offset of the picture record; 0 none
};

// The factory's makers of type codes 0x107 and 0x108: null for a record the file does not hold.
VCmpBase* makeVectmapCmp(int recordOffset);
VCmpBase* makePictureCmp(int recordOffset);
