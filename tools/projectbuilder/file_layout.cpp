/*
 * Collects byte segments and resolves the links between them into file offsets. Segments can grow
 * until build() is called, because a Ref names a segment by index and a link is stored without its
 * final value. build() then fixes the starts, copies the bytes and patches the links over them.
 */
#include "tools/projectbuilder/file_layout.h"

#include "shared/byteio.h"

namespace project_builder {

size_t Segment::u8(uint8_t v) {
  bytes_.push_back(v);
  return bytes_.size() - 1;
}

size_t Segment::u16(uint16_t v) {
  // zeros may reallocate the buffer, so the data pointer is taken only after it.
  size_t at = zeros(2);
  byteio::put_u16le(bytes_.data() + at, v);
  return at;
}

size_t Segment::u32(uint32_t v) {
  size_t at = zeros(4);
  byteio::put_u32le(bytes_.data() + at, v);
  return at;
}

size_t Segment::raw(std::span<const uint8_t> data) {
  size_t at = bytes_.size();
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return at;
}

size_t Segment::zeros(size_t n) {
  size_t at = bytes_.size();
  bytes_.resize(at + n, 0);
  return at;
}

// Text that fills or exceeds the width gets no terminating zero: "ABCDE" in width 4 is stored as
// "ABCD".
size_t Segment::fixedText(const std::string& text, size_t width) {
  size_t at = zeros(width);
  for (size_t i = 0; i < width && i < text.size(); ++i) bytes_[at + i] = static_cast<uint8_t>(text[i]);
  return at;
}

void Segment::align(size_t n) {
  // Size 10 with n 4 adds two zeros. The first test also keeps n 0 away from the modulo.
  if (n > 1 && bytes_.size() % n) zeros(n - bytes_.size() % n);
}

bool Segment::setU8(size_t at, uint8_t v) {
  if (at >= bytes_.size()) return false;
  bytes_[at] = v;
  return true;
}

bool Segment::setU16(size_t at, uint16_t v) { return byteio::put_u16le(std::span<uint8_t>(bytes_), at, v); }

bool Segment::setU32(size_t at, uint32_t v) { return byteio::put_u32le(std::span<uint8_t>(bytes_), at, v); }

Ref FileLayout::add(Segment seg) {
  segments_.push_back(std::move(seg));
  return Ref{static_cast<int>(segments_.size() - 1), 0};
}

void FileLayout::link(Ref at, Ref target) { links_.push_back({at, target}); }

void FileLayout::appendLink(Ref in, Ref target) {
  Segment& s = segment(in);
  // Only the segment of in matters; the zero word goes to that segment's end whatever in.offset
  // says.
  link(Ref{in.segment, static_cast<uint32_t>(s.u32(0))}, target);
}

std::vector<uint32_t> FileLayout::placement() const {
  std::vector<uint32_t> starts;
  uint64_t pos = 0;
  for (const Segment& s : segments_) {
    // Sizes 5 and 8 give starts 0 and 8. build() repeats this rounding for its total, so the two
    // must change together.
    pos = (pos + 3) & ~uint64_t{3};
    starts.push_back(static_cast<uint32_t>(pos));
    pos += s.size();
  }
  return starts;
}

std::optional<std::vector<uint8_t>> FileLayout::build() const {
  uint64_t total = 0;
  for (const Segment& s : segments_) total = ((total + 3) & ~uint64_t{3}) + s.size();
  // Checked before placement() narrows the starts to 32 bits, where a larger file would wrap.
  if (total > 0x7FFFFFFF) return std::nullopt;
  const std::vector<uint32_t> starts = placement();
  std::vector<uint8_t> file(static_cast<size_t>(total), 0);
  for (size_t i = 0; i < segments_.size(); ++i) {
    const auto& b = segments_[i].bytes();
    std::copy(b.begin(), b.end(), file.begin() + starts[i]);
  }
  auto valid = [&](Ref r, size_t width) {
    if (r.segment < 0 || static_cast<size_t>(r.segment) >= segments_.size()) return false;
    // Comparing width with the space left avoids an overflow in offset + width.
    const size_t size = segments_[static_cast<size_t>(r.segment)].size();
    // A target may point just past its segment's last byte (an empty table), a field may not.
    return r.offset <= size && width <= size - r.offset;
  };
  // Links are applied in the order they were made, so a later one to the same word wins.
  for (const Link& l : links_) {
    if (!valid(l.at, 4)) return std::nullopt;
    uint32_t value = 0;
    if (!l.target.none()) {
      if (!valid(l.target, 0)) return std::nullopt;
      value = starts[static_cast<size_t>(l.target.segment)] + l.target.offset;
    }
    byteio::put_u32le(file.data() + starts[static_cast<size_t>(l.at.segment)] + l.at.offset, value);
  }
  return file;
}

}  // namespace project_builder
