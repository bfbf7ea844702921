#include "gui/regcomm/VModeSet.h"

#include <iterator>
#include <limits>

#include "gui/base/VBackLight.h"

namespace {
int saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}
}  // namespace

int VModeSetReg::modifyModeSetData(int v) {
  const int64_t cur = v;
  const int64_t step = op.step;
  const int64_t l1 = op.limit1;
  const int64_t l2 = op.limit2;
  switch (op.mode) {
    case kModeToggle:
      return v ^ 1;
    case kModeIncWrap:
      return cur + step > l1 ? 0 : saturate(cur + step);
    case kModeDecLimit:
      return cur - step < l1 ? saturate(l1) : saturate(cur - step);
    case kModeLoop:
      if (op.direction == kLoopUp) {
        if (cur + step > l1) {
          updateLoopDirection(kLoopDown);
          return saturate(l1);
        }
        return saturate(cur + step);
      }
      if (cur - step < l2) {
        updateLoopDirection(kLoopUp);
        return saturate(l2);
      }
      return saturate(cur - step);
    case kModeIncJump:
      return cur + step > l1 ? saturate(l2) : saturate(cur + step);
    case kModeDecJump:
      return cur - step < l2 ? saturate(l1) : saturate(cur - step);
    case kModeIncLimit:
      return cur + step > l1 ? saturate(l1) : saturate(cur + step);
    default:  // 0 and 7 write the step without a read; other modes change nothing
      return v;
  }
}

void VModeSetReg::updateLoopDirection(int direction) {
  if (op.mode != kModeLoop) return;
  op.direction = direction == kLoopUp ? kLoopUp : kLoopDown;
}

ModeSetCmpWinRecord ModeSetCmpWinRecord::CmpWinRec[ModeSetCmpWinRecord::kSlots];

namespace {

ModeSetCmpWinRecord::Handler kindHandlers[3] = {};

// The backlight's switch-off event reaches the table through the hook of the backlight service.
const bool hookedToBackLight = [] {
  modeSetWinMsgHook.store([](int msg) { ModeSetCmpWinRecord::dealMsgFromWin(nullptr, msg); },
                          std::memory_order_release);
  return true;
}();

}  // namespace

void ModeSetCmpWinRecord::appendItemToRec(const VManageWindow* win, void* component, int kind, int event) {
  for (ModeSetCmpWinRecord& s : CmpWinRec) {
    if (s.kind != kFree) continue;
    s.window = win;
    s.component = component;
    s.kind = static_cast<uint16_t>(kind);
    s.event = static_cast<uint16_t>(event);
    return;
  }
}

void ModeSetCmpWinRecord::removeItemFromRec(const VManageWindow* win) {
  for (ModeSetCmpWinRecord& s : CmpWinRec)
    if (s.kind != kFree && s.window == win) s = ModeSetCmpWinRecord{};
}

void ModeSetCmpWinRecord::dealMsgFromWin(const VManageWindow* win, int event) {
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
  if (kind == kBitmodeSet || kind == kMultimodeSet) kindHandlers[kind] = h;
}
