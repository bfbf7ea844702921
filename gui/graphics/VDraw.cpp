#include "gui/graphics/VDraw.h"

uint32_t BitMask[32];

VDraw drawObj;

VDraw::VDraw() {
  for (int i = 0; i < 32; ++i) BitMask[i] = 1u << i;
}

void VDraw::copyToFrmbuf(int x, int y, int bits, int count) {
  VMemory* m = curMem;
  if (m == nullptr || m->getCurBufPtr(x, y) == nullptr) return;
  if (count > 32) count = 32;
  if (count > m->width - x) count = m->width - x;
  const uint32_t b = static_cast<uint32_t>(bits);
  for (int k = 0; k < count; ++k) m->setMemPixel(x + k, y, ((b >> k) & 1) ? brush.back : brush.fore);
}
