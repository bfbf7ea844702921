// The browse bars: the panel's scroll bars. A widget whose content is larger than its rectangle (a
// list, a browser, a table, an alarm display) gets a horizontal bar below it and a vertical bar at
// its right, each with two arrow buttons (VBrowseArrow.h), when it is built. A bar shows where the
// view lies in the content (the thumb), pages when its track is pressed (repeating while held),
// lets the thumb be dragged, hides when the content fits (on request) and follows its owner's
// visibility. It keeps no position of its own: it asks the owner on every scan and moves it only
// through the owner's browse operations.
//
// Bars and arrows are not project components. The installation below builds them for an owner and
// links them into the owner's window list; it lives on this floor rather than with the widget,
// which cannot know the bar classes, and every owner stands on this floor or above.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/components/VCmpBase.h"
#include "gui/widget/VWidget.h"

class VBrowseBar : public VCmpBase {
 public:
  // Install flags.
  static constexpr uint32_t kAutoHide = 0x1;         // hidden, with the view at 0, while the content fits
  static constexpr uint32_t kInsideOwner = 0x10000;  // over the owner's edge; its drawing area gives way
  static constexpr uint32_t kKeepPress = 0x20000;    // bar and arrows keep a press to themselves

  // Press states.
  enum State : int32_t { kIdle = 0, kGrabbed = 1, kPagingBack = 2, kPagingForward = 3 };

  static constexpr VColor kTrackColour = 0x9C73;
  static constexpr VColor kLitColour = 0xFFFF;  // the paged track part and the thumb face
  static constexpr uint32_t kPrintGroup = 16;
  static constexpr int kThumbMoveStep = 8;    // pixels a grabbed thumb's moves are reported by
  static constexpr int kPageRepeatAfter = 4;  // ticks past the press tick before paging repeats

  // The bar's own parts in its coordinates, from the stored browse information: the thumb and the
  // track before and after it, across the whole bar.
  struct Parts {
    VRect before, thumb, after;
  };

  ~VBrowseBar() override = default;

  // ---- widget slots ----
  // A press on the track pages towards it (and keeps paging while held), one on the thumb grabs
  // it. 0 while not shown, else 1.
  int dealButtonDown() override;
  // Idle again, redrawn; 0.
  int dealButtonUp() override;
  int swLibText() override;  // nothing: a bar has no text; 0
  // readyToRedraw and display.
  int update() override;

  // ---- component slots ----
  // The track and the thumb (disp).
  void display() override;
  // Once per main-loop turn: the owner's browse information, the repeat of a held page, the
  // visibility (the owner's, and auto-hide), the information again, and for a bar inside its owner
  // the owner's drawing area. 1.
  int isRefreshCmp() override;

  // ---- slots added here, in their fixed order ----
  // Moves the owner by n steps (the arrows' action).
  virtual void step(int n) = 0;
  // Moves the owner by n views.
  virtual void page(int n) = 0;
  // Keeps the view inside a content that has shrunk; 1 when the bar is to hide because the content
  // fits and auto-hide is on (the view then goes back to 0), else 0.
  virtual int autoHide() = 0;

  // ---- shared parts ----
  // The owner's browse information with both extents at least 1: an owner that breaks that promise
  // must not stop the panel with a division by zero.
  BrowseInfo ownerInfo() const;
  // The owner's information into the stored copy, marked for update when it changed: 1 then.
  int takeOwnerInfo();
  // The thumb and track parts for the stored information.
  Parts parts() const;
  // The track parts (grey, the paged one white) and the thumb (raised, pressed in while grabbed)
  // into the drawing object's target.
  void disp();
  // The bar's thickness (W, the settings' scroll-bar width when it was built).
  int thickness() const;
  // The bar's length (L).
  int length() const;
  // curMsg's point in the bar's own coordinates.
  VPoint pressPoint() const;
  // The redraw state 0x200: the next scan draws the bar anew.
  void markUpdate() { setRefreshState(kRefreshChanged); }

  // ---- members, in their fixed order ----
  VKvWidget* owner;
  BrowseInfo info;  // the owner's, as last received
  VPoint anchor;    // where the last applied drag step ended, bar coordinates
  int32_t state = kIdle;
  uint32_t installFlags;

 protected:
  // The bar of owner over its horizontal (or vertical) edge, from its rectangle and the settings'
  // scroll-bar width; the stored information starts as a content of the bar's length.
  VBrowseBar(VKvWidget* owner, uint32_t flags, bool horizontal);
  // The thumb's start and length along the bar for the stored information.
  void thumbSpan(int* start, int* len) const;
  // For a bar inside its owner: the owner's drawing area without the bar while it is shown, whole
  // while it is hidden.
  void fitOwnerArea();
  // The view's size along the bar (the owner's rectangle) and the content's, at least 1.
  int viewLength() const;
  int contentLength() const;
  // The drag along the bar to coordinate a (bar coordinates) over the drag range: the view moved
  // by the rounded share of the content, the anchor set to p when the owner's information changed.
  int dragTo(int a, int range, const VPoint& p);

 private:
  bool horizontal_;
};

class VBrowseHBar : public VBrowseBar {
 public:
  VBrowseHBar(VKvWidget* owner, uint32_t flags);

  // Drags the view by the thumb's move; points off the bar are ignored. 1 when the view moved.
  int dealTouchMov() override;
  void step(int n) override;
  void page(int n) override;
  int autoHide() override;
};

class VBrowseVBar : public VBrowseBar {
 public:
  VBrowseVBar(VKvWidget* owner, uint32_t flags);

  // Drags the view by the thumb's move; points beyond the bar's ends count as at the end.
  int dealTouchMov() override;
  void step(int n) override;
  void page(int n) override;
  int autoHide() override;
};

// The installation: a bar for owner with the install flags and its two arrows (left and right, or
// up and down), each prepared, drawn once, linked at the end of list (the owner's window list),
// not shown until the first scan decides, and keeping presses to itself when flags has
// kKeepPress. 1.
int installHScrollBar(VKvWidget* owner, VListHead* list, uint32_t flags);
int installVScrollBar(VKvWidget* owner, VListHead* list, uint32_t flags);
