// The state lists: list boxes whose rows are the states of a word (a value and its text each). The
// state-text list marks the row whose value the word holds and keeps it in view; the selection
// list writes the value of a touched row to its write register; the drop button of a drop-down
// list opens and closes the selection list that drops below the list showing the current state.
// The factory builds the selection list alone, or the drop-down list's three parts, from one
// record.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/VRect.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VCmpListBox.h"

// Where the list record keeps its fields behind the state values and the write register (offsets
// from the record's start; N the state count): the sound record from format 24 on, then the
// control offsets, the drop height, the three colours and, above format 25, the row gap. The
// control offsets are in every record, read only above format 24; every field is found from the
// record's start, never from where a reader stopped.
struct StateListRecord {
  static constexpr int kSoundAt = 52;  // + 8N
  static constexpr int kSoundFromVersion = 24;
  static constexpr int kRowGapAboveVersion = 25;
  // The control offsets: 52 + 8N, behind the sound record from format 24 on.
  static int controlAt(int recordOffset, int states, int version);
  static int dropHeightAt(int control) { return control + 16; }
  static int coloursAt(int control) { return control + 20; }  // selection, background, frame
  static int rowGapAt(int control) { return control + 32; }
};

class VCmpNormList : public VCmpListBox {
 public:
  // Mode bits.
  static constexpr uint32_t kPopUp = 0x1;    // a touched row also hides the list
  static constexpr uint32_t kDisplay = 0x2;  // the selected row is never highlighted
  static constexpr int kGroupWrite = 1;
  static constexpr int kNoTextRowHeight = 16;

  // A valid rect replaces the record's rectangle (the factory passes VRect::Zero).
  VCmpNormList(int recordOffset, unsigned int mode, const VRect& rect);
  ~VCmpNormList() override;

  int collectPrintData(VMemory& page, int pass) override;
  int update() override { return dispState(0); }
  // Back to the register-bound form: the main register is read through the window's buffer.
  int getCommServerID(unsigned int* ids) override { return VCmpMessage::getCommServerID(ids); }
  int maxConfirmTime() const override { return VCmpBase::maxConfirmTime(); }
  // The background rectangle with its frame, state n's picture and drawing, then the rows. The
  // picture's result.
  int dispState(int state) override;
  // The register's value, and when it changed, the row of the first state of that value selected
  // and scrolled into view. 1.
  int isRefreshCmp() override;

  // Whether the rows and the extra row do not fit: a vertical bar is needed.
  bool hasVBrows() const;
  // The first state whose value is value; -1 when none is.
  int getMapIdx(unsigned int value) const;
  // The rows from the top row, each state's text in its row: 0 without texts, else 1.
  int redraw();
  // Whether any state has a text.
  bool hasTexts() const;

  std::unique_ptr<int32_t[]> values;  // one per state
  VColor selColour = 0;
  VColor bgColour = 0;
  VColor frameColour = 0;
  uint32_t mode = 0;

 private:
  // The frame and background rectangle into the drawing object's target at (x, y).
  void drawBackground(int x, int y) const;
};

class VCmpSetList : public VCmpNormList {
 public:
  VCmpSetList(int recordOffset, unsigned int mode, const VRect& rect)
      : VCmpNormList(recordOffset, mode, rect) {}

  // 0 while not shown; 2 below the last row; else the row's value queued to the write register,
  // the pop-up hidden, sound, macro and log: 1. The selection follows the register, not the touch.
  int dealButtonDown() override;
  int maxConfirmTime() const override { return VCmpMessage::maxConfirmTime(); }
};

class VCmpDropList : public VBrowseDown {
 public:
  // The drop button beside the display list, which it lays out with the pop-up from the record's
  // rectangle, the drop height and the settings' scroll-bar width.
  VCmpDropList(int recordOffset, VCmpNormList* display, VCmpSetList* popUp);

  // Nothing: the button neither repeats nor follows another widget's visibility. 0.
  int isRefreshCmp() override { return 0; }
  // Opens the pop-up, or closes it.
  void exe() override;

  VCmpSetList* popUp;
  int32_t dropHeight = 0;
};
