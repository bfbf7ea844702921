/*
 * Builds the block of system message texts: a 16-byte head, a table of offsets, and the label
 * records the table points to. The block is filled in while the labels are laid out, then put in
 * front of them.
 */
#include "tools/projectbuilder/sysinfo_texts.h"

#include <algorithm>

#include "shared/byteio.h"
#include "tools/projectbuilder/controls.h"

namespace project_builder {

std::vector<RawRecord> sysInfoTextBlock(uint32_t at, const SysInfoTexts& t) {
  // Labels 0 and 5 alone give a count of 6; the slots between stay 0.
  int32_t n = 0;
  for (const auto& [i, text] : t.labels) n = std::max(n, i + 1);
  for (const auto& [i, off] : t.rawOffsets) n = std::max(n, i + 1);
  const int32_t count = t.count.value_or(n);
  // A count outside 1 to 1024 is still written to the head as given, but gets no slots, so all
  // texts and raw offsets are skipped.
  const uint32_t slots = count > 0 && count <= 1024 ? static_cast<uint32_t>(count) : 0;
  std::vector<uint8_t> block(16 + 4 * static_cast<size_t>(slots));
  block[0] = 's';
  block[1] = 'i';
  block[2] = 't';
  block[3] = 'x';
  byteio::put_u32le(block.data() + 4, t.flags);
  byteio::put_i32le(block.data() + 8, count);
  byteio::put_i32le(block.data() + 12, t.kind);
  std::vector<RawRecord> out;
  uint32_t next = (at + static_cast<uint32_t>(block.size()) + 3u) & ~3u;
  for (const auto& [i, text] : t.labels) {
    if (i < 0 || static_cast<uint32_t>(i) >= slots) continue;
    auto rec = labelTextRecord(text, t.colourWord);
    byteio::put_u32le(block.data() + 16 + 4 * static_cast<size_t>(i), next);
    const auto size = static_cast<uint32_t>(rec.size());
    out.push_back({next, std::move(rec)});
    next = (next + size + 3u) & ~3u;
  }
  // Runs after the labels so that a raw offset replaces a label's in the same slot; that label's
  // record is still written.
  for (const auto& [i, off] : t.rawOffsets)
    if (i >= 0 && static_cast<uint32_t>(i) < slots)
      byteio::put_i32le(block.data() + 16 + 4 * static_cast<size_t>(i), off);
  out.insert(out.begin(), RawRecord{at, std::move(block)});
  return out;
}

}  // namespace project_builder
