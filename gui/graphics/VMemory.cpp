/*
 * Holds a rectangle of pixels, either in a buffer owned from the pixel heap or in one lent by the
 * caller, and fills, clears, inverts, shifts and greys it in place. Geometry, buffer and ownership
 * bit are one shared state: the size handed back to the heap is computed from the geometry, so a
 * new size is set in the order release, setMemParam, allocate. Rectangle operations clip first and
 * then step from row to row by rowBytes. The alpha plane at the end follows the same rule with one
 * byte per pixel and no ownership bit, because it has no borrowed form.
 */
#include "gui/graphics/VMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/graphics/grey_threshold.h"
#include "gui/graphics/pixel_heap.h"
#include "gui/graphics/pixel_io.h"

namespace {

// Row bytes in 64 bits so that absurd geometry cannot overflow; such a memory gets no buffer.
int64_t rowBytesOf(int w, int bpp) { return (static_cast<int64_t>(w) * bpp + 7) >> 3; }

// The grey 565 word of a level 0-255.
inline uint32_t greyWord(unsigned g) { return ((g & 0xFC) << 3) | ((g & 0xF8) << 8) | (g >> 3); }

// Plain mean with equal weights, rounded down: components 30, 60 and 90 give 60, which greyWord
// packs as 0x39E7. A sum of 1 or 2 gives 0, so thresholdVal counts such a pixel as black.
inline unsigned greyOf(uint32_t p) {
  return static_cast<unsigned>(rgb565Hi(p) + rgb565Mid(p) + rgb565Lo(p)) / 3;
}

}  // namespace

// ---- VColor ---------------------------------------------------------------------------------------

void VColor::loadRgbs(int* rgb, int bpp) const {
  // The low field comes first, the high field last. At other depths only rgb[0] is written, so the
  // caller must not read rgb[1] and rgb[2] then.
  if (bpp == 16) {
    rgb[0] = rgb565Lo(value_);
    rgb[1] = rgb565Mid(value_);
    rgb[2] = rgb565Hi(value_);
  } else {
    rgb[0] = static_cast<int>(value_ & 0xFF);
  }
}

// Inverse of loadRgbs with the same order, hence the swapped arguments to the packer. Outside 16
// bits only the low byte of rgb[0] counts: 300 is stored as 44.
void VColor::storeRgbs(const int* rgb, int bpp) {
  value_ = bpp == 16 ? packRgb565(rgb[2], rgb[1], rgb[0]) : static_cast<uint32_t>(rgb[0] & 0xFF);
}

// ---- storage --------------------------------------------------------------------------------------

VMemory::VMemory(int w, int h, uint8_t* buf, int bpp) : data(buf) { setMemParam(w, h, bpp); }

VMemory::VMemory(int w, int h, int bpp) {
  setMemParam(w, h, bpp);
  allocate();
}

// The storage bits are not copied: the copy gets its own buffer even when the source only borrows
// one, and allocate sets the owned bit.
VMemory::VMemory(const VMemory& m) : flags((m.flags & ~kStorageMask)) {
  setMemParam(m.width, m.height, m.bitsPerPixel);
  allocate();
  // A source with a size but no buffer leaves the new buffer zero-filled.
  if (data != nullptr && m.data != nullptr) std::memcpy(data, m.data, bufferBytes());
}

VMemory& VMemory::operator=(const VMemory& m) {
  // Without this test, self-assignment would free the very pixels that are to be copied.
  if (this == &m) return *this;
  // Must run before the geometry changes. A borrowed buffer is not freed; allocate below merely
  // replaces the pointer, so the lender's pixels are not written by the assignment.
  release();
  flags = (flags & kStorageMask) | (m.flags & ~kStorageMask);
  setMemParam(m.width, m.height, m.bitsPerPixel);
  allocate();
  if (data != nullptr && m.data != nullptr) std::memcpy(data, m.data, bufferBytes());
  return *this;
}

VMemory::~VMemory() { release(); }

uint8_t* VMemory::init(int w, int h, int bpp, int flagBits) {
  release();
  // The caller's flag bits are taken without the storage bits, so no caller can mark a buffer as
  // owned or borrowed through flagBits.
  flags = (flags & kStorageMask) | (static_cast<uint32_t>(flagBits) & ~kStorageMask);
  setMemParam(w, h, bpp);
  allocate();
  return data;
}

// Touches neither pixels nor buffer. Rows are rounded up to whole bytes only: 10 pixels of 1 bit
// take (10 + 7) >> 3 = 2 bytes. Whoever wraps rows with more padding sets rowBytes afterwards, as
// VImage::asMemory does.
void VMemory::setMemParam(int w, int h, int bpp) {
  width = w;
  height = h;
  bitsPerPixel = bpp;
  rowBytes = static_cast<int32_t>(rowBytesOf(w, bpp));
}

