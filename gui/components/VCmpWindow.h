// Window components: another project window shown inside a screen, at the component's place and
// size, under the control of a register. The direct window shows its fixed window while bit 0 of
// its main register is 1; the indirect window shows the window whose number its main register
// holds. The shown window is a pop-up child of the component's window: it follows the component's
// visibility and can be moved, and an optional position register reports its corner to the PLC and
// moves it when the PLC writes a new one. They draw nothing themselves.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMessage.h"
#include "gui/widget/VWinIf.h"

// What the two kinds share: the sub-window they show, the options and the position.
class VCmpWindow : public VCmpMessage {
 public:
  static constexpr uint32_t kOptPosition = 0x1;  // a position register follows the option word
  // Format versions above which the option word and the position register exist.
  static constexpr int kOptionAbove = 25;

  // Nothing to switch.
  int swLibText() override { return 0; }
  // The whole behaviour, once per scan: visibility, the main value, a window opened or closed, the
  // position. 1.
  int isRefreshCmp() override;

  // The sub-window while it is the one this component opened: in the screen's pop-ups at its
  // address, with the number it was opened with; else null.
  VWinIf* liveSub() const;

  // ---- members, in their fixed order (the direct window's number is its own) ----
  VWinIf* sub = nullptr;
  uint32_t options = 0;
  VPoint lastPos;
  // The number the sub-window was opened with: a window opened later at the same address is another.
  int32_t subNo = -1;

 protected:
  // The record's fields behind the main register: the display control block at controlAt, then
  // the option word and the position register from format 26 on.
  VCmpWindow(int recordOffset, int controlAt);
  // A new main value v.
  virtual void onValue(int32_t v) = 0;
  // Opens window n at the component's frame: the sub-window, minimised while the component is
  // hidden, and its corner; nothing when refused.
  void openSub(int n);
  // Posts the close of the sub-window when it is still this component's (and, with want >= 0, has
  // that number); forgets it.
  void closeSub(int want = -1);
};

class VCmpDirectWindow : public VCmpWindow {
 public:
  static constexpr int kWinNoAt = 24;
  static constexpr int kControlAt = 28;

  explicit VCmpDirectWindow(int recordOffset);

  int16_t winNo = 0;

 protected:
  void onValue(int32_t v) override;
};

class VCmpIndirectWindow : public VCmpWindow {
 public:
  static constexpr int kControlAt = 24;

  explicit VCmpIndirectWindow(int recordOffset);
  // The window a main value selects: 0 for no window and for a value whose low 16 bits are 0xFFFF
  // (window 0), else the value. -1: none.
  static int selectedWindow(int32_t v);

 protected:
  void onValue(int32_t v) override;
};
