// Fixed-width field access over byte buffers. Records that cross programs are little-endian; the
// frame lengths of the panel links and the PC link are big-endian. Reading through these keeps the
// code right whatever the host's alignment rules and `char` signedness.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace byteio {

// Pointer forms: the caller has checked that the bytes are there.
inline uint16_t get_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Converting the unsigned value keeps its bits as two's complement: bytes FE FF give 0xFFFE, which
// becomes -2.
inline int16_t get_i16le(const uint8_t* p) { return static_cast<int16_t>(get_u16le(p)); }
// Each byte is widened to 32 bits before its shift. Without the casts the bytes would be shifted
// as int, and a last byte of 0x80 or more would land in the sign bit.
inline uint32_t get_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t get_i32le(const uint8_t* p) { return static_cast<int32_t>(get_u32le(p)); }
// Two 32-bit reads, the low half first, so p must have 8 bytes behind it. The high half is widened
// before the shift by 32, which a 32-bit value could not take.
inline uint64_t get_u64le(const uint8_t* p) {
  return static_cast<uint64_t>(get_u32le(p)) | (static_cast<uint64_t>(get_u32le(p + 4)) << 32);
}
inline int64_t get_i64le(const uint8_t* p) { return static_cast<int64_t>(get_u64le(p)); }
// The bits are reinterpreted, not converted: bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
// std::bit_cast compiles only when both types have the same size.
inline float get_f32le(const uint8_t* p) { return std::bit_cast<float>(get_u32le(p)); }
inline double get_f64le(const uint8_t* p) { return std::bit_cast<double>(get_u64le(p)); }

// The casts keep just the low 8 bits of each shifted value, so 0x1234 is stored as 34 12.
inline void put_u16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_i16le(uint8_t* p, int16_t v) { put_u16le(p, static_cast<uint16_t>(v)); }
inline void put_u32le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_i32le(uint8_t* p, int32_t v) { put_u32le(p, static_cast<uint32_t>(v)); }
// Mirrors get_u64le: the cast keeps the low 32 bits for bytes 0 to 3, the shift brings the high 32
// bits down for bytes 4 to 7.
inline void put_u64le(uint8_t* p, uint64_t v) {
  put_u32le(p, static_cast<uint32_t>(v));
  put_u32le(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void put_i64le(uint8_t* p, int64_t v) { put_u64le(p, static_cast<uint64_t>(v)); }
inline void put_f32le(uint8_t* p, float v) { put_u32le(p, std::bit_cast<uint32_t>(v)); }
inline void put_f64le(uint8_t* p, double v) { put_u64le(p, std::bit_cast<uint64_t>(v)); }

// The first byte is the high one: bytes 12 34 give 0x1234, where get_u16le would give 0x3412.
inline uint16_t get_u16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t get_i16be(const uint8_t* p) { return static_cast<int16_t>(get_u16be(p)); }
inline uint32_t get_u32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline int32_t get_i32be(const uint8_t* p) { return static_cast<int32_t>(get_u32be(p)); }

inline void put_u16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put_i16be(uint8_t* p, int16_t v) { put_u16be(p, static_cast<uint16_t>(v)); }
inline void put_u32be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void put_i32be(uint8_t* p, int32_t v) { put_u32be(p, static_cast<uint32_t>(v)); }

// Span forms with a byte offset: a field that does not lie wholly inside the span reads as 0 and is
// not written, so a bad offset can never reach past the buffer.
inline bool fits(std::span<const uint8_t> s, size_t off, size_t width) {
  // The offset is tested first, so the subtraction cannot wrap, and off + width, which could
  // overflow for a huge offset, is never formed. With 10 bytes, offset 8 and width 4, 4 <= 2
  // fails.
  return off <= s.size() && width <= s.size() - off;
}
inline bool fits(std::span<uint8_t> s, size_t off, size_t width) {
  return off <= s.size() && width <= s.size() - off;
}

// The generated overload shares its name with the pointer form; the inner call has one argument
// and so reaches the pointer form instead of itself. A caller that must tell a stored 0 from a
// field outside the span has to call fits first.
#define BYTEIO_SPAN_GET(name, type, width)                      \
  inline type name(std::span<const uint8_t> s, size_t off) {    \
    return fits(s, off, width) ? name(s.data() + off) : type{}; \
  }
// The whole width is checked before the first byte is stored, so a field is written completely or
// not at all; the result tells which.
#define BYTEIO_SPAN_PUT(name, type, width)                     \
  inline bool name(std::span<uint8_t> s, size_t off, type v) { \
    if (!fits(s, off, width)) return false;                    \
    name(s.data() + off, v);                                   \
    return true;                                               \
  }

// The width given here must equal the number of bytes the pointer form touches, because fits
// checks no more than that.
BYTEIO_SPAN_GET(get_u16le, uint16_t, 2)
BYTEIO_SPAN_GET(get_i16le, int16_t, 2)
BYTEIO_SPAN_GET(get_u32le, uint32_t, 4)
BYTEIO_SPAN_GET(get_i32le, int32_t, 4)
BYTEIO_SPAN_GET(get_u64le, uint64_t, 8)
BYTEIO_SPAN_GET(get_i64le, int64_t, 8)
BYTEIO_SPAN_GET(get_f32le, float, 4)
BYTEIO_SPAN_GET(get_f64le, double, 8)
BYTEIO_SPAN_GET(get_u16be, uint16_t, 2)
BYTEIO_SPAN_GET(get_i16be, int16_t, 2)
BYTEIO_SPAN_GET(get_u32be, uint32_t, 4)
BYTEIO_SPAN_GET(get_i32be, int32_t, 4)
BYTEIO_SPAN_PUT(put_u16le, uint16_t, 2)
BYTEIO_SPAN_PUT(put_i16le, int16_t, 2)
BYTEIO_SPAN_PUT(put_u32le, uint32_t, 4)
BYTEIO_SPAN_PUT(put_i32le, int32_t, 4)
BYTEIO_SPAN_PUT(put_u64le, uint64_t, 8)
BYTEIO_SPAN_PUT(put_i64le, int64_t, 8)
BYTEIO_SPAN_PUT(put_f32le, float, 4)
BYTEIO_SPAN_PUT(put_f64le, double, 8)
BYTEIO_SPAN_PUT(put_u16be, uint16_t, 2)
BYTEIO_SPAN_PUT(put_i16be, int16_t, 2)
BYTEIO_SPAN_PUT(put_u32be, uint32_t, 4)
BYTEIO_SPAN_PUT(put_i32be, int32_t, 4)

#undef BYTEIO_SPAN_GET
#undef BYTEIO_SPAN_PUT

}  // namespace byteio
