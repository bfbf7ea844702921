// The drawing pad: free-hand strokes with a pen, a 16 x 16 eraser and area clears, all drawn into
// one picture that every pad shows, so that a drawing survives window changes. The pen's mode,
// width and colour come from system words; a function key clears the whole pad.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VMemory.h"

// The background and frame of a pad (20 bytes, little-endian): the background brush (style 0 a
// transparent background, fore and back colours), the frame width in pixels and its colour.
struct MsgBoardFrm {
  static constexpr size_t kSize = 20;
  uint32_t brushStyle = 0;
  uint32_t brushFore = 0;
  uint32_t brushBack = 0;
  int32_t frameWidth = 0;
  uint32_t frameColour = 0;

  static MsgBoardFrm decode(const uint8_t* p);
};

// The one pad picture and the pen. Coordinates are pad-local. Main loop only.
class VMsgBoardInfo {
 public:
  enum Mode : int32_t { kPen = 0, kEraser = 1, kAreaClear = 2 };
  static constexpr int kEraserSide = 16;
  static constexpr uint32_t kCleared = 0x1;  // the pads copy the picture again

  // ---- fields, in their fixed order ----
  int32_t mode = kPen;
  VPen pen{1, 1, 0xFFFF};
  VPoint startPoint;
  VPoint endPoint;
  uint32_t flags = 0;
  MsgBoardFrm frm;
  VMemory picture;
  uint32_t clears = 0;  // the clears so far: each pad copies every one, whichever pad ended the flag

  // Once: frm kept, the w x h picture made at the panel's depth, its inside filled with the
  // background and its frame drawn. Nothing when the picture exists. False when it could not be made.
  bool initMsgBdBkMem(int w, int h, const MsgBoardFrm& f);
  void initMsgBdFrame(int w, int h);
  // r (cut to the picture) cleared to the transparent value, or filled with the background brush.
  void fillMsgBkGround(const VRect& r);
  // The area a stroke starts or continues in, changed in the picture (empty: none).
  VRect startMsgBoard(const VPoint& p);
  VRect updateMsgBoard(const VPoint& from, const VPoint& to);
  // An area clear ends: the rectangle from the start to the end point takes the background.
  void finishMsgBoard();
  // The function key's clear: the inside of the frame takes the background once until a pad
  // copied it (flag bit 0). 1.
  int clear();
  // The picture's inside: shrunk by the frame width.
  VRect inside() const;
  VRect bounds() const { return VRect(0, 0, picture.width, picture.height); }
  // The square a dot of the pen covers at p.
  VRect penSquare(const VPoint& p) const;

  // The pen from the system words (mode only 0-2, width 1-8, any colour).
  void setMode(int m);
  void setWidth(int w);
  void setColour(int c);
  // Back to the start values with no picture, for tests that build pads of other projects (the
  // panel keeps its picture for the whole run).
  void forget();

 private:
  VRect eraserAt(const VPoint& p) const;
};

extern VMsgBoardInfo msgBdInfo;

class VCmpMsgBoard : public VCmpBase {
 public:
  explicit VCmpMsgBoard(int recordOffset);

  int dealButtonDown() override;
  int dealTouchMov() override;
  int dealButtonUp() override;
  // The pending dirty rectangle (window coordinates), then none.
  const VRect* getDirtyRect(int i) override;
  // The picture's part that fits copied into the component's image.
  void display() override;
  // After a clear: the whole picture again, and a repaint. 1.
  int isRefreshCmp() override;

  MsgBoardFrm frm;
  VPoint previous;
  VPoint current;
  VRect dirty;  // component-local until it is reported

 private:
  VPoint localPoint() const;
  // The part of r (component-local) that both the picture and the image hold, copied.
  void copyFromPicture(const VRect& r);
  void outline(const VRect& r);
  // dirty moved into the window's coordinates for the report.
  VRect reported_;
  uint32_t seenClears_ = 0;
  bool stroking_ = false;  // a press inside the frame began the stroke that moves and releases end
};