// The new buffer is borrowed, since release has cleared the owned bit of the old one. Geometry
// stays, so p must hold rowBytes x height bytes and outlive its use here.
void VMemory::setMemPtr(uint8_t* p) {
  release();
  data = p;
}

void VMemory::freeMem() {
  if (fromHeap()) release();
}

uint32_t VMemory::bufferBytes() const {
  if (width <= 0 || height <= 0 || rowBytes <= 0) return 0;
  const int64_t n = static_cast<int64_t>(rowBytes) * height;
  // Sizes above 2^31 - 1 count as 0, the same answer as for a memory without pixels, so callers
  // need no separate error case.
  return n > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(n);
}

// Owned buffers are always rowBytes x height bytes: the heap is told that size when they go back.
void VMemory::release() {
  if (fromHeap()) {
    pixelFree(data, bufferBytes());
    data = nullptr;
    flags &= ~kOwned;
  }
}

// Takes a cleared buffer and marks it owned; a memory without pixels (or one the heap refused)
// keeps a null buffer with the owned bit set, which every operation treats as empty.
void VMemory::allocate() {
  const uint32_t n = bufferBytes();
  data = pixelAlloc(n);
  if (data != nullptr) std::memset(data, 0, n);
  flags |= kOwned;
}

VRect VMemory::clipped(const VRect& r) const {
  if (data == nullptr) return VRect::Zero();
  return r & tranToRect(0);
}

// ---- pixel access ---------------------------------------------------------------------------------

uint8_t* VMemory::getCurBufPtr(int x, int y) const {
  if (data == nullptr) return nullptr;
  // The casts fold two tests into one: a negative coordinate turns into a huge unsigned value (-1
  // into 4,294,967,295) and fails the comparison with the width or height.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(height))
    return nullptr;
  return data + static_cast<std::ptrdiff_t>(x) * pix::bytesPerPixel(bitsPerPixel) +
         static_cast<std::ptrdiff_t>(y) * rowBytes;
}

VColor VMemory::getMemPixel(int x, int y) const {
  const uint8_t* p = getCurBufPtr(x, y);
  // A position outside and an unsupported depth both read as 0, which can't be told from a pixel
  // of value 0.
  if (p == nullptr) return 0;
  if (bitsPerPixel == 16) return pix::load16(p);
  if (bitsPerPixel == 8) return *p;
  return 0;
}

void VMemory::setMemPixel(int x, int y, VColor c) {
  uint8_t* p = getCurBufPtr(x, y);
  if (p == nullptr) return;
  if (bitsPerPixel == 16)
    pix::store16(p, c);
  else if (bitsPerPixel == 8)
    *p = static_cast<uint8_t>(c);
}

// Every span of every fill comes here, so the checks of getCurBufPtr are made once, in line.
void VMemory::setMemPixel(int x, int y, VColor c, int n) {
  if (data == nullptr || n <= 0 || static_cast<unsigned>(x) >= static_cast<unsigned>(width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(height))
    return;
  // Only the right end is cut: at width 320, x = 310 and n = 20 fill 10 pixels. A span that starts
  // left of 0 is dropped whole by the test above, so callers clip the left side themselves.
  // Comparing with width - x avoids the overflow x + n could have.
  if (n > width - x) n = width - x;
  uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * rowBytes;
  if (bitsPerPixel == 16)
    pix::fill16(row + 2 * static_cast<std::ptrdiff_t>(x), c, n);
  else if (bitsPerPixel == 8)
    pix::fill8(row + x, static_cast<uint8_t>(c), n);
}

void VMemory::fillMemBlock(int x, int y, int w, int h, VColor c) {
  if (data == nullptr || w <= 0 || h <= 0 || (bitsPerPixel != 16 && bitsPerPixel != 8)) return;
  // Edges are computed in 64 bits because x + w may exceed an int. Right and bottom are exclusive
  // here: x = -5 with w = 20 gives left 0, right 15 and 15 pixels per row.
  const int64_t left = std::max(x, 0), right = std::min<int64_t>(static_cast<int64_t>(x) + w, width);
  const int64_t top = std::max(y, 0), bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, height);
  if (left >= right || top >= bottom) return;
  const int n = static_cast<int>(right - left), rows = static_cast<int>(bottom - top);
  // A full-width block is one unbroken run when the rows have no padding, and is filled in a
  // single call. With padding, a single run would drift out of step with the rows; the last test
  // keeps the pixel count within the int the fill takes.
  if (n == width && rowBytes == rowBytesFor(width) && static_cast<int64_t>(n) * rows <= INT32_MAX) {
    uint8_t* const first = data + static_cast<std::ptrdiff_t>(top) * rowBytes;
    if (bitsPerPixel == 16)
      pix::fill16(first, c, n * rows);
    else
      pix::fill8(first, static_cast<uint8_t>(c), n * rows);
    return;
  }
  for (int row = static_cast<int>(top); row < bottom; ++row) setMemPixel(static_cast<int>(left), row, c, n);
}

