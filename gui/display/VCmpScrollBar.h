// The slider: a register value as a thumb on a track, horizontal or vertical, growing either way.
// The operator drags the thumb in whole-value steps and, on release, the value the thumb stands for
// is written. Track and thumb are pictures and/or vector drawings; minimum and maximum come from
// the main register itself (value, minimum, maximum), from the record or from a limit register.
// While the operator drags, changes of the register are not shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VVecmap.h"

class VCmpScrollBar : public VCmpMessage {
 public:
  enum Orientation : uint8_t { kRightward = 0, kLeftward = 1, kDownward = 2, kUpward = 3 };
  static constexpr int kGroupLimit = 8;
  static constexpr int kCopyBytes = 12;
  static constexpr int kMoveStep = 8;
  // Slider flags.
  static constexpr uint32_t kRangeFromRecord = 0x1;
  static constexpr uint32_t kRangeFromRegister = 0x2;
  static constexpr int kThumbLengthShift = 8;
  // Record offsets.
  static constexpr int kWordAt = 24, kTrackVectAt = 28, kTrackPicAt = 32, kThumbVectAt = 36, kThumbPicAt = 40,
                       kAudioAt = 44, kControlAt = 60;
  static constexpr int kTagBelow24 = 44, kTagAt24 = 60, kTagAbove24 = 76;
  static constexpr int kControlAbove = 24;
  static constexpr int kMinimumThumb = 10;

  explicit VCmpScrollBar(int recordOffset);
  ~VCmpScrollBar() override;

  int dealButtonDown() override;
  int dealButtonUp() override;
  int dealTouchMov() override;
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  int collectPrintData(VMemory& page, int kind) override;
  // Places the thumb from the copied value. 1.
  int update() override;
  int paint(VKvWidget* target) override;
  int runMultiImg() override;
  VImage* getImageBuf(int n) override;
  // Limits, then the main register: 0 while it cannot be read or while the operator drags, else 1.
  int isRefreshCmp() override;
  unsigned int tuneIdxRegMask(unsigned int mask) override;

  // The track (0) into the component image, the thumb (1) into the thumb memory: 1 when there was
  // something to render.
  int load(int n);
  void initScrollMem();
  // 3 with the three-value layout (value, minimum, maximum), else 1.
  int nRegs() const { return (sliderFlags & (kRangeFromRecord | kRangeFromRegister)) == 0 ? 3 : 1; }
  // With a limit register: 0 it cannot be read, 1 unchanged, 2 changed (redraw set); 1 without.
  int getLimits();
  // The drag to the touch point p (component coordinates), snapped to whole values.
  void movScrollRt(const VPoint& p);
  // The write of the value the thumb stands for.
  void exe();

  bool horizontal() const { return orientation() == kRightward || orientation() == kLeftward; }
  uint8_t orientation() const { return static_cast<uint8_t>(recordWord >> 8); }
  // Travel of the thumb: the component's length less the thumb's.
  int travel() const;
  // Element i of the register copy, a third of the register wide or all of it by the layout.
  int32_t element(int i) const;
  // The range the thumb follows: from the copy with the three-value layout, else the held one.
  void range(int64_t* lo, int64_t* hi) const;
  int formatVersion() const { return version_; }

  uint32_t recordWord = 0;  // the word at record offset 24: orientation in its second byte
  VRect thumb;              // in component coordinates
  VMemory thumbMem;
  uint8_t copy[kCopyBytes] = {};
  int16_t dragX = 0, dragY = 0;  // (0, 0) while idle
  int32_t trackVect = 0, trackPic = 0, thumbVect = 0, thumbPic = 0;
  uint32_t sliderFlags = 0;
  // 64 bits, so that a maximum one above the largest value fits.
  int64_t minimum = 0, maximum = 0;

 private:
  int elementBytes() const;
  int registerBytes() const;
  int version_ = 0;
  bool pressed_ = false;  // a press was taken: its release writes
  VVectmap trackMap_, thumbMap_;
};
