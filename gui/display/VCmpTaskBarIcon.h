// An icon of the task bar's client area: one per open pop-up that carries a control bar, showing the
// picture of that function key. A press shows the key pressed; the release restores a minimised
// window (with its minimised pop-up parents where it follows them), minimises the topmost one, and
// brings the window to the front.
#pragma once

#include "gui/components/VCmpBase.h"

class VCmpFunction;

class VCmpTaskBarIcon : public VCmpBase {
 public:
  // Owned by the bar window at rect (the bar's coordinates), its memory prepared.
  VCmpTaskBarIcon(VWinIf* bar, const VRect& rect, VWinIf* target, VCmpFunction* key);

  // The key's picture, released.
  int update() override;
  // Without a key: 4, nothing taken. Else the picture and the key pressed, and 2 while the
  // target is covered by a modal pop-up, else 1.
  int dealButtonDown() override;
  // Without a key: 0. Else the picture and the key released and, unless the target is covered,
  // the target restored or minimised and brought to the front. 1.
  int dealButtonUp() override;

  VCmpFunction* key() const { return key_; }
  VWinIf* target() const { return target_; }

  // Component print group of the icons.
  static constexpr uint32_t kPrintGroup = 25;
  // Record attribute bits the icon reads.
  static constexpr uint8_t kAttrFollowParent = 0x01;
  static constexpr uint8_t kAttrNoRaise = 0x08;

 private:
  // The key shown pressed (1) or released (0), here and in its window.
  void showKey(int state);

  VCmpFunction* key_;
  VWinIf* target_;
};
