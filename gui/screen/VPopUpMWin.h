// Pop-up windows: any project window opened on top of the others as the child of the window that
// asks for it (keypads, confirm windows, windows opened by keys, events and commands). A pop-up is
// made and deleted at run time, hangs in its parent's child list and in the screen's popWinList,
// may carry a task-bar icon, may be partly see-through and follows its parent when it moves. A
// video window is a pop-up that is also resized by dragging its right or bottom edge and tells its
// video components when it is shown, hidden, moved or resized.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpBase.h"
#include "gui/screen/VWindow.h"

class VPopUpMWin : public VManageWindow {
 public:
  // Record byte 24 bits 6-7: the transparency level; byte 25 bits 6-7: the window kind.
  static constexpr int kKindShift = 6;
  static constexpr int kKindVideo = 2;
  static constexpr int kLbOpenNotify = 9131;

  VPopUpMWin(VManageWindow* parent, const VRect& rect);
  // Leaves the parent's child list and popWinList (with its task-bar icon).
  ~VPopUpMWin() override;

  int open(int winNo) override;
  VRect calcWinCutRect() const override;
  // Closes the children (those opened from the common window stay), then deletes this window.
  void close() override;
  void move(int dx, int dy) override;
  void replaceRect() override;
  int transparence() const override;

  // Into the parent's child list by the ordering rules, then at the end of popWinList: 1, or 0
  // without a parent.
  int insert();
  // Out of popWinList (and the task bar): 1, or 0 when it was not in it.
  int remove();
  bool inPopList() const { return popLink.next != nullptr && !popLink.isSelf(); }

  static VPopUpMWin* fromPopLink(const VListHead* n) {
    return static_cast<VPopUpMWin*>(VWinLink::ownerOf(n));
  }

  // ---- members after the window's ----
  VWinLink popLink{this};
  VRect requested = VRect::Zero();  // parent's coordinates; an inverted one asks for the record's
};

class VVideoMWin : public VPopUpMWin {
 public:
  static constexpr int kEdgeGrip = 7;  // a press this close to the edge resizes
  static constexpr int kHotStrip = 8;
  static constexpr int kZoomMoveStep = 8;

  using VPopUpMWin::VPopUpMWin;

  int hotRects(VRect* rects, int capacity) override;
  int minimize() override;
  int maximize() override;
  void move(int dx, int dy) override;
  int readyToZoom() override;
  int zoom() override;

  // Every component's updateVideoCmp(mode): 1 when any answered non-zero.
  int updateVideoWin(VideoMode mode);
};
