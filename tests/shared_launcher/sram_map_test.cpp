/*
 * Checks which SRAM size belongs to each model code, where words lie in that SRAM, and the
 * information block at byte 32 that records both model and size. The size feeds the recipe
 * offsets, because the recipe area runs from byte 1024 to the end of the SRAM. An offset lookup
 * outside its area gives no value.
 */
#include "shared/sram_map.h"

#include <gtest/gtest.h>

#include "shared/panel_models.h"

namespace {

TEST(PanelModels, SramSizeByModel) {
  struct Case {
    int model;
    uint32_t size;
  };
  // The codes stand on both sides of each change of size. A size of 0 means there is none for that
  // code, which includes codes outside 0 to 255.
  const Case cases[] = {
      {0, 524288},   {15, 524288},  {16, 262144}, {23, 262144}, {24, 131072},  {25, 262144},
      {33, 262144},  {34, 524288},  {35, 524288}, {36, 262144}, {51, 262144},  {52, 32768},
      {55, 32768},   {56, 262144},  {89, 262144}, {90, 524288}, {100, 524288}, {109, 524288},
      {110, 131072}, {129, 131072}, {130, 0},     {229, 0},     {230, 262144}, {231, 524288},
      {232, 32768},  {234, 32768},  {235, 0},     {255, 0},     {-1, 0},       {256, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::sramSize(c.model), c.size) << "model " << c.model;
  EXPECT_EQ(panel::sramSize(panel::kDefaultModel), 512u * 1024u);
}

TEST(SramMap, LocalWordsFrom10000AndTheRecipeArea) {
  EXPECT_EQ(SramMap::lwOffset(10000), 512u);
  EXPECT_EQ(SramMap::lwOffset(10007), 526u);
  EXPECT_EQ(SramMap::lwOffset(10009), 530u);
  EXPECT_EQ(SramMap::lwOffset(10030), 572u);
  EXPECT_EQ(SramMap::lwOffset(10110), 732u);
  // Each word takes two bytes, so 10255 is at 512 + 2 * 255 = 1022, just below the recipe area.
  EXPECT_EQ(SramMap::lwOffset(10255), 1022u);
  EXPECT_FALSE(SramMap::lwOffset(9999).has_value());
  EXPECT_FALSE(SramMap::lwOffset(10256).has_value());

  const uint32_t s = panel::sramSize(100);
  EXPECT_EQ(SramMap::recipeOffset(0, s), 1024u);
  // With 524288 bytes the area holds 261632 words, the last one at 524286.
  EXPECT_EQ(SramMap::recipeOffset((s - 1024) / 2 - 1, s), s - 2);
  EXPECT_FALSE(SramMap::recipeOffset((s - 1024) / 2, s).has_value());
  EXPECT_FALSE(SramMap::recipeOffset(0, 0).has_value());
  // One byte is left behind the first 1024, too little for a word.
  EXPECT_FALSE(SramMap::recipeOffset(0, 1025).has_value());
  // In 32 bits, 1024 + 2 * 0xFFFFFFFF would wrap to 1022 and seem to be inside.
  EXPECT_FALSE(SramMap::recipeOffset(0xFFFFFFFFu, s).has_value());
  EXPECT_EQ(SramMap::recipeAreaSize(s), s - 1024);
  EXPECT_EQ(SramMap::recipeAreaSize(0), 0u);
}

TEST(HwInfoBlock, ModelCodeAtByteSixAndSramSizeAtSixteen) {
  const HwInfoBlock b = HwInfoBlock::forModel(100);
  std::array<uint8_t, HwInfoBlock::kSize> want{};
  want[6] = 100;
  want[16] = 0x00;
  want[17] = 0x00;
  want[18] = 0x08;  // 0x00080000 = 524288
  want[19] = 0x00;
  EXPECT_EQ(b.bytes, want);
  EXPECT_EQ(b.modelCode(), 100);
  EXPECT_EQ(b.sramSize(), 524288u);
  EXPECT_EQ(SramMap::kHwInfo + HwInfoBlock::kModelCode, 38u);

  // Laid into an SRAM image at 32 it puts the model at byte 38 and keeps the board's other bytes.
  std::vector<uint8_t> sram(1024, 0);
  HwInfoBlock other = HwInfoBlock::forModel(24);
  // These two bytes lie outside the model and size fields; encode and decode must carry them along
  // unchanged.
  other.bytes[0] = 0x11;
  other.bytes[27] = 0x22;
  other.encode(std::span<uint8_t, HwInfoBlock::kSize>(sram.data() + SramMap::kHwInfo, HwInfoBlock::kSize));
  EXPECT_EQ(sram[38], 24);
  EXPECT_EQ(sram[32], 0x11);
  EXPECT_EQ(sram[59], 0x22);
  EXPECT_EQ(sram[60], 0);
  EXPECT_EQ(HwInfoBlock::decode(std::span<const uint8_t>(sram).subspan(32)), other);
  EXPECT_EQ(HwInfoBlock::decode(std::span<const uint8_t>(sram).subspan(32))->sramSize(), 131072u);
  // Only 24 bytes remain from 1000, fewer than a block needs.
  EXPECT_FALSE(HwInfoBlock::decode(std::span<const uint8_t>(sram).subspan(1000)).has_value());
}

}  // namespace
