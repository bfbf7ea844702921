// The widget: the base of everything on the panel that owns a rectangle and a pixel memory (every
// component, every window, the screen object and the display device). It fixes the first virtual
// operations every widget answers (keypad navigation, touch, browsing, print data, register offset,
// scan, update, paint, dirty rectangles) and supplies tick stamps, the drawing target, a trigger
// link, dirty-rectangle tests and the snapshot writers of the web page.
#pragma once

#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VBmpHead.h"
#include "gui/graphics/VMemory.h"

class VKvWidget : public VKvGui {
 public:
  // Flag bits; a bit means the same in every class.
  static constexpr uint32_t kShown = 0x1;
  static constexpr uint32_t kBusy = 0x2;
  static constexpr uint32_t kWinOption = 0x4;       // taken from the window record
  static constexpr uint32_t kFlashing = 0x8;        // window flashing
  static constexpr uint32_t kRegChanged = 0x20;     // a register address of the component changed
  static constexpr uint32_t kRegBuffered = 0x40;    // a changed register is read through the window buffer
  static constexpr uint32_t kHidden = 0x80;         // hidden by the visibility condition
  static constexpr uint32_t kRefreshMask = 0x300;   // refresh state of a component
  static constexpr uint32_t kFocusable = 0x800;     // can take the key focus
  static constexpr uint32_t kFocused = 0x1000;      // has the key focus
  static constexpr uint32_t kDisabled = 0x4000;     // disabled by the enable condition
  static constexpr uint32_t kTouchOpaque = 0x8000;  // a touch it takes goes no further down
  static constexpr uint32_t kHasCtrlBar = 0x10000;  // window holding a control-bar component
  static constexpr uint32_t kOnTop = 0x20000;       // window kept on top of its siblings

  // Browse position and extents (both extents at least 1).
  struct BrowseInfo {
    int32_t hPos = 0;
    int32_t vPos = 0;
    int32_t hExtent = 1;
    int32_t vExtent = 1;
  };
  // Frame kind 1 is no frame.
  struct FrameInfo {
    uint8_t kind = 1;
    uint8_t reserved = 0;
    uint16_t width = 0;
    VColor colour = 0;
  };

  VKvWidget();
  // Clears the parent and the flags and releases the image.
  ~VKvWidget() override;
  VKvWidget(const VKvWidget&) = delete;
  VKvWidget& operator=(const VKvWidget&) = delete;

  // ---- the widget's virtual operations, in their fixed order ----
  virtual FrameInfo getFrame() const;
  virtual int isLocking() const;  // the busy bit
  virtual void initObjMem();      // nothing here; every concrete class allocates its image
  // Keypad navigation: 0, key not taken.
  virtual int doUp();
  virtual int doDown();
  virtual int doNext();
  virtual int doPrev();
  virtual int doExe();
  virtual int doEsc();
  // Touch: 0, nothing done. The message being handled is the global curMsg.
  virtual int dealButtonDown();
  virtual int dealButtonUp();
  virtual int dealTouchMov();
  virtual int dealDblClick();
  virtual int browseTo(int x, int y);
  virtual int browseBy(int dx, int dy);
  virtual BrowseInfo getBrowseInfo() const;
  virtual int stepBrowsH(int step) const;
  virtual int stepBrowsV(int step) const;
  virtual int wheel(int direction);
  // Fills up to `capacity` rectangles that take touches; their count (none here).
  virtual int hotRects(VRect* rects, int capacity);
  virtual int swLibText();  // language switch
  virtual int collectPrintData(VMemory& out, int flags);
  virtual int offsetPlcAddr(int offset);
  virtual int canOffsetReg() const;  // 1
  virtual int doOffsetReg();         // 1
  // Scan, update and paint do nothing here. Scans run whatever the flags say (a blinking lamp
  // clears its own shown bit in its scan); painting and touching need isVisible().
  virtual int scaning();
  virtual int update();
  virtual int paint(VKvWidget* target);
  // The i-th dirty rectangle, null after the last (none here).
  virtual const VRect* getDirtyRect(int i);

  // ---- shared operations ----
  // Shown and not hidden by the visibility condition: may be painted and touched.
  bool isVisible() const { return (flags & (kShown | kHidden)) == kShown; }

  // 1 and a new stamp when at least n ticks passed since the last stamp (unsigned difference, so
  // the tick counter may wrap); else 0. n = 0 always restamps.
  int updateLocaltime(int n);
  // The image becomes the target of the global drawing object.
  void setToCurMem();
  // Clears the image, then setToCurMem.
  void readyToRedraw();
  void setTrigExe(VKvWidget* w) { trigTarget = w; }
  // The trigger target's dealButtonDown, or 0 without one.
  int trigExe();
  // 1 when r meets one of the dirty rectangles (edges belong to a rectangle).
  int isInDirtyRts(const VRect& r);

  // ---- snapshots of the image ----
  // The BMP heads of the widget at `bits` (0, or more than the image depth, take the image depth):
  // width and height of the frame (height at least 1), rows padded to 4 bytes bottom-up, and the
  // colour words (256 grey entries below 16 bits, three masks at 16). Returns the colour words.
  int loadBmpInf(VBmpFileHead& fh, VBmpInfoHead& ih, uint32_t table[256], int bits) const;
  // Writes `area` of the image into the BMP file `name`: into an existing file that was written for
  // this image (same width, height, bit count and pixel offset) only the area's pixels, leaving the
  // heads alone; anything else (a missing file, one of another geometry or depth) is written whole
  // as a new file (mode 0644). 16-bit pixels become grey levels at 8 bits. 1, or 0 when a write
  // failed, the depth is not 8 or 16 or there is no image.
  int save2Bmp(const char* name, const VRect& area, int bits);
  // The image as an 8-bit grey GIF, or as a JPEG of quality 50: 1 written, 0 failed.
  int save2Gif(const char* name) const;
  int save2Jpg(const char* name) const;

  // ---- members, in their fixed order ----
  int32_t recordOffset = 0;     // file offset of a window's record; 0 for other widgets
  uint32_t flags = 0;           // windows start shown; components set their own
  int32_t counter = 0;          // windows: flash toggles left
  VRect frame = VRect::Zero();  // in the parent's coordinates (windows: the screen's)
  VKvWidget* parent = nullptr;
  VMemory image;
  VRect localRect = VRect::Zero();  // (0, 0, width - 1, height - 1) of the frame
  uint32_t stamp = 0;               // timer_info at the last updateLocaltime that fired
  int32_t holdCounter = 0;          // timing of a held press
  int32_t idleTicks = 65535;        // ticks since the last operation
  VKvWidget* trigTarget = nullptr;  // pressed by trigExe
};
