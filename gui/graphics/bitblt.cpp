#include "gui/graphics/bitblt.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/pixel_io.h"

namespace {

// Row functions: (source row, destination row, width in pixels, rows, source row bytes,
// destination row bytes). Rows top to bottom, pixels left to right.
using RowFn = void (*)(const uint8_t*, uint8_t*, int, int, int, int);

void bltDatRopNorm16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  const size_t n = static_cast<size_t>(w) * 2;
  for (int y = 0; y < h; ++y, s += sr, d += dr) std::memmove(d, s, n);
}

// The transparent key leaves d; written as a store of d itself so the loop has no branch.
void bltDatRopTransPanent16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pix::load16(s + 2 * x);
      pix::store16(d + 2 * x, v != 0 ? v : pix::load16(d + 2 * x));
    }
  }
}

// AND, OR, XOR and NOT XOR act on every bit alike, so a row of either depth is a run of bytes.
template <typename Op>
inline void ropBytes(const uint8_t* s, uint8_t* d, int bytes, int h, int sr, int dr, Op op) {
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < bytes; ++x) d[x] = static_cast<uint8_t>(op(d[x], s[x]));
  }
}

constexpr auto kAnd = [](unsigned a, unsigned b) { return a & b; };
constexpr auto kOr = [](unsigned a, unsigned b) { return a | b; };
constexpr auto kXor = [](unsigned a, unsigned b) { return a ^ b; };
constexpr auto kNotXor = [](unsigned a, unsigned b) { return a ^ ~b; };

void bltDatRopAnd16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kAnd);
}
void bltDatRopOr16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kOr);
}
void bltDatRopXor16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kXor);
}
void bltDatRopNotXor16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kNotXor);
}

void bltDatRopNorm8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  for (int y = 0; y < h; ++y, s += sr, d += dr) std::memmove(d, s, static_cast<size_t>(w));
}

void bltDatRopTransPanent8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) d[x] = s[x] != 0 ? s[x] : d[x];
  }
}

void bltDatRopAnd8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kAnd);
}
void bltDatRopOr8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kOr);
}
void bltDatRopXor8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kXor);
}
void bltDatRopNotXor8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kNotXor);
}

// Blend keeping p percent of the destination, per expanded component (16 bit) or per byte.
void blend16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr, unsigned p) {
  const unsigned q = 100 - p;
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) {
      const uint32_t dv = pix::load16(d + 2 * x), sv = pix::load16(s + 2 * x);
      const unsigned hi = (rgb565Hi(dv) * p + rgb565Hi(sv) * q + 50) / 100;
      const unsigned mid = (rgb565Mid(dv) * p + rgb565Mid(sv) * q + 50) / 100;
      const unsigned lo = (rgb565Lo(dv) * p + rgb565Lo(sv) * q + 50) / 100;
      pix::store16(d + 2 * x, packRgb565(static_cast<int>(hi), static_cast<int>(mid), static_cast<int>(lo)));
    }
  }
}

void blend8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr, unsigned p) {
  const unsigned q = 100 - p;
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>((d[x] * p + s[x] * q + 50) / 100);
  }
}

// One component step of CalScaleColor: a + (i (b - a) + n / 2) / n, the division truncating toward
// zero. Values are small here (components 0-255, mask steps 0-256), so int cannot overflow.
inline int scaleStep(int a, int b, int i, int n) { return a + (i * (b - a) + (n >> 1)) / n; }

inline uint32_t scale16(uint32_t a, uint32_t b, int i) {
  return packRgb565(scaleStep(rgb565Hi(a), rgb565Hi(b), i, 256),
                    scaleStep(rgb565Mid(a), rgb565Mid(b), i, 256),
                    scaleStep(rgb565Lo(a), rgb565Lo(b), i, 256));
}

// The mask codes: for every pixel the mask byte at the source coordinates (0 where the mask has no
// such byte) decides between leaving d (0), taking the colour (255) and a step between them. With
// FromSource the colour is the source pixel, else the pen colour. a = 0 steps nowhere
// (d + (0 + 128) / 256 = d), so only a = 255 needs its own case and the loops have no branch.
template <bool FromSource>
void maskRows16(const uint8_t* s, uint8_t* d, const uint8_t* m, int cols, int rows, int sr, int dr, int mr,
                uint32_t pen) {
  for (int y = 0; y < rows; ++y, s += sr, d += dr, m += mr) {
    for (int x = 0; x < cols; ++x) {
      const int a = m[x];
      const uint32_t c = FromSource ? pix::load16(s + 2 * x) : pen;
      const uint32_t v = scale16(pix::load16(d + 2 * x), c, a);
      pix::store16(d + 2 * x, a == 255 ? c : v);
    }
  }
}

