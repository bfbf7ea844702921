// The window base: every window kind (base screen, common, fast, work, task bar, pop-up and system
// windows) is a VManageWindow. A window is built from its record in the project file, owns its
// components and child windows, repairs its invalid rectangles in its own image, copies itself onto
// the screen clipped by what lies above it, hands keypad input to a focus component, moves, shows
// and hides together with its following children, and is emptied again by close/destroy.
#pragma once

#include <cstdint>

#include "gui/base/VAutoSweep.h"
#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"
#include "gui/widget/VWidget.h"
#include "gui/widget/VWinIf.h"

class VCmpBase;
class VCmpInput;
class VManageWindow;
struct VWinCommBuf;

// A window's link in a window list (its sibling list, or the screen's lists). Heads have no owner.
using VWinLink = VOwnedLink<VManageWindow>;

// One entry of a window's component table: the component's type code and the file offset of its
// record (8 bytes in the file).
struct GlobalTypeOffset {
  static constexpr int kSize = 8;
  int32_t typeCode = 0;
  int32_t offset = 0;

  static GlobalTypeOffset decode(const uint8_t* p);
};

// The 36-byte head of a window record, then the optional bytes behind the component table.
struct WinRecord {
  static constexpr int kHeadSize = 36;
  static constexpr int kCountOffset = 34;  // n, the component table entries
  static constexpr int kTableOffset = 36;  // n entries of GlobalTypeOffset
  static constexpr int kAttrOffset = 25;
  // Format versions above which the optional bytes exist.
  static constexpr int kOptionByteAbove = 5;
  static constexpr int kGradeByteAbove = 24;
  static constexpr int kOptionWordAbove = 25;

  VRect frame = VRect::Zero();  // screen coordinates, edges inside
  VColor frameColour = 0;
  VBrush brush;            // style 0: no fill, invalid areas are cleared
  uint8_t frameByte = 0;   // bits 0-4 frame width, bits 6-7 transparency level of a pop-up
  uint8_t attributes = 0;  // VManageWindow::kAttr* bits, grade in bits 4-5, kind in bits 6-7
  uint16_t winNo = 0xFFFF;
  int16_t included[3] = {-1, -1, -1};
  int16_t cmpCount = 0;  // while open: the sum with the included windows' counts

  // The cleared state: frame Zero, no attributes, number 0xFFFF, no included windows, count 0.
  void clear() { *this = WinRecord{}; }
  int frameWidth() const { return frameByte & 31; }
  // kHeadSize bytes.
  static WinRecord decode(const uint8_t* p);
};

class VManageWindow : public VWinIf {
 public:
  // Attribute bits (record byte 25).
  static constexpr uint8_t kAttrFollowParent = 0x01;  // moves, minimises and maximises with its parent
  static constexpr uint8_t kAttrCovering = 0x02;      // while open its parent counts as covered
  static constexpr uint8_t kAttrDragInParent = 0x04;  // a pop-up dragged only inside its parent
  static constexpr uint8_t kAttrNoRaise = 0x08;       // not raised, and nothing raised past it
  // Option word bits.
  static constexpr uint16_t kOptClearLw9043 = 0x1;
  static constexpr int kLwOnClose = 9043;
  // Window events for the mode-set components.
  static constexpr int kMsgOpened = 258;
  static constexpr int kMsgClosing = 259;
  static constexpr int kMsgShown = 261;
  static constexpr int kMsgHidden = 262;
  // Print flag: fill the window's rectangle with its brush.
  static constexpr int kPrintBackground = 0x20;

  static constexpr int kInvalidMax = 8;  // a count of 8 or more: the whole window
  static constexpr int kKeyTabSize = 256;
  static constexpr uint32_t kKeyFuncBlocked = 0x80;  // an explicit function 0
  static constexpr int kHotRects = 4;
  // Results of getMouseStatus.
  static constexpr int kMouseOutside = 3;
  static constexpr int kMouseIdle = 0;
  static constexpr int kMouseHot = 1;

  // The window that names the register offset of LW 9100-9101, and the offset.
  struct PlcAddrOffsetInf {
    int16_t winNo = 0;
    int16_t offset = 0;
  };

  explicit VManageWindow(VManageWindow* parent = nullptr);
  // Clears the file-browser window when it is this one, deletes the child windows, closes, frees
  // the sweep arena and leaves its list.
  ~VManageWindow() override;

