// The window events of the mode-set components: a component records the event of its window that
// triggers it, and the window hands its events here. The backlight's switch-off event comes too.
#pragma once

#include <cstdint>

class VWinIf;

struct ModeSetCmpWinRecord {
  static constexpr int kSlots = 64;
  // Kinds of a slot.
  static constexpr uint16_t kFree = 0;
  static constexpr uint16_t kBitmodeSet = 1;
  static constexpr uint16_t kMultimodeSet = 2;
  // The event that goes to the matching components of every window.
  static constexpr int kEventAllWindows = 203;

  const VWinIf* window = nullptr;
  void* component = nullptr;
  uint16_t kind = kFree;
  uint16_t event = 0;

  // The table of every recorded component (main loop's thread).
  static ModeSetCmpWinRecord CmpWinRec[kSlots];

  // Records the entry in the first free slot; nothing when every slot is taken.
  static void appendItemToRec(const VWinIf* win, void* component, int kind, int event);
  // Frees every slot of the window.
  static void removeItemFromRec(const VWinIf* win);
  // Frees every slot of the component (one that goes while its window stays).
  static void removeComponent(const void* component);
  // Hands the event to every recorded component of the window whose event matches; event 203 to the
  // matching components of all windows. A slot's kind selects the component class's handler.
  static void dealMsgFromWin(const VWinIf* win, int event);

  // The handler of a kind (1 bit mode-set, 2 multi mode-set), set by the component class; a kind
  // without handler is skipped.
  using Handler = void (*)(void* component);
  static void setKindHandler(int kind, Handler h);
};
