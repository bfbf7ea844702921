/*
 * Looks a model code up in a table of ranges and returns the first match; the logo limit comes
 * from a single range test.
 */
#include "shared/panel_models.h"

#include <array>

namespace panel {

namespace {

// Both ends belong to the range, so one model alone has first equal to last, as 24 does. The
// ranges do not overlap.
struct SramRange {
  uint8_t first;
  uint8_t last;
  uint32_t bytes;
};

// Models not listed have no battery SRAM.
constexpr std::array<SramRange, 13> kSramRanges{{
    {0, 15, 524288},
    {34, 35, 524288},
    {90, 109, 524288},
    {231, 231, 524288},
    {16, 23, 262144},
    {25, 33, 262144},
    {36, 51, 262144},
    {56, 89, 262144},
    {230, 230, 262144},
    {24, 24, 131072},
    {110, 129, 131072},
    {52, 55, 32768},
    {232, 234, 32768},
}};

}  // namespace

uint32_t sramSize(int model) {
  if (model < 0 || model > 255) return 0;
  for (const SramRange& r : kSramRanges) {
    if (model >= r.first && model <= r.last) return r.bytes;
  }
  return 0;
}

uint32_t maxLogoSize(int model) { return model >= 110 && model <= 229 ? 0x200000u : 262000u; }

}  // namespace panel
