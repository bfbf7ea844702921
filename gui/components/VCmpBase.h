// The component head: what a window's component list holds. Every screen component is a VCmpBase;
// it is a widget whose rectangle lies in its window's coordinates and whose owner is the window it
// belongs to, linked into that window's list by its component link. The slots below, in their
// fixed order, are the hooks that the component kinds override.
#pragma once

#include <cstdint>
#include <string>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/components/VAlphaInf.h"
#include "gui/graphics/VMemory.h"
#include "gui/widget/VWidget.h"
#include "gui/widget/VWinIf.h"

class VImage;
class VText;
class VVectmap;
struct VFont;
struct VWinCommBuf;

// What a video component is told about its window.
enum VideoMode : int {
  kVideoShown = 0,   // the window is shown again
  kVideoMoved = 1,   // moved or resized
  kVideoHidden = 2,  // hidden
};

// A pressed component waiting for the operator's confirmation (the global confirm record's form).
// The press opens the project's confirm window and records the component; the confirm window's
// buttons (or another panel, or the PLC) answer in LW 9370: 1 confirm, 2 cancel. The main loop
// polls the answer once per turn; without one the time runs out as a cancel. Main thread only.
struct VOpConfirmCtrl {
  static constexpr uint32_t kEntry = 0x1;
  static constexpr int kAnswerWord = 9370;
  static constexpr int kAnswerConfirm = 1;
  static constexpr int kAnswerCancel = 2;

  uint32_t lastTick = 0;   // timer_info when the time was last counted down; 0 not yet
  int32_t remaining = -1;  // ticks left; not above 0: nothing pending
  uint32_t flags = 0;      // bit 0: the component is an entry
  int32_t window = -1;     // number of the component's window
  VCmpBase* component = nullptr;
  uint32_t touchPoint = 0;  // the packed point of curMsg at the press

  // Idle again: remaining -1, window -1, the rest 0.
  void init() { *this = VOpConfirmCtrl{}; }
  // Once per main-loop turn: the answer, else the count-down; nothing while idle.
  void polling();
  // A confirm, a cancel, or only the closing, at once: 1 when the confirm window was open. The
  // confirmed component acts only when it still may (isEnable(), an entry's activity); an entry
  // that may not escapes.
  int ent();
  int esc();
  int finish();
  // The start of a confirmation (VCmpBase::openConfirm): the confirm window of the settings opened
  // above c's window and centred, c's record taken. Nothing recorded when it does not open.
  static void start(VCmpBase* c);
  // The window is emptied: its components (and those of windows it operates) are forgotten.
  void forgetWindow(const VWinIf* w);

  // The entry components' part (their layer sets them): enter on confirm, escape on cancel and
  // time-out, and whether the entry still takes input (null: it does).
  static int (*entryEnter)(VCmpBase* entry);
  static int (*entryEsc)(VCmpBase* entry);
  static int (*entryActive)(VCmpBase* entry);
};
extern VOpConfirmCtrl OpCnfmCtrl;

class VCmpBase : public VKvWidget {
 public:
  // Built by code: owned by the window being opened (VScrIf::openingWin), shown, with an empty
  // rectangle.
  VCmpBase();
  // Built from its record: reads the 8-byte rectangle at the record offset of the project file and
  // leaves the file just behind it.
  explicit VCmpBase(int recordOffset);
  explicit VCmpBase(VWinIf* owner);
  // Leaves its list, frees the alpha planes and stops the animation trackers.
  ~VCmpBase() override;

  // ---- widget slots ----
  // The image: width x (height + 4) at the panel depth, when there is none, the rectangle is valid
  // and the component is shown and not hidden.
  void initObjMem() override;
  // Touch answers of the base: nothing done (0), no sound.
  int dealButtonDown() override;
  int dealButtonUp() override;
  // Forgets the drag record; 0.
  int dealTouchMov() override;
  int dealDblClick() override;
  // Waits for the first value again (redraw state 0x100); 0.
  int swLibText() override;
  // The component image onto the page when its print mask shares a bit with the group mask: 1,
  // else 0 (VCmpPrint.cpp).
  int collectPrintData(VMemory& page, int groups) override;
  int offsetPlcAddr(int offset) override;  // 0
  // Once per main-loop turn: visibility, enable state, animation, register value and offsets, and
  // once per tick the focus flash, the held press and the idle count. 1 when the window must add
  // the component's dirty rectangles.
  int scaning() override;
  int update() override;  // nothing
  // The image (with focus frame or forbid sign) over the target's dirty rectangles, inside the
  // frame of the owner's operating window.
  int paint(VKvWidget* target) override;
  // The component rectangle for i <= 0, null after.
  const VRect* getDirtyRect(int i) override;

