#include "gui/graphics/bitblt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/pixel_io.h"

namespace {

// Row functions: (source row, destination row, width in pixels, rows, source row bytes,
// destination row bytes). Rows top to bottom, pixels left to right. Every loop is a plain walk over
// the row without calls or branches, so the vectoriser widens it; where source and destination
// overlap it falls back to the walk as written.
using RowFn = void (*)(const uint8_t*, uint8_t*, int, int, int, int);

// Rows of n bytes that follow one another in both buffers, which do not overlap, are one copy.
bool copiedWhole(const uint8_t* s, uint8_t* d, size_t n, int h, int sr, int dr) {
  if (h <= 0 || sr != dr || static_cast<size_t>(sr) != n) return false;
  const size_t all = n * static_cast<size_t>(h);
  const auto a = reinterpret_cast<uintptr_t>(s), b = reinterpret_cast<uintptr_t>(d);
  if (a < b + all && b < a + all) return false;
  std::memcpy(d, s, all);
  return true;
}

void bltDatRopNorm16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  const size_t n = static_cast<size_t>(w) * 2;
  if (copiedWhole(s, d, n, h, sr, dr)) return;
  for (int y = 0; y < h; ++y, s += sr, d += dr) std::memmove(d, s, n);
}

// The transparent key leaves d; written as a store of d itself so the loop has no branch.
PIX_WIDE_CLONES void bltDatRopTransPanent16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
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

PIX_WIDE_CLONES void bltDatRopAnd16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kAnd);
}
PIX_WIDE_CLONES void bltDatRopOr16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kOr);
}
PIX_WIDE_CLONES void bltDatRopXor16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kXor);
}
PIX_WIDE_CLONES void bltDatRopNotXor16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, 2 * w, h, sr, dr, kNotXor);
}

void bltDatRopNorm8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  if (copiedWhole(s, d, static_cast<size_t>(w), h, sr, dr)) return;
  for (int y = 0; y < h; ++y, s += sr, d += dr) std::memmove(d, s, static_cast<size_t>(w));
}

PIX_WIDE_CLONES void bltDatRopTransPanent8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) d[x] = s[x] != 0 ? s[x] : d[x];
  }
}

PIX_WIDE_CLONES void bltDatRopAnd8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kAnd);
}
PIX_WIDE_CLONES void bltDatRopOr8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kOr);
}
PIX_WIDE_CLONES void bltDatRopXor8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kXor);
}
PIX_WIDE_CLONES void bltDatRopNotXor8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr) {
  ropBytes(s, d, w, h, sr, dr, kNotXor);
}

// The expanded components and the packing of VMemory.h's rgb565Hi / Mid / Lo and packRgb565, in
// 16-bit arithmetic so that the vectoriser keeps 16-bit lanes.
inline uint16_t hiOf(uint16_t p) { return static_cast<uint16_t>((p >> 8) & 0xF8); }
inline uint16_t midOf(uint16_t p) { return static_cast<uint16_t>((p >> 3) & 0xFC); }
inline uint16_t loOf(uint16_t p) { return static_cast<uint16_t>((p << 3) & 0xF8); }
inline uint16_t pack(uint16_t hi, uint16_t mid, uint16_t lo) {
  return static_cast<uint16_t>(((mid & 0xFC) << 3) | ((hi & 0xF8) << 8) | ((lo & 0xFF) >> 3));
}
inline uint16_t px(const uint8_t* p) { return static_cast<uint16_t>(pix::load16(p)); }

// (a p + b q + 50) / 100 with p + q = 100 and a, b <= 255: never above 25,550, so it stays in 16 bits.
inline uint16_t percentOf(uint16_t a, uint16_t b, uint16_t p, uint16_t q) {
  return static_cast<uint16_t>(static_cast<uint16_t>(a * p + b * q + 50) / 100);
}

// Blend keeping p percent of the destination, per expanded component (16 bit) or per byte.
PIX_WIDE_CLONES void blend16(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr, unsigned p) {
  const uint16_t keep = static_cast<uint16_t>(p), take = static_cast<uint16_t>(100 - p);
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) {
      const uint16_t dv = px(d + 2 * x), sv = px(s + 2 * x);
      pix::store16(d + 2 * x, pack(percentOf(hiOf(dv), hiOf(sv), keep, take),
                                   percentOf(midOf(dv), midOf(sv), keep, take),
                                   percentOf(loOf(dv), loOf(sv), keep, take)));
    }
  }
}

