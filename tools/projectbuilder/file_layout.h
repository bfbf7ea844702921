// The byte-level half of the project-file builder: segments of little-endian bytes that are laid
// one after another into a file, and 32-bit file offsets between them that are resolved when the
// file is built. Record writers append segments and link them; nobody counts file offsets by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace project_builder {

// A place in the file being built: a byte inside a segment. A default Ref is "none"; a link to it
// writes file offset 0, which the readers take as absent.
struct Ref {
  int segment = -1;
  uint32_t offset = 0;

  bool none() const { return segment < 0; }
  Ref plus(uint32_t n) const { return none() ? Ref{} : Ref{segment, offset + n}; }
  bool operator==(const Ref&) const = default;
};

// A growing little-endian byte buffer. Appends return the offset they wrote at, so a field can be
// patched later (counts known only at the end, for example).
class Segment {
 public:
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  size_t u8(uint8_t v);
  size_t u16(uint16_t v);
  size_t i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  size_t u32(uint32_t v);
  size_t i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  size_t raw(std::span<const uint8_t> data);
  size_t zeros(size_t n);
  // `text` in a field of exactly `width` bytes, cut or padded with zeros.
  size_t fixedText(const std::string& text, size_t width);
  // Zeros up to the next multiple of n.
  void align(size_t n);

  // Patches of bytes already appended; false (and nothing written) past the end.
  bool setU8(size_t at, uint8_t v);
  bool setU16(size_t at, uint16_t v);
  bool setU32(size_t at, uint32_t v);
  bool setI32(size_t at, int32_t v) { return setU32(at, static_cast<uint32_t>(v)); }

 private:
  std::vector<uint8_t> bytes_;
};

class FileLayout {
 public:
  // Segments are placed in the order they are added, each at a multiple of 4; the first at 0.
  Ref add(Segment seg);
  Segment& segment(Ref r) { return segments_.at(static_cast<size_t>(r.segment)); }
  size_t segmentCount() const { return segments_.size(); }

  // The 32-bit word at `at` becomes the file offset of `target` (0 for none).
  void link(Ref at, Ref target);
  // Appends a 32-bit word to the segment of `in` that will hold the file offset of `target`.
  void appendLink(Ref in, Ref target);

  // File offsets of every segment start, as build() places them.
  std::vector<uint32_t> placement() const;
  // The file; nullopt when a link lies outside its segment or names a segment or byte that does
  // not exist, or the file would pass 2 GiB (offsets are signed 32-bit).
  std::optional<std::vector<uint8_t>> build() const;

 private:
  struct Link {
    Ref at;
    Ref target;
  };
  std::vector<Segment> segments_;
  std::vector<Link> links_;
};

}  // namespace project_builder