  // ---- widget slots ----
  FrameInfo getFrame() const override;  // {1, 0, frame width, 0, frame colour}
  // The busy bit of the window, of any component or of any child.
  int isLocking() const override;
  // The window image (frame size, panel depth) when there is none and the frame is not empty.
  void initObjMem() override;
  // Keypad navigation over the focus component.
  int doUp() override;
  int doDown() override;
  int doNext() override;
  int doPrev() override;
  int doExe() override;
  int doEsc() override;
  // A touch at curMsg's point to the shown components under it, the upper one first: a disabled
  // one gathers 2, an enabled one is pressed; one that acted and has 0x8000 ends the walk. The
  // gathered bits, or 4 when none.
  int dealButtonDown() override;
  // The same walk over the component frames with the double click.
  int dealDblClick() override;
  int dealButtonUp() override;
  int dealTouchMov() override;
  // Every component's language switch; those that answer are invalidated. 1.
  int swLibText() override;
  // Nothing (0) unless shown; print flag 0x20 fills the cut rectangle with the brush; then every
  // shown component prints. 1 when anything was printed.
  int collectPrintData(VMemory& out, int flags) override;
  // A new register offset for every component: the rows withdrawn and freed, the components moved,
  // the rows rebuilt and enrolled. 1, or 0 when the offset is the current one.
  int offsetPlcAddr(int offset) override;
  // The scan cycle of one turn: the received register values handed to the components, every
  // component's scan (the rectangles of those that answer non-zero become invalid), the register
  // offset when every component that asks for one is ready. 1.
  int scaning() override;
  // Flashing, then the repair of the invalid rectangles: brush (or clear) and every component.
  int update() override;
  // Copies the window onto the target's dirty rectangles less what lies above the window.
  int paint(VKvWidget* target) override;
  // The invalid rectangles (the local rectangle alone while the whole window is invalid).
  const VRect* getDirtyRect(int i) override;

  // ---- window slots, in their fixed order ----
  VManageWindow* objOperWin() override;  // the window itself
  // Builds the window from its record: 1, or 0 (window unchanged) without a usable record.
  virtual int open(int winNo);
  virtual VRect calcWinCutRect() const;  // the frame within the screen
  // The window shows window winNo instead: refused (0, nothing closed) for a top-level window's
  // number, the common window's and a number without record; 1 when it opened, else 0 with the
  // window shown before opened again.
  virtual int switchTo(int winNo);
  virtual void close();
  int minimize() override;
  int maximize() override;
  void move(int dx, int dy) override;  // nothing: only movable kinds move
  virtual int onWndMovMsg();
  virtual int readyToZoom();
  virtual int zoom();
  virtual void replaceRect();        // local rectangle from the frame's size
  virtual int transparence() const;  // drawing mode of paint: 0 plain copy, 20-100 blends

  // ---- lists ----
  VManageWindow* parentWin() const { return static_cast<VManageWindow*>(parent); }
  VManageWindow* nextMWin() const { return VWinLink::ownerOf(sibling.next); }
  VManageWindow* prevMWin() const { return VWinLink::ownerOf(sibling.prev); }
  VManageWindow* childMWin() const { return VWinLink::ownerOf(childList.next); }
  // The parent's child list, or the screen's current list for a top-level window.
  VWinLink* curListHead() const;
  VCmpBase* firstCmp() const;
  int winNo() const override { return header.winNo; }
  uint8_t attributes() const override { return header.attributes; }
  VWinIf* nextWin() const override { return nextMWin(); }

  // ---- the window tree (VWinKinds.cpp) ----
  // Closes the children, except those opened from the common window.
  void closeSubWin();
  // With the common window lent: closes the children opened from it.
  void closeComSubWin();
  // An open pop-up, a window of the current list or the common window.
  int isWinNodeInTree() const;
  int isCommWindow() const;

  // ---- building ----
  // The reset part of destroy, without deleting components.
  void initData();
  // Prepares, draws and appends a component (its image, local rectangle, first drawing).
  void addCmpt(VCmpBase* c);
  // Builds the components of table entries first .. end - 1 (entry i - first of the table).
  void readCmpData(const GlobalTypeOffset* table, int first, int end);
  // The component factory: builds and inserts the component of one table entry into win
  // (VCmpFactory::build); without one a table builds nothing.
  using CmpFactory = void (*)(VManageWindow* win, const GlobalTypeOffset& entry);
  static CmpFactory cmpFactory;
  // Pen of width 1 in the frame colour, the graded frame over the whole image.
  void addWindowFrame();
  // Reads window n's head into this window as open's first step does: the file position behind
  // the head, or 0 without a record (nothing changed then).
  int readWinInfo(int n);
  // Record offset of window n, 0 when it has none.
  static int GetWinDataOffset(int n);

  // ---- invalid rectangles ----
  void appendInvalidRect(const VRect& r);  // window list, own coordinates
  void appendSelfRect();                   // the cut rectangle to the screen list
  // The component's dirty rectangles into the window list and, on the screen, the screen list.
  void updateInvalidRects(VCmpBase* c) override;
  // Cuts from rects what the children (recursively) and, for this window and each ancestor, the
  // later siblings with their children cover. The new count.
  int calPaintRects(VRect* rects, int n, int capacity);
  // This window's cut rectangle when it is shown and opaque, then its children.
  int cutChildRects(VRect* rects, int n, int capacity);
  // Every later sibling with its children.
  int cutBrotherRects(VRect* rects, int n, int capacity);