PIX_WIDE_CLONES void blend8(const uint8_t* s, uint8_t* d, int w, int h, int sr, int dr, unsigned p) {
  const uint16_t keep = static_cast<uint16_t>(p), take = static_cast<uint16_t>(100 - p);
  for (int y = 0; y < h; ++y, s += sr, d += dr) {
    for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(percentOf(d[x], s[x], keep, take));
  }
}

// One component step of CalScaleColor at n = 256: a + (i (b - a) + 128) / 256, the division
// truncating toward zero, for a, b, i <= 255 in unsigned 16-bit arithmetic (i |b - a| <= 65,025).
// Rising, that is a + (i (b - a) + 128) >> 8; falling, the numerator 128 - i (a - b) gives
// a - (i (a - b) - 128) >> 8 once i (a - b) passes 128 and a before.
inline uint16_t step256(uint16_t a, uint16_t b, uint16_t i) {
  const bool rising = b >= a;
  const uint16_t t = static_cast<uint16_t>(i * static_cast<uint16_t>(rising ? b - a : a - b));
  const uint16_t up = static_cast<uint16_t>(static_cast<uint16_t>(t + 128) >> 8);
  const uint16_t down = static_cast<uint16_t>(static_cast<uint16_t>((t > 128 ? t : 128) - 128) >> 8);
  return static_cast<uint16_t>(rising ? a + up : a - down);
}

// The mask codes: for every pixel the mask byte at the source coordinates (0 where the mask has no
// such byte) decides between leaving d (0), taking the colour (255) and a step between them. With
// FromSource the colour is the source pixel, else the pen colour. a = 0 steps nowhere
// (d + (0 + 128) / 256 = d), so only a = 255 needs its own case and the loops have no branch.
template <bool FromSource>
PIX_WIDE_CLONES void maskRows16(const uint8_t* s, uint8_t* d, const uint8_t* m, int cols, int rows, int sr,
                                int dr, int mr, uint32_t pen) {
  for (int y = 0; y < rows; ++y, s += sr, d += dr, m += mr) {
    for (int x = 0; x < cols; ++x) {
      const uint16_t a = m[x];
      const uint16_t c = FromSource ? px(s + 2 * x) : static_cast<uint16_t>(pen);
      const uint16_t dv = px(d + 2 * x);
      const uint16_t v =
          pack(step256(hiOf(dv), hiOf(c), a), step256(midOf(dv), midOf(c), a), step256(loOf(dv), loOf(c), a));
      pix::store16(d + 2 * x, a == 255 ? c : v);
    }
  }
}

template <bool FromSource>
PIX_WIDE_CLONES void maskRows8(const uint8_t* s, uint8_t* d, const uint8_t* m, int cols, int rows, int sr,
                               int dr, int mr, uint32_t pen) {
  for (int y = 0; y < rows; ++y, s += sr, d += dr, m += mr) {
    for (int x = 0; x < cols; ++x) {
      const uint16_t a = m[x];
      const uint16_t c = FromSource ? s[x] : static_cast<uint16_t>(pen);
      const uint16_t v = step256(d[x], c, a) & 0xFF;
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

// Unit columns a row of m holds from the block's start at column x (the address getCurBufPtr gave)
// at `unit` bytes a column.
int unitColumns(const VMemory& m, int x, int unit) {
  if (m.rowBytes <= 0) return 0;
  // Where the address lies in its row; below one row (every whole-byte depth) without a division.
  int64_t inRow = static_cast<int64_t>(x) * pix::bytesPerPixel(m.bitsPerPixel);
  if (inRow >= m.rowBytes) inRow %= m.rowBytes;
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
  w = std::min(w, unitColumns(dst, dx, unit));
  if (rop != RopMaskPen) w = std::min(w, unitColumns(src, sx, unit));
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
  info.srcWidth = std::min(sr.width(), unitColumns(src, sr.left, unit));
  info.srcHeight = sr.height();
  info.dstWidth = std::min(dr.width(), unitColumns(dst, dr.left, unit));
  info.dstHeight = dr.height();
  info.srcRowBytes = src.rowBytes;
  info.dstRowBytes = dst.rowBytes;
  info.bytesPerPixel = unit;
  stretching(&info);
}
