#include "gui/graphics/VDrawImg.h"

#include <algorithm>
#include <cstring>

#include "gui/graphics/bitblt.h"

namespace {

// Palette index of pixel x of a 1-, 4- or 8-bit row: 1 bit least significant first, 4 bits the
// even pixel in the low nibble.
uint32_t indexAt(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1:
      return (row[x / 8] >> (x % 8)) & 1u;
    case 4:
      return x % 2 == 0 ? row[x / 2] & 0x0Fu : row[x / 2] >> 4;
    default:
      return row[x];
  }
}

void expandPalette(int x, int y, const VImage& img, VMemory& m) {
  const int bytes = m.bitsPerPixel / 8;
  // Depths the loaders do not produce (and memories of less than a byte a pixel) are not drawn.
  if (img.palette == nullptr || (img.bpp != 1 && img.bpp != 4 && img.bpp != 8) || bytes <= 0 || bytes > 4 ||
      m.bitsPerPixel % 8 != 0)
    return;
  const uint32_t entries = img.paletteEntries();
  // The part of the picture that lies inside the memory (x and y are inside it).
  const int w = std::min<int>(img.width, m.width - x);
  const int h = std::min<int>(img.height, m.height - y);
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = img.data + static_cast<size_t>(row) * img.rowBytes;
    uint8_t* dst = m.data + static_cast<size_t>(y + row) * m.rowBytes + static_cast<size_t>(x) * bytes;
    for (int col = 0; col < w; ++col, dst += bytes) {
      const uint32_t i = indexAt(src, col, img.bpp);
      if (i >= entries) continue;
      const uint32_t c = img.palette[i];
      for (int b = 0; b < bytes; ++b) dst[b] = static_cast<uint8_t>(c >> (8 * b));
    }
  }
}

}  // namespace

void drawImage(VDraw& d, int x, int y, const VImage& img, VMemory* target, VMemory* alphaTarget) {
  if (img.data == nullptr) return;
  VMemory* m = target != nullptr ? target : d.curMem;
  if (m == nullptr || m->getCurBufPtr(x, y) == nullptr) return;
  if (img.nFrms() >= 2) {
    img.loadOneFrame(*m, m->tranToRect(0));
    return;
  }
  if (const VMemory* alpha = img.alphaMem(); alpha != nullptr && alphaTarget != nullptr)
    stretchBlt(*alpha, *alphaTarget, alpha->tranToRect(0), alphaTarget->tranToRect(0));
  if (m->bitsPerPixel <= img.bpp) {
    bitBlt(img.asMemory(), *m, VPoint(0, 0), VPoint(x, y), img.width, img.height, RopCopy, nullptr);
    return;
  }
  expandPalette(x, y, img, *m);
}

void drawImage(VDraw& d, const VImage& img, VMemory* target, VMemory* alphaTarget) {
  drawImage(d, 0, 0, img, target, alphaTarget);
}

void drawImage(VDraw& d, const VPoint& p, const VImage& img, VMemory* target, VMemory* alphaTarget) {
  drawImage(d, p.x, p.y, img, target, alphaTarget);
}