template <bool FromSource>
void maskRows8(const uint8_t* s, uint8_t* d, const uint8_t* m, int cols, int rows, int sr, int dr, int mr,
               uint32_t pen) {
  for (int y = 0; y < rows; ++y, s += sr, d += dr, m += mr) {
    for (int x = 0; x < cols; ++x) {
      const int a = m[x];
      const int c = FromSource ? s[x] : static_cast<int>(pen);
      const int v = scaleStep(d[x], c, a, 256) & 0xFF;
      d[x] = static_cast<uint8_t>(a == 255 ? c : v);
    }
  }
}

void maskBlt(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr, int unit, const VMemory& mask,
             int mx, int my, bool fromSource, uint32_t pen) {
  if (mask.data == nullptr) return;
  const int maskCols = std::min(mask.width, mask.rowBytes);
  const int cols = std::min(w, maskCols - mx);
  const int rows = std::min(h, mask.height - my);
  if (cols <= 0 || rows <= 0) return;
  const uint8_t* m = mask.data + static_cast<std::ptrdiff_t>(my) * mask.rowBytes + mx;
  const int mr = mask.rowBytes;
  if (unit == 2) {
    (fromSource ? maskRows16<true> : maskRows16<false>)(s, d, m, cols, rows, sr, dr, mr, pen & 0xFFFF);
  } else {
    (fromSource ? maskRows8<true> : maskRows8<false>)(s, d, m, cols, rows, sr, dr, mr, pen & 0xFF);
  }
}

bool codeInModel(int rop) {
  return (rop >= RopCopy && rop <= RopNotXor) || (rop >= RopBlendMin && rop <= RopBlendMax) ||
         rop == RopMaskPen || rop == RopMaskSource;
}

// Unit columns a row of m holds from the block's start address p at `unit` bytes a column.
int unitColumns(const VMemory& m, const uint8_t* p, int unit) {
  if (m.rowBytes <= 0) return 0;
  const std::ptrdiff_t inRow = (p - m.data) % m.rowBytes;
  return static_cast<int>((m.rowBytes - inRow) / unit);
}

}  // namespace

int bitBlt(const VMemory& src, VMemory& dst, const VPoint& srcPt, const VPoint& dstPt, int w, int h, int rop,
           const VMemory* mask) {
  static constexpr RowFn ropFunc16[6] = {bltDatRopNorm16, bltDatRopTransPanent16, bltDatRopAnd16,
                                         bltDatRopOr16,   bltDatRopXor16,         bltDatRopNotXor16};
  static constexpr RowFn ropFunc8[6] = {bltDatRopNorm8, bltDatRopTransPanent8, bltDatRopAnd8,
                                        bltDatRopOr8,   bltDatRopXor8,         bltDatRopNotXor8};

  // Codes 6-19 and 101-199 have no meaning, and a "blend" above 100 would weigh the source
  // negatively: nothing is copied.
  if (!codeInModel(rop)) return BltNothing;
  if (w <= 0 || h <= 0) return BltNothing;

  int sx = srcPt.x, sy = srcPt.y, dx = dstPt.x, dy = dstPt.y;
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min({w, src.width - sx, dst.width - dx});
  h = std::min({h, src.height - sy, dst.height - dy});
  if (w <= 0 || h <= 0) return BltNothing;

  const uint8_t* s = src.getCurBufPtr(sx, sy);
  uint8_t* d = dst.getCurBufPtr(dx, dy);
  if (s == nullptr || d == nullptr) return BltOutside;

  // Units stay raw bytes of the working depth; where the two depths differ, a row is walked at a
  // unit that is not its own, so the block is cut to what each row holds at that unit.
  const bool maskCode = rop == RopMaskPen || rop == RopMaskSource;
  if (maskCode && mask == nullptr) return BltNoMask;
  const int depth =
      maskCode || src.bitsPerPixel == dst.bitsPerPixel ? dst.bitsPerPixel : system_info.colorBits;
  const int unit = depth == 16 ? 2 : 1;
  w = std::min(w, unitColumns(dst, d, unit));
  if (rop != RopMaskPen) w = std::min(w, unitColumns(src, s, unit));
  if (w <= 0) return BltNothing;

  if (maskCode) {
    maskBlt(s, d, w, h, src.rowBytes, dst.rowBytes, unit, *mask, sx, sy, rop == RopMaskSource,
            drawObj.pen.colour);
  } else if (rop <= RopNotXor) {
    (unit == 2 ? ropFunc16 : ropFunc8)[rop](s, d, w, h, src.rowBytes, dst.rowBytes);
  } else if (unit == 2) {
    blend16(s, d, w, h, src.rowBytes, dst.rowBytes, static_cast<unsigned>(rop));
  } else {
    blend8(s, d, w, h, src.rowBytes, dst.rowBytes, static_cast<unsigned>(rop));
  }
  return BltDone;
}

