#include "gui/components/VCmpTextSet.h"

#include <cstring>

#include "gui/base/VCommon.h"

namespace text_entry {

int textLength(int registerBytes) {
  if (registerBytes < 0) return 0;
  return registerBytes > kTextBytes ? kTextBytes : registerBytes;
}

namespace {

void swapOrder(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137) {
  const int n = textLength(length);
  if (o.isRevsBytes(lb9137)) ReverseBytes(text, n);
  if (o.isRevsWords(elemBytes)) ReverseWords(text, n);
  if (o.isRevsWord()) ReverseWords(text, n);
}

}  // namespace

void fromRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137, bool lb9138) {
  swapOrder(text, length, o, elemBytes, lb9137);
  if (lb9138) FilterAscii(text, textLength(length));
}

void toRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137) {
  swapOrder(text, length, o, elemBytes, lb9137);
}

void editorText(const uint8_t* text, int length, bool leftAligned, bool lb9137, bool lb9161, uint8_t* out) {
  const int n = textLength(length);
  std::memset(out, 0, kTextBytes);
  std::memcpy(out + kTextBytes - n, text, n);
  if (lb9137) ReverseBytes(out, kTextBytes);
  if (leftAligned && lb9161) LeftMoveBuf(out, kTextBytes, n);
}

}  // namespace text_entry
