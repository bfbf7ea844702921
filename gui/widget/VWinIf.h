// A window as the components see it: what a component asks of the window that owns it. Every window
// kind is one (VManageWindow, on the screen floor, implements it), so a component reaches its window
// through this and never through the window classes themselves.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/widget/VWidget.h"

class VCmpBase;
class VCmpInput;

// A component's link in its window's component list.
using VCmpLink = VOwnedLink<VCmpBase>;

class VWinIf : public VKvWidget {
 public:
  // The window's number (0xFFFF while it holds none).
  virtual int winNo() const = 0;
  // The window that operates this one: the window itself, or the base screen for the common window.
  virtual VWinIf* objOperWin() = 0;
  // The component's dirty rectangles into the window's invalid list and, on the screen, the
  // screen's dirty list.
  virtual void updateInvalidRects(VCmpBase* c) = 0;
  // Opens window winNo as a pop-up child in rect (this window's coordinates; VRect::Zero for the
  // record's frame); null when refused.
  virtual VWinIf* creatSubWin(int winNo, const VRect& rect) = 0;
  virtual int minimize() = 0;
  virtual int maximize() = 0;
  // Moves the window by (dx, dy) with the children that follow it; nothing for kinds that do not
  // move.
  virtual void move(int /*dx*/, int /*dy*/) {}
  // The attribute bits of the window's record (byte 25).
  virtual uint8_t attributes() const = 0;
  // 1 while a child that covers its parent (a modal pop-up) is open over the window.
  virtual int isCovered() const = 0;
  // The window that follows it among its siblings; null for the last.
  virtual VWinIf* nextWin() const = 0;
  // Centres the window on the screen.
  virtual void mov2Center() = 0;
  // The default key functions of the window from a key-table component's parameter.
  virtual void setDefKeyFuncTab(int v) = 0;
  // The next entry of the entry's sequence group after it, pressed through process message 1040:
  // 1 when one was found.
  virtual int inputNext(const VCmpInput* entry) = 0;
};
