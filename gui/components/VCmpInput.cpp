#include "gui/components/VCmpInput.h"

#include "gui/components/VCursorInfo.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/regcomm/VLwObj.h"
#include "gui/screen/VKvHmiScr.h"
#include "shared/byteio.h"

KeypadRecord KeypadRecord::decode(const uint8_t* p) {
  KeypadRecord k;
  k.options = byteio::get_u32le(p);
  k.winNo = static_cast<int32_t>(byteio::get_u32le(p + 4));
  k.horizontal = static_cast<int32_t>(byteio::get_u32le(p + 8));
  k.vertical = static_cast<int32_t>(byteio::get_u32le(p + 12));
  return k;
}

void KeypadRecord::encode(uint8_t* p) const {
  byteio::put_u32le(p, options);
  byteio::put_u32le(p + 4, static_cast<uint32_t>(winNo));
  byteio::put_u32le(p + 8, static_cast<uint32_t>(horizontal));
  byteio::put_u32le(p + 12, static_cast<uint32_t>(vertical));
}

namespace {

// The new start of a span [a, b] placed in [s0, s1].
int placeSpan(int place, int a, int b, int s0, int s1) {
  switch (place) {
    case KeypadRecord::kStart:
      return s0;
    case KeypadRecord::kCentre:
      return (s0 + s1) / 2 - (b - a + 1) / 2;
    case KeypadRecord::kEnd:
      return s1 - (b - a);
    default:
      return a;
  }
}

}  // namespace

VRect KeypadRecord::place(const VRect& w, const VRect& s) const {
  const int left = placeSpan(horizontal, w.left, w.right, s.left, s.right);
  const int top = placeSpan(vertical, w.top, w.bottom, s.top, s.bottom);
  return VRect(left, top, w.width(), w.height());
}

void finishInput() {
  oldInputMsg.clear();
  VLwObj& lw = VLwObj::Instance();
  const uint8_t zeros[32] = {};
  lw.storeInputContent(zeros);
  lw.resetInputLocalBit();
  cursor_info.cancel();
  // Ending pinyin mode itself comes with the pinyin input.
  hzkSpellInfo.flags &= ~VSpellInfo::kEntryActive;
}
