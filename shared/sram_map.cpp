/*
 * Reads and edits the known fields directly in the raw 28 bytes, so a decoded block that is
 * encoded again keeps the board's other bytes unchanged.
 */
#include "shared/sram_map.h"

#include <algorithm>

#include "shared/byteio.h"
#include "shared/panel_models.h"

uint32_t HwInfoBlock::sramSize() const { return byteio::get_u32le(bytes.data() + kSramSize); }

void HwInfoBlock::setSramSize(uint32_t size) { byteio::put_u32le(bytes.data() + kSramSize, size); }

HwInfoBlock HwInfoBlock::forModel(uint8_t model) {
  HwInfoBlock b;
  b.setModelCode(model);
  b.setSramSize(panel::sramSize(model));
  return b;
}

void HwInfoBlock::encode(std::span<uint8_t, kSize> out) const {
  std::copy(bytes.begin(), bytes.end(), out.begin());
}

std::optional<HwInfoBlock> HwInfoBlock::decode(std::span<const uint8_t> in) {
  // Longer input is accepted, and only its first 28 bytes are used.
  if (in.size() < kSize) return std::nullopt;
  HwInfoBlock b;
  std::copy_n(in.begin(), kSize, b.bytes.begin());
  return b;
}