VColor CalScaleColor(VColor a, VColor b, int i, int n, int bpp) {
  const uint32_t last = bpp == 16 ? (b & 0xFFFF) : (b & 0xFF);
  // The last step is b itself: the rounding term would leave a falling 8-bit value one above b
  // there. A scale of no steps has only its two ends.
  if (n == 0) return i == 0 ? (bpp == 16 ? (a & 0xFFFF) : (a & 0xFF)) : last;
  if (i == n) return last;
  auto step = [&](int ca, int cb) {
    const int64_t num = static_cast<int64_t>(i) * (cb - ca) + (n >> 1);
    return static_cast<int>(ca + num / n);
  };
  if (bpp == 16) {
    return packRgb565(step(rgb565Hi(a), rgb565Hi(b)), step(rgb565Mid(a), rgb565Mid(b)),
                      step(rgb565Lo(a), rgb565Lo(b)));
  }
  return static_cast<uint32_t>(step(static_cast<int>(a & 0xFF), static_cast<int>(b & 0xFF)) & 0xFF);
}

void stretching(const VStretchInf* info) {
  if (info == nullptr || info->srcData == nullptr || info->dstData == nullptr) return;
  const VStretchInf& f = *info;
  if (f.srcWidth <= 0 || f.srcHeight <= 0 || f.dstWidth <= 0 || f.dstHeight <= 0 || f.bytesPerPixel <= 0)
    return;
  const unsigned sw = static_cast<unsigned>(f.srcWidth), sh = static_cast<unsigned>(f.srcHeight);
  const unsigned dw = static_cast<unsigned>(f.dstWidth), dh = static_cast<unsigned>(f.dstHeight);
  const size_t bpp = static_cast<size_t>(f.bytesPerPixel);
  uint8_t* row = f.dstData;
  for (unsigned y = 0; y < dh; ++y, row += f.dstRowBytes) {
    const unsigned sy = std::min((y * sh + dh / 2) / dh, sh - 1);
    const uint8_t* srow = f.srcData + static_cast<std::ptrdiff_t>(sy) * f.srcRowBytes;
    uint8_t* out = row;
    for (unsigned x = 0; x < dw; ++x, out += bpp) {
      const unsigned sx = std::min((x * sw + dw / 2) / dw, sw - 1);
      if (bpp == 2) {
        out[0] = srow[2 * sx];
        out[1] = srow[2 * sx + 1];
      } else {
        std::memcpy(out, srow + sx * bpp, bpp);
      }
    }
  }
}

void stretchBlt(const VMemory& src, VMemory& dst, const VRect& srcRect, const VRect& dstRect) {
  const VRect sr = srcRect & src.tranToRect(0);
  const VRect dr = dstRect & dst.tranToRect(0);
  if (sr.isEmpty() || dr.isEmpty()) return;
  const uint8_t* s = src.getCurBufPtr(sr.left, sr.top);
  uint8_t* d = dst.getCurBufPtr(dr.left, dr.top);
  if (s == nullptr || d == nullptr) return;
  const int depth = src.bitsPerPixel == dst.bitsPerPixel ? dst.bitsPerPixel : system_info.colorBits;
  const int unit = (depth + 7) / 8;
  if (unit <= 0) return;
  VStretchInf info;
  info.srcData = s;
  info.dstData = d;
  // With differing depths the rows are walked at a unit that is not their own: cut each rectangle
  // to what its rows hold so neither buffer is passed.
  info.srcWidth = std::min(sr.width(), unitColumns(src, s, unit));
  info.srcHeight = sr.height();
  info.dstWidth = std::min(dr.width(), unitColumns(dst, d, unit));
  info.dstHeight = dr.height();
  info.srcRowBytes = src.rowBytes;
  info.dstRowBytes = dst.rowBytes;
  info.bytesPerPixel = unit;
  stretching(&info);
}
