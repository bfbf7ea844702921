// The screen object: the one root of everything shown. It keeps the top-level window lists (one of
// three is current) and the list of open pop-ups, the screen's dirty rectangles, the held-button
// slots and the touch signal bits; its walks visit the windows bottom-up (scan, update, paint,
// language, print) or top-down (entry start, wheel, hover), and it raises a touched window among
// its siblings. Also the dispatch record curMsg and the hold records that follow a drag, a window
// move and the entry in progress.
#pragma once

#include <cstdint>

#include "gui/base/VMsg.h"
#include "gui/graphics/VRect.h"
#include "gui/screen/VWidget.h"
#include "gui/screen/VWindow.h"

// A hold record (24 bytes on the panel): what a held button, a drag, a window move or the entry in
// progress refers to.
struct VHoldMsg {
  // Kinds.
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kButtonHeld = 301;  // 301-303 count as held
  static constexpr int32_t kButtonHeldLast = 303;
  static constexpr int32_t kMoveArmed = 263;
  static constexpr int32_t kMoving = 264;
  static constexpr int32_t kZooming = 265;
  static constexpr int32_t kDragging = 266;
  static constexpr int32_t kEntry = 401;

  int32_t kind = kFree;
  int32_t word1 = 0;  // the entry's position bits
  int32_t word2 = 0;  // the entry's edited flag
  VManageWindow* window = nullptr;
  VCmpBase* component = nullptr;
  VPoint point;

  void clear() { *this = VHoldMsg{}; }
};
static_assert(sizeof(void*) != 4 || sizeof(VHoldMsg) == 24);

// The message being dispatched (target -1, the rest 0 at start).
extern VMsg curMsg;
// A drag (266) or a zoom (265) in progress.
extern VHoldMsg oldTouchMovMsg;
// A window move armed (263) or running (264).
extern VHoldMsg oldMovCtrMsg;
// The entry in progress (401).
extern VHoldMsg oldInputMsg;
// Which of the three top-level lists is current (0, 1 or 2).
extern int curScreenWinType;
// The print groups asked for by the print in progress.
extern int32_t curPrintFunc;

class VKvHmiScr : public VKvWidget {
 public:
  static constexpr int kDirtyMax = 32;  // a count of 32 or more: the whole screen
  static constexpr int kButtSlots = 32;
  static constexpr int kWinTrees = 3;
  static constexpr int kGradeAboveVersion = 24;

  struct DirtyRects {
    int32_t count = 0;
    VRect rects[kDirtyMax];
  };

  VKvHmiScr();
  ~VKvHmiScr() override;

  // ---- widget slots ----
  int swLibText() override;  // the language switch over the current list; 1
  int scaning() override;    // the scan walk over the current list; 1
  // The dirty rectangles; the whole frame while the count is 32 or more.
  const VRect* getDirtyRect(int i) override;

  // ---- dirty rectangles ----
  void appendInvalidRect(const VRect& r);
  void invalidateAll() { ScreenDirtyRects.count = kDirtyMax; }

  // ---- current list ----
  // curWinList := the list curScreenWinType names; other values change nothing.
  void setCurManageWinTree();

  // ---- look-ups ----
  VManageWindow* FindSysMWin(int winNo) const;  // the current list only, no children
  VManageWindow* FindPopMWin(int winNo) const;
  int IsPopWin(int winNo) const;
  int IsPopWin(const VManageWindow* win) const;
  int PopWins() const;
  // Security grade 0-3 of window winNo from its record (0 also without one).
  static int getSafeGradeWithWinIdx(int winNo);

  // ---- raising ----
  void ArrangeWinLists(VManageWindow* win);

  // ---- walks (a list is the current list or a child list) ----
  static void Scan(VWinLink* list);
  static void CopyCmpToWin(VWinLink* list);  // update walk
  void CopyWinToSrc(VWinLink* list);         // paint walk into this screen
  static void SwWinLibTxt(VWinLink* list);
  static int CollectWinPrintData(VWinLink* list, VMemory& mem);
  int initEnterInput();
  static int InitEnterInput(VWinLink* list);
  static void ClrPressTime(VWinLink* list);
  static int DisposeWheel(VWinLink* list, int dir);
  static int CalMouseStatus(VWinLink* list);

  // ---- closing windows ----
  // Forgets what refers to the closing window: the entry in progress, its button slots, the move
  // and drag records.
  void clrWinMsg(const VManageWindow* win);
  // Ends the entry in progress; the entry layer installs it.
  static void (*finishInput)();

  // ---- members, in their fixed order ----
  VWinLink* curWinList = nullptr;  // one of manageWinTrees
  VWinLink popWinList;             // pop-ups by their pop-up link
  VWinLink manageWinTrees[kWinTrees];
  DirtyRects ScreenDirtyRects;
  VHoldMsg buttSlots[kButtSlots];
  int32_t startBaseWinNo = -1;
  uint32_t pendingTouchSig = 0;
  uint32_t scrFlags = 0;  // bit 0 turned by 180 degrees, bit 1 web view
};

extern VKvHmiScr KvHmiObj;