  // ---- component slots, in their fixed order (the base answers) ----
  virtual void inverseDispMemEx(VMemory& copy);                 // nothing
  virtual int getCommServerID(unsigned int* ids);               // 0
  virtual void setWinComBufIndex(VWinCommBuf* buf, int row);    // nothing
  virtual void display();                                       // nothing: draws the static parts
  virtual int updateVideoCmp(VideoMode mode);                   // 0
  virtual int isKeyMatch(int key) const;                        // 0
  virtual int isWinCtlBar() const;                              // 0
  virtual int zoomCmpRect(const VRect& from, const VRect& to);  // 1
  virtual int isEnable() const;                                 // 1
  virtual int isShow() const;                                   // 1
  virtual int hasForbidSign() const;                            // 0
  virtual int minPressTime() const;                             // 0 ticks
  virtual int maxConfirmTime() const;                           // 0: no confirmation
  virtual int minOpTmVal() const;                               // 0 ticks
  virtual int runMultiImg();                                    // 0: no animated picture
  virtual int dispState(int state);                             // 0
  virtual VImage* getImageBuf(int state);                       // null
  virtual int isRefreshCmp();                                   // 0
  virtual int checkRegOffset();                                 // 0
  // {0, maxConfirmTime() x 10 ticks, 0, owner's number, this, curMsg's point}.
  virtual VOpConfirmCtrl getOpCnfmInf() const;
  // Whether the component works with what its record names: false, with the reason in *why, for
  // a record it cannot take (a register larger than the value the component reads); the factory
  // then builds no component. True here.
  virtual bool recordFits(std::string* why) const;
  // Whether the component's rectangle fits the screen: its image is as large as the rectangle, and a
  // damaged record giving thousands of pixels each way would take the panel's memory.
  bool frameFits(std::string* why) const;
  // Whether r is no larger than the screen (true while the screen's size is not known).
  static bool fitsScreen(const VRect& r);

  // ---- list membership ----
  void insert(VListHead* list);  // at the tail
  void remove();
  static VCmpBase* fromNode(const VListHead* n) { return VCmpLink::ownerOf(n); }

  bool isCmpDataValid() const { return !frame.isEmpty(); }
  // The value held in the local rectangle becomes the rectangle; the local rectangle is rebuilt
  // from its size.
  void adjustLocalRect();
  VWinIf* ownerWin() const { return static_cast<VWinIf*>(parent); }

  // ---- the press cycle (beep: the caller's beep word, ORed with the sound bits) ----
  // A press of a touch, a panel key, the keypad, a process message or the held-press step. A
  // disabled component refuses it (beep bit 2, nothing done) whoever presses; a press within the
  // minimum interval is dropped; a press waits out the minimum press time (the scan goes on
  // counting); then the component acts, is recorded in a button slot and the drag record, and its
  // trigger widget is pressed after it. 1 when something was done that needs a redraw.
  int buttonDowningCmp(int& beep);
  // Ends a press (the hold counter back to 0): dealButtonUp's answer.
  int buttonUpingCmp();
  // The double click, or an ordinary press when the component has none: 1 when done.
  int dblClickingCmp(int& beep);
  int touchMovingCmp();
  // Opens the confirm window of a press that needs confirmation; installed by the confirmation
  // layer. Without it a press acts at once.
  static void (*openConfirm)(VCmpBase* c);

  // ---- single scan steps for the component kinds ----
  // The hidden bit from the show flag (0 hides): 1 when it changed.
  int updateShowTag(int show);
  // The disabled bit from isEnable() when there is a forbid sign: 1 when it changed.
  int updateEnabTag();
  // Both, then isEnable() (0 when no forbid sign applies).
  int checkCondCtrl();
  // A new tick into lastTick: 1 when the tick changed.
  int updateFocusFlashtime();