void VMemory::inverseMemPixel(int x, int y, int n) {
  uint8_t* p = getCurBufPtr(x, y);
  if (p == nullptr || n <= 0 || (bitsPerPixel != 8 && bitsPerPixel != 16)) return;
  if (n > width - x) n = width - x;
  const int bytes = n * pix::bytesPerPixel(bitsPerPixel);
  // Complementing every byte inverts either depth, and a second call over the same span restores
  // the pixels.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void VMemory::inverseRect(const VRect& r) {
  const VRect c = clipped(r);
  if (c.isEmpty()) return;
  // Rectangle edges are inclusive, hence <= on bottom; the same holds for the other loops over a
  // clipped rectangle.
  for (int y = c.top; y <= c.bottom; ++y) inverseMemPixel(c.left, y, c.width());
}

void VMemory::clrMemory() {
  if (data != nullptr) std::memset(data, 0, bufferBytes());
}

void VMemory::clrMemRect(const VRect& r) {
  const VRect c = clipped(r);
  // Columns are addressed in whole bytes, so depths below 8 bits are left alone, while clrMemory,
  // which clears the entire buffer, works at any depth.
  if (c.isEmpty() || (bitsPerPixel != 8 && bitsPerPixel != 16)) return;
  const size_t bytes = static_cast<size_t>(c.width()) * pix::bytesPerPixel(bitsPerPixel);
  for (int y = c.top; y <= c.bottom; ++y) std::memset(getCurBufPtr(c.left, y), 0, bytes);
}

// ---- scrolls and shifts ---------------------------------------------------------------------------

void VMemory::left_mov_clear_Memory(int n, int fill) {
  if (data == nullptr || n < 0 || n > width) return;
  const int nb = rowBytesFor(n);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * rowBytes;
    // Source and target overlap, which memmove allows and memcpy does not. At 16 bits, n = 3 moves
    // each row 6 bytes forward; n = width moves nothing and the whole row is filled.
    std::memmove(row, row + nb, static_cast<size_t>(rowBytes - nb));
    // fill is a byte value, not a colour: at 16 bits 0x12 produces pixels of 0x1212.
    std::memset(row + rowBytes - nb, static_cast<uint8_t>(fill), static_cast<size_t>(nb));
  }
}

void VMemory::right_mov_clear_Memory(int n) {
  if (data == nullptr || n < 0 || n > width) return;
  const int nb = rowBytesFor(n);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * rowBytes;
    std::memmove(row + nb, row, static_cast<size_t>(rowBytes - nb));
    std::memset(row, 0, static_cast<size_t>(nb));
  }
}

// Shifts by bits, not pixels, and each row on its own, so no bits pass between rows. The line
// function accepts 1 to 7; a larger n leaves the memory unchanged.
void VMemory::leftshiftMem(int n) {
  if (data == nullptr || n < 1 || height < 1) return;
  for (int y = 0; y < height; ++y)
    leftShiftLineMem(data + static_cast<std::ptrdiff_t>(y) * rowBytes, rowBytes, n);
}

void VMemory::rightshiftMem(int n) {
  if (data == nullptr || n < 1 || height < 1) return;
  for (int y = 0; y < height; ++y)
    rightShiftLineMem(data + static_cast<std::ptrdiff_t>(y) * rowBytes, rowBytes, n);
}

void leftShiftLineMem(uint8_t* buf, int len, int n) {
  if (buf == nullptr || n < 1 || n > 7) return;
  unsigned carry = 0;
  for (int i = 0; i < len; ++i) {
    const unsigned old = buf[i];
    // The bits pushed out at the top of one byte enter the bottom of the next: with n = 3, E1 01
    // becomes 08 0F. The first byte gets zeros, and what leaves the last byte is lost.
    buf[i] = static_cast<uint8_t>((old << n) | carry);
    carry = old >> (8 - n);
  }
}

void rightShiftLineMem(uint8_t* buf, int len, int n) {
  if (buf == nullptr || n < 1 || n > 7) return;
  unsigned carry = 0;
  // Runs from the last byte down, because each byte receives the low bits of the one after it:
  // with n = 3, 08 0F becomes E1 01.
  for (int i = len - 1; i >= 0; --i) {
    const unsigned old = buf[i];
    buf[i] = static_cast<uint8_t>((old >> n) | carry);
    carry = (old << (8 - n)) & 0xFF;
  }
}

