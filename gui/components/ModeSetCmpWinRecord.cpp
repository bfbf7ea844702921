/*
 * Keeps a fixed table that ties an event number of a window to a component pointer, and passes
 * matching events to one function per kind. Components enter through appendItemToRec,
 * dealMsgFromWin walks the whole table, and the two removal methods empty slots. The table holds
 * bare pointers, so a component has to be removed before it is destroyed.
 */
#include "gui/components/ModeSetCmpWinRecord.h"

#include <atomic>
#include <iterator>

#include "gui/services/VBackLight.h"

ModeSetCmpWinRecord ModeSetCmpWinRecord::CmpWinRec[ModeSetCmpWinRecord::kSlots];

namespace {

ModeSetCmpWinRecord::Handler kindHandlers[3] = {};

// The backlight's switch-off event reaches the table through the hook of the backlight service.
const bool hookedToBackLight = [] {
  // The window is null here, so a message other than 203 matches just the slots recorded with a
  // null window.
  modeSetWinMsgHook.store([](int msg) { ModeSetCmpWinRecord::dealMsgFromWin(nullptr, msg); },
                          std::memory_order_release);
  return true;
}();

}  // namespace

void ModeSetCmpWinRecord::appendItemToRec(const VWinIf* win, void* component, int kind, int event) {
  for (ModeSetCmpWinRecord& s : CmpWinRec) {
    if (s.kind != kFree) continue;
    s.window = win;
    s.component = component;
    s.kind = static_cast<uint16_t>(kind);
    s.event = static_cast<uint16_t>(event);
    return;
  }
}

void ModeSetCmpWinRecord::removeItemFromRec(const VWinIf* win) {
  for (ModeSetCmpWinRecord& s : CmpWinRec)
    if (s.kind != kFree && s.window == win) s = ModeSetCmpWinRecord{};
}

void ModeSetCmpWinRecord::removeComponent(const void* component) {
  for (ModeSetCmpWinRecord& s : CmpWinRec)
    if (s.kind != kFree && s.component == component) s = ModeSetCmpWinRecord{};
}

void ModeSetCmpWinRecord::dealMsgFromWin(const VWinIf* win, int event) {
  // By index: a handler may record or free slots meanwhile.
  for (int i = 0; i < kSlots; ++i) {
    const ModeSetCmpWinRecord s = CmpWinRec[i];
    if (s.kind == kFree || s.event != event) continue;
    if (event != kEventAllWindows && s.window != win) continue;
    if (s.kind < std::size(kindHandlers) && kindHandlers[s.kind] != nullptr)
      kindHandlers[s.kind](s.component);
  }
}

void ModeSetCmpWinRecord::setKindHandler(int kind, Handler h) {
  // The kind is used directly as the index; entry 0 belongs to free slots and stays null.
  if (kind == kBitmodeSet || kind == kMultimodeSet) kindHandlers[kind] = h;
}
