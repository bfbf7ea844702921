// The two-state components: a face per state (picture, vector drawing, text) layered into the
// component's image, and the bit lamp built on it, which shows a bit steadily or blinking. The kinds
// that write a bit are VCmpBitmodeWrite.h's.
#pragma once

#include <cstdint>

#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VVecmap.h"

class VText;

// The text object of a state's text record of kind 1 (label), 2 (library) or 3 (picture text);
// null for any other kind.
VText* newStateText(int kind, int32_t offset);
// A state's text over the component's own area (origin 0, 0), through its text plane when the
// font has one; the text-alpha marker is cleared first, and nothing more is drawn without a text.
void drawStateText(VCmpBase& c, VText* t);
// The sound record (from format 24 on) and the control block of a control component at `at`: the
// position behind them.
int readSoundAndControl(VCmpMessage& c, int at);
// The record's offset for the write register (group 1) applied to the main register, which the set
// buttons write.
inline unsigned int writeOffsetOnMain(unsigned int mask) {
  constexpr unsigned kGroup0 = 1u, kGroup1 = 2u;
  return (mask & kGroup1) != 0 ? (mask & ~kGroup1) | kGroup0 : mask;
}

// The part of the record behind the main register that the base reads; the kind's own fields
// follow at kSize.
struct BitModeRecord {
  static constexpr int kSize = 20;
  int16_t textKind = 0;  // 1 label, 2 library text, 3 picture text; other: no texts
  uint8_t keyCode = 0;   // panel key that operates the component; 0 none
  int32_t vectTable = 0;
  int32_t picTable = 0;
  int32_t text0 = 0;
  int32_t text1 = 0;
  static BitModeRecord decode(const uint8_t* b);
};

class VCmpBitmode : public VCmpMessage {
 public:
  static constexpr int kStates = 2;
  static constexpr int kTextLabel = 1;
  static constexpr int kTextLib = 2;
  static constexpr int kTextPic = 3;

  // The rectangle and main register, then BitModeRecord; leaves the project file at offset 20 of it.
  explicit VCmpBitmode(int recordOffset);
  ~VCmpBitmode() override;
  VCmpBitmode(const VCmpBitmode&) = delete;
  VCmpBitmode& operator=(const VCmpBitmode&) = delete;

  // Reads BitModeRecord at offset: tables, pictures and texts. Returns offset + 20 whatever it
  // visited; a record with no table and no text clears the live bit (nothing of its own to draw).
  int init(int offset);
  // Key 0 (a key the console does not know) never matches.
  int isKeyMatch(int key) const override { return key != 0 && key == keyCode ? 1 : 0; }
  // The picture of state 0 or 1 from the cache, owned under the record offset with bit 31; none
  // for any other state or a picture id 0.
  VImage* getImageBuf(int state) override;
  // Picture, vector drawing and text of state (state & 1) into the cleared image: the picture's
  // result.
  int dispState(int state) override;

  // The print form (VCmpBitmodePrint.cpp): picture, vector drawing and text of state (state & 1)
  // onto the page, reduced to black and white when groups (the print function) carries the
  // monochrome bit; 0 when nothing was printed.
  int printFace(VMemory& page, int groups, int state);

  // The file position behind BitModeRecord: where the kind's own fields start.
  int kindFieldsAt() const { return fieldsAt_; }
  // Sets the keypad-focus bit on the models whose panel key moves the focus to the component.
  void takeKeyFocusOnModel();
  // The sound record (from format 24 on) and the control block behind it, from offset on.
  void initSoundAndControl(int offset);

  int16_t textKind = 0;
  uint8_t keyCode = 0;
  VVectmap vectmaps[kStates];
  uint32_t picIds[kStates] = {0, 0};
  VText* texts[kStates] = {nullptr, nullptr};

 private:
  int fieldsAt_ = 0;
};

class VCmpBitmodeDisp : public VCmpBitmode {
 public:
  static constexpr int kModes = 13;
  static constexpr int kDraw = 512;
  static constexpr int kRepaint = 768;

  explicit VCmpBitmodeDisp(int recordOffset);

  int update() override { return 0; }  // the mode handlers draw
  // The face of the last value, whatever the blink phase.
  int collectPrintData(VMemory& page, int groups) override { return printFace(page, groups, lastValue); }
  // The bit from the buffer into its mode's handler on a change, and at each blink period. 1.
  int isRefreshCmp() override;

  int lampNorm(int changed);
  int lampOffGlitter0Anti(int changed);
  int lampOffGlitter1Anti(int changed);
  int lampOffSwitchAnti(int changed);
  int lampOffGlitter0(int changed);
  int lampOffGlitter1(int changed);
  int lampOffSwitch(int changed);
  int lampOnGlitter0(int changed);
  int lampOnGlitter1(int changed);
  int lampOnSwitch(int changed);
  int lampOnGlitter0Anti(int changed);
  int lampOnGlitter1Anti(int changed);
  int lampOnSwitchAnti(int changed);

  int32_t mode = 0;
  int32_t period = 1;
  int32_t phase = 0;

 private:
  int show(int s);
  int blink();
  int alternate();
};