// ---- grey and black-and-white ---------------------------------------------------------------------

// Dirty rectangles may reach past an edge; they are clipped so the conversion stays in the buffer.
void VMemory::cvtColor2Gray16(const VRect& r) {
  if (bitsPerPixel != 16) return;
  const VRect c = clipped(r);
  if (c.isEmpty()) return;
  for (int y = c.top; y <= c.bottom; ++y) {
    uint8_t* p = getCurBufPtr(c.left, y);
    for (int x = 0; x < c.width(); ++x, p += 2) pix::store16(p, greyWord(greyOf(pix::load16(p))));
  }
}

void VMemory::cvtGray2Gray16(const VRect& r) {
  if (bitsPerPixel != 16) return;
  const VRect c = clipped(r);
  if (c.isEmpty()) return;
  for (int y = c.top; y <= c.bottom; ++y) {
    uint8_t* p = getCurBufPtr(c.left, y);
    // Byte 0 of each pixel is taken as the grey level and the whole word is replaced. A second
    // pass would give other values: level 200 becomes 0xCE59, and neither of its bytes is 200 any
    // more.
    for (int x = 0; x < c.width(); ++x, p += 2) pix::store16(p, greyWord(p[0]));
  }
}

void VMemory::thresholdVal(unsigned t) {
  if (data == nullptr || width <= 0 || height <= 0) return;
  // The pixels are walked as a single run, which fits rows of exactly width pixels, as setMemParam
  // lays them out.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bitsPerPixel == 16) {
    uint8_t* p = data;
    for (size_t i = 0; i < n; ++i, p += 2) {
      const unsigned g = greyOf(pix::load16(p));
      // Three results, not two: with t = 100, grey 150 becomes white, 60 becomes 0x0821 and 0
      // stays 0, so dark pixels remain distinct from those of grey 0. The 8-bit branch does the
      // same with 255, 1 and 0.
      pix::store16(p, g > t ? 0xFFFF : (g == 0 ? 0x0000 : 0x0821));
    }
  } else if (bitsPerPixel == 8) {
    for (size_t i = 0; i < n; ++i) {
      const unsigned b = data[i];
      data[i] = b > t ? 0xFF : (b == 0 ? 0 : 1);
    }
  }
}

void VMemory::threshold() {
  if (data == nullptr || width <= 0 || height <= 0) return;
  if (bitsPerPixel == 16) {
    const int64_t n = static_cast<int64_t>(width) * height;
    if (n > 0x7FFFFFFF) return;
    // The threshold is searched on a copy with one byte per pixel, and then applied to the 16-bit
    // pixels. An 8-bit memory serves as its own grey picture and needs no copy.
    uint8_t* grey = pixelAlloc(static_cast<uint32_t>(n));
    if (grey == nullptr) return;  // no work copy: the pixels stay as they are
    cvtColor16bitToGray(data, grey, static_cast<int>(n));
    const int t = IterateThreshold(grey, width, height);
    pixelFree(grey, static_cast<uint32_t>(n));
    thresholdVal(static_cast<unsigned>(t));
  } else if (bitsPerPixel == 8) {
    thresholdVal(static_cast<unsigned>(IterateThreshold(data, width, height)));
  }
}

// ---- VAlphaDat ------------------------------------------------------------------------------------

namespace {
// The product is formed in 64 bits: 70,000 x 70,000 would overflow an int. Such a plane gets size
// 0, like an empty one.
uint32_t alphaBytes(int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  const int64_t n = static_cast<int64_t>(w) * h;
  return n > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(n);
}
}  // namespace

// Nothing here clears the plane, unlike VMemory::allocate, so the user should write the values
// before reading them.
VAlphaDat::VAlphaDat(int cw, int ch) : w(cw), h(ch), data(pixelAlloc(alphaBytes(cw, ch))) {}

VAlphaDat::~VAlphaDat() {
  pixelFree(data, alphaBytes(w, h));
  reset();
}

void VAlphaDat::init(int cw, int ch) {
  // The old plane goes back with its old size, so this must precede the new w and h.
  pixelFree(data, alphaBytes(w, h));
  w = cw;
  h = ch;
  data = pixelAlloc(alphaBytes(cw, ch));
}

// Rows are w bytes apart without padding. Only the row is checked, so the caller keeps the column
// below w; getPtr checks both.
uint8_t* VAlphaDat::operator[](int row) const {
  if (data == nullptr || row < 0 || row >= h) return nullptr;
  return data + static_cast<std::ptrdiff_t>(row) * w;
}

uint8_t* VAlphaDat::getPtr(int x, int y) const {
  if (data == nullptr || x < 0 || y < 0 || x >= w || y >= h) return nullptr;
  return data + static_cast<std::ptrdiff_t>(y) * w + x;
}