  // ---- painting ----
  // The part of the component that target shows, inside the frame of the owner's operating
  // window; empty when the component is not painted (hidden, no image).
  VRect paintedPart(VKvWidget* target);
  // What target may be painted in: its image inside the frame of the owner's operating window.
  VRect operClip(const VKvWidget* target) const;
  // One piece: the alpha picture of the slot (when drawn) under the source image, laid over the
  // target transparently (colour 0 is not copied); clip and cmpRect in the target's coordinates. 1.
  int doAlphaPaint(const VMemory& src, VMemory& target, const VRect& clip, const VRect& cmpRect, int slot);
  // The picture of a state into the drawing object's target at size, its alpha (if any) into the
  // slot's planes; a new state restarts the animation. 1 when drawn.
  int doImgDisp(const VImage* img, const VSize& size, int state, int slot);
  // For a picture with alpha: the slot's planes (made when missing) into planes[0] (colour) and
  // planes[1] (alpha), the slot marked drawn; 1. Else 0.
  int doImgAlpha(const VImage* img, VMemory** planes, const VSize& size, int slot);
  // With anti-aliased text on and a TrueType font: the text plane of rect (window coordinates,
  // inside the component) becomes the drawing target, the font's word the text colour; the caller
  // draws at (0, 0) and restores the target. 1 then, else 0.
  int doTtfAlpha(const VFont& font, const VRect& rect);
  // The text colour through the text plane onto target where clip (target coordinates) covers it.
  void blendTextAlpha(VMemory& target, const VRect& clip) const;

  // ---- print output (VCmpPrint.cpp): pieces copied transparently onto a page in screen
  //      coordinates, reduced to black and white for monochrome printing ----
  static constexpr int kPrintText = 0x1;
  static constexpr int kPrintPicture = 0x8;
  static constexpr int kPrintVector = 0x10;
  static constexpr int kPrintMono = 0x10000;         // mode: reduce to black and white
  static constexpr int kPrintKeepColours = 0x20000;  // mode: the component image keeps its colours
  // The component's rectangle on the screen: moved by its window's position.
  VRect screenRect() const;
  // The component image at its screen position; thresholded while the screen prints in monochrome
  // (curPrintFunc bit 16) unless mode bit 17 is set. 1 when anything was copied.
  int outputCmpPrintData(VMemory& page, int mode);
  // A memory the component prepared (src of srcRect, window coordinates), with the alpha picture
  // of the slot under it. 1 when anything was copied.
  int mem2PrintData(VMemory& page, int mode, const VMemory& src, const VRect& srcRect, int slot);
  // The picture (mode bit 3), the vector drawing (bit 4) and the text (bit 0), each rendered apart
  // at the component's size in a cell of the temporary heap and copied in this order. 1 when any
  // part was printed; 0 for no part, or when the temporary heap is full.
  int outputBmpVectTextPrintData(VMemory& page, int mode, const VImage* img, VVectmap* vect,
                                 const VText* text);

  // The square of the forbid sign in image coordinates: side 7/8 of the shorter edge, centred.
  static VRect forbidSignRect(int width, int height);

  // Redraw state 0x300 unless another one is pending.
  void markRedraw() {
    if ((flags & kRefreshMask) == 0) flags |= kRefreshMask;
  }
  uint32_t refreshState() const { return flags & kRefreshMask; }
  void setRefreshState(uint32_t s) { flags = (flags & ~kRefreshMask) | (s & kRefreshMask); }

  static constexpr uint32_t kRefreshWait = 0x100;     // waiting for the first value, not drawn
  static constexpr uint32_t kRefreshChanged = 0x200;  // update, then redraw
  static constexpr uint32_t kRefreshRedraw = 0x300;   // redraw the current image
  static constexpr int kBeepRefused = 2;              // a disabled component was pressed
  static constexpr int kImageSpareRows = 4;

  // ---- members, in their fixed order ----
  VCmpLink cmpNode{this};  // self-linked while in no list
  uint32_t lastTick = 0;   // timer_info at the last scan that saw a new tick
  VMulImgInf multiImg[2];
  VImgAlphaInf imgAlpha[2];
  VTxtAlphaInf txtAlpha;
  uint32_t printMask = 0;  // print groups; 0 here
};