  // ---- register buffer rows (key: the window number) ----
  // One row per communication server of the components' buffered parts, each part in its slot.
  void initWinComBuf();
  // The rows freed; none afterwards.
  void freeWinComBuf();
  // The rows' PLC addresses announced to the PLC error watch.
  void blockEnrol();
  // Withdrawn again, and the block items of this panel's server cancelled.
  void blockWithdraw();
  // The received values of the attached window's rows, then of the own rows.
  void blockComm();

  // ---- the common window's components ----
  void attachComWinInfo(VManageWindow* w);
  void detachComWinInfo();

  // ---- input and navigation ----
  // Moves the key focus to the component of the link: 1, or 0 when unchanged.
  int shiftCmpFocus(VListHead* node);
  void setDefKeyFuncTab(int v) override;
  VCmpBase* findCtlBar() const;
  // Starts entry in the first entry component (process message 1040): 1, or 0 without one.
  int initEnterInput();
  // From the entry's place in the input list on, wrapping: the next entry of the same sequence
  // group (upper 16 bits) is pressed through process message 1040 after the current messages. 1
  // when one was found, else 0 (the entry alone in its group, or in no list).
  int inputNext(const VCmpInput* entry) override;
  // The wheel at curMsg's point: 1 when the point lies in the shown window.
  int dealWheel(int direction);
  int getMouseStatus();
  void moving(int dx, int dy);
  void moveSubWin(int dx, int dy);
  void mov2Center() override;
  int doMax();
  int doMin();
  int isCovered() const override;
  VManageWindow* coverSubWin() const;

  // ---- message dispatch (VMsgDispatch.cpp) ----
  // Queues a synthetic tap on r (relative to win's frame when win is given, aimed at win): its
  // press and release, both or neither. 1 queued, 0 no room for the pair.
  static int MakeTrigMsg(const VWinIf* win, const VRect& r);
  // curMsg (a press or a double click) offered to this window: 1 taken (the touch signal sent),
  // 0 not for this window.
  int dealMsg();
  // The key of curMsg offered to this window alone: 0 not taken, 2 taken.
  int dealKeyMsg();
  // The key to the components it matches, in list order: the press code they gather.
  int exeKeyCmpFunc();
  // The window's default function of the key: 1 done, else 0.
  int exeDefKeyFunc();

  // Empties the window: components deleted, saved messages and slots forgotten, head cleared.
  void destroy();

  // ---- pop-ups (VPopUpMWin.cpp) ----
  // Opens window winNo as a pop-up child of this window (a video window when its record says so)
  // in rect (this window's coordinates; VRect::Zero for the record's frame). Null when refused: no
  // record, already open, a top-level or the common window's number, or an open that failed.
  VManageWindow* creatSubWin(int winNo, const VRect& rect) override;

  // ---- static members ----
  static PlcAddrOffsetInf PlcAddrOffset;
  // The previous window being opened; stores w unless it is null.
  static VManageWindow* CurOperMWin(VManageWindow* w);
  // The previous file-browser window; stores w when set is non-zero.
  static VManageWindow* FileBrwsMWin(VManageWindow* w, int set);

  // ---- members, in their fixed order ----
  VWinLink sibling{this};
  VCmpLink cmpList;     // components in drawing order (later = on top)
  VWinLink childList;   // child windows in drawing order
  VListHead inputList;  // entry components by sequence number
  WinRecord header;
  uint16_t optionWord = 0;
  uint32_t rowCount = 0;
  VWinCommBuf* rows = nullptr;
  int32_t invalidCount = kInvalidMax;
  VRect invalidRects[kInvalidMax];
  VCmpBase* focus = nullptr;
  uint32_t defKeyTab[kKeyTabSize] = {};
  VManageWindow* attached = nullptr;
  VCmpBase* firstEntry = nullptr;
  int32_t regOffset = 0;
  VAutoSweep sweep;
  VManageWindow* opener = nullptr;

 private:
  // Validated record of window n: its head and the components it builds. False without one.
  struct Source {
    int32_t count = 0;
    int32_t table = 0;  // file position of the component table
  };
  struct Plan {
    int32_t offset = 0;
    WinRecord head;
    Source sources[4];  // included windows 1-3, then the window itself
    int32_t total = 0;
  };
  static bool planOpen(int n, Plan* plan);
  static bool readHead(int n, int32_t* offset, WinRecord* head);
  void buildSource(const Source& s, int first);
  // The next focusable component after the focus (dir > 0) or before it, wrapping; null when none.
  VCmpBase* focusAfter(int dir) const;
  int stepFocus(int dir);

  static VManageWindow* curOperWin_;
  static VManageWindow* fileBrwsWin_;
};
