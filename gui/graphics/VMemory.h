// Pixel memories: the screen memory, window and component images, decoded pictures, glyph and
// alpha planes, print bitmaps and the mapped frame buffer itself. A VMemory is a plain rectangular
// buffer with its geometry and a flag word, passed by reference; it belongs to the thread that
// draws into it and nothing here locks.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"

// A device pixel value: RGB565 on 16-bit memories, a palette index (or grey level) in the low byte
// on 8-bit ones. 0 is the transparent key, so true black is stored as 0x0001.
class VColor {
 public:
  constexpr VColor(uint32_t v = 0) : value_(v) {}
  constexpr operator uint32_t() const { return value_; }

  // 16 bit: rgb[0] the bits 0-4 component, rgb[1] bits 5-10, rgb[2] bits 11-15, each expanded to 8
  // bits without replication; other depths: rgb[0] the low byte, rgb[1] and rgb[2] untouched.
  void loadRgbs(int* rgb, int bpp) const;
  void storeRgbs(const int* rgb, int bpp);

 private:
  uint32_t value_;
};
static_assert(sizeof(VColor) == 4);

// The 565 expansion and packing every colour computation of the display uses (no rounding, no bit
// replication: white expands to 248, 252, 248).
constexpr int rgb565Hi(uint32_t p) { return static_cast<int>((p >> 8) & 0xF8); }   // bits 11-15
constexpr int rgb565Mid(uint32_t p) { return static_cast<int>((p >> 3) & 0xFC); }  // bits 5-10
constexpr int rgb565Lo(uint32_t p) { return static_cast<int>((p << 3) & 0xF8); }   // bits 0-4
constexpr uint32_t packRgb565(int hi, int mid, int lo) {
  return ((static_cast<uint32_t>(mid) & 0xFC) << 3) | ((static_cast<uint32_t>(hi) & 0xF8) << 8) |
         ((static_cast<uint32_t>(lo) & 0xFF) >> 3);
}

class VMemory {
 public:
  // Flag bits. The low byte is storage state and stays with the memory; the bits above travel with
  // copies and init.
  static constexpr uint32_t kOwned = 0x001;
  static constexpr uint32_t kStorageMask = 0x0FF;
  static constexpr uint32_t kAlphaPlane = 0x200;

  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t rowBytes = 0;  // (width x bitsPerPixel + 7) >> 3, no padding
  uint32_t flags = 0;
  uint8_t* data = nullptr;

  VMemory() = default;
  // Wraps the caller's buffer; never frees it.
  VMemory(int w, int h, uint8_t* buf, int bpp);
  // Owns a cleared buffer of rowBytes x h bytes (none when w or h is 0).
  VMemory(int w, int h, int bpp);
  // Deep copy into an owned buffer; property flags travel.
  VMemory(const VMemory& m);
  VMemory& operator=(const VMemory& m);
  ~VMemory();

  // Releases an owned buffer and allocates a new one (cleared); returns it.
  uint8_t* init(int w, int h, int bpp, int flagBits);
  // Geometry only; the buffer and flags stay (memories over a buffer whose geometry changes).
  void setMemParam(int w, int h, int bpp);
  // Releases an owned buffer, then points at p without owning it.
  void setMemPtr(uint8_t* p);
  // Releases an owned buffer; a wrapped buffer's pointer stays.
  void freeMem();

  void staticAlloc() { flags &= ~kOwned; }
  void heapAlloc() { flags |= kOwned; }
  bool fromHeap() const { return (flags & kOwned) != 0; }
  void setAalpha() { flags |= kAlphaPlane; }
  bool isAlpha() const { return (flags & kAlphaPlane) != 0; }

  // Row bytes of a row of w pixels at this memory's depth. (The Part's `rowBytes(int)`; C++ cannot
  // give a function the name of the field.)
  int rowBytesFor(int w) const { return (w * bitsPerPixel + 7) >> 3; }
  // The memory's own rectangle inset by n on every side.
  VRect tranToRect(int n) const { return VRect(n, n, width - 2 * n, height - 2 * n); }
  // Bytes of the buffer an owned memory holds.
  uint32_t bufferBytes() const;

  // Pixel access; coordinates compare unsigned with the size, so negative ones are outside.
  uint8_t* getCurBufPtr(int x, int y) const;
  VColor getMemPixel(int x, int y) const;
  void setMemPixel(int x, int y, VColor c);
  // A run of n pixels rightwards, cut at the end of the row.
  void setMemPixel(int x, int y, VColor c, int n);
  // Runs of w pixels from x on h rows from y, cut at the edges. Rows lie one after another, so the
  // rows of runs as wide as the memory are filled as one run.
  void fillMemBlock(int x, int y, int w, int h, VColor c);
  void inverseMemPixel(int x, int y, int n);
  void inverseRect(const VRect& r);
  void clrMemory();
  void clrMemRect(const VRect& r);

  // Row scrolls by n pixels (0 <= n <= width); the freed bytes get fill (left) or 0 (right).
  void left_mov_clear_Memory(int n, int fill);
  void right_mov_clear_Memory(int n);
  // Bit shifts of every row by n bits (1-7).
  void leftshiftMem(int n);
  void rightshiftMem(int n);

  // Grey panels and printing, in place. The rectangles are clipped to the memory.
  void cvtColor2Gray16(const VRect& r);
  void cvtGray2Gray16(const VRect& r);
  void thresholdVal(unsigned t);
  void threshold();

  // Block copies through the screen orientations; r is in src coordinates and this memory is the
  // target. Defined with the orientation functions.
  void copyBlockMemVerticalMode(const VMemory& src, const VRect& r);
  void copyBlockMemFlipMode(const VMemory& src, const VRect& r);
  void verticalRotate(const VMemory& src, const VRect& r);

 private:
  void release();
  void allocate();
  // r clipped to the memory; empty when there is no buffer.
  VRect clipped(const VRect& r) const;
};

// Bit strings, bit k of byte i standing for element 8i + k. leftShiftLineMem moves every element n
// places up (the first n become 0); rightShiftLineMem moves them n places down (the last n become
// 0). n is 0-7; other values change nothing.
void leftShiftLineMem(uint8_t* buf, int len, int n);
void rightShiftLineMem(uint8_t* buf, int len, int n);

// A small owned alpha table of w x h bytes, row after row.
class VAlphaDat {
 public:
  int32_t w = 0;
  int32_t h = 0;
  uint8_t* data = nullptr;

  VAlphaDat() = default;
  VAlphaDat(int cw, int ch);
  ~VAlphaDat();
  // Owns its table: copies would free it twice.
  VAlphaDat(const VAlphaDat&) = delete;
  VAlphaDat& operator=(const VAlphaDat&) = delete;

  void init(int cw, int ch);
  uint8_t* operator[](int row) const;
  uint8_t* getPtr(int x, int y) const;
  // Forgets the table without releasing it.
  void reset() {
    w = h = 0;
    data = nullptr;
  }
};
