#include "gui/graphics/pixel_io.h"

#include <cstddef>

// Runs of one colour fill every background, bar and box, so they go at store speed: 64-byte lines of
// repeated pixels where a store across an alignment is cheap, else aligned words that the
// vectoriser widens.
namespace {

// x86-64 stores a vector across its alignment at little cost; 32-bit ARM does not (or faults).
#if defined(__x86_64__)
constexpr bool kCheapUnalignedLines = true;
#else
constexpr bool kCheapUnalignedLines = false;
#endif

}  // namespace

namespace pix {

PIX_WIDE_CLONES void fill16(uint8_t* p, uint32_t v, int n) {
  if (n <= 0) return;
  const uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
  const size_t runBytes = static_cast<size_t>(n) * 2;
  if (kCheapUnalignedLines && runBytes >= 64 && ((reinterpret_cast<uintptr_t>(p) & 1) == 0 || lo == hi)) {
    // A line of pixels stored at the start and at the end of the run, overlapping the lines in
    // between as needed: no store of fewer than 64 bytes (and faster than memset for a row). The
    // lines keep the pixels' phase from an even address; two equal bytes have none.
    uint8_t line[64];
    for (int i = 0; i < 64; i += 2) {
      line[i] = lo;
      line[i + 1] = hi;
    }
    uint8_t* end = p + runBytes;
    std::memcpy(p, line, 64);
    // The lines after the first boundary past p, which is at most 64 bytes on and so in the run.
    uint8_t* lines =
        static_cast<uint8_t*>(__builtin_assume_aligned(p + (64 - (reinterpret_cast<uintptr_t>(p) & 63)), 64));
    const size_t count = static_cast<size_t>(end - lines) / 64;
    for (size_t i = 0; i < count; ++i) std::memcpy(lines + 64 * i, line, 64);
    std::memcpy(end - 64, line, 64);
    return;
  }
  if (lo == hi) {
    std::memset(p, lo, static_cast<size_t>(n) * 2);
    return;
  }
  // A pixel at an odd address never lines up with a word: pixel by pixel.
  if ((reinterpret_cast<uintptr_t>(p) & 1) != 0) {
    for (int i = 0; i < n; ++i) store16(p + 2 * i, v);
    return;
  }
  // Single pixels up to an 8-byte boundary and words of four pixels up to a 64-byte line, so that
  // no store straddles its own alignment (a 32-bit target faults or slows down on that) and the
  // widest vector stores fill whole lines; then whole words, then the last pixels one by one.
  for (; n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; --n, p += 2) store16(p, v);
  const uint8_t bytes[8] = {lo, hi, lo, hi, lo, hi, lo, hi};
  uint64_t four;
  std::memcpy(&four, bytes, 8);
  for (; n >= 4 && (reinterpret_cast<uintptr_t>(p) & 63) != 0; n -= 4, p += 8) std::memcpy(p, &four, 8);
  // With four pixels or more left the loop stopped on a line boundary; a shorter run may end
  // before one and has no whole words left.
  if (n >= 4) {
    uint8_t* lines = static_cast<uint8_t*>(__builtin_assume_aligned(p, 64));
    const int count = n >> 2;
    for (int i = 0; i < count; ++i) std::memcpy(lines + 8 * static_cast<size_t>(i), &four, 8);
    p += 8 * static_cast<size_t>(count);
    n &= 3;
  }
  for (int i = 0; i < n; ++i) store16(p + 2 * i, v);
}

// Byte runs as 16-bit runs of the byte twice, through the same line stores; a run too short for
// a line, or one on a target without the line stores, goes to memset.
void fill8(uint8_t* p, uint8_t v, int n) {
  if (n <= 0) return;
  if (!kCheapUnalignedLines || n < 64) {
    std::memset(p, v, static_cast<size_t>(n));
    return;
  }
  fill16(p, 0x0101u * v, n / 2);
  if ((n & 1) != 0) p[n - 1] = v;
}

}  // namespace pix
