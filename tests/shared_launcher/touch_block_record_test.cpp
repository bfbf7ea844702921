// The touch calibration block as the board tool writes a new board's and the panel program's
// calibration rewrites its record.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "shared/touch_block.h"

namespace {

std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 3)
    out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(TouchBlockRecord, LimitsMatrixAndSumByteForByte) {
  struct Case {
    const char* what;
    uint16_t maxX, maxY, minX, minY;
    TouchMatrix matrix;
    std::string bytes;  // 0-39
  } cases[] = {
      {"identity of an 800 x 480 board",
       0,
       0,
       800,
       480,
       {1, 0, 0, 0, 1, 0, 1},
       "00 00 00 00 20 03 E0 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 "
       "01 00 00 00 07 01 00 00 "},
      {"a calibration with negative edges and coefficients",
       4000,
       uint16_t(-2),
       300,
       12,
       {-1, 2, -3, 40000, -5, 6, 7},
       "A0 0F FE FF 2C 01 0C 00 FF FF FF FF 02 00 00 00 FD FF FF FF 40 9C 00 00 FB FF FF FF 06 00 00 00 "
       "07 00 00 00 BE 0F 00 00 "},
  };
  for (const Case& c : cases) {
    EeTouchBlock b;
    b.maxX = c.maxX;
    b.maxY = c.maxY;
    b.minX = c.minX;
    b.minY = c.minY;
    b.matrix = c.matrix;
    b.seal();
    std::array<uint8_t, EeTouchBlock::kSize> full;
    full.fill(0xEE);
    b.encodeRecord(std::span<uint8_t, EeTouchBlock::kRecordSize>(full.data(), EeTouchBlock::kRecordSize));
    const std::vector<uint8_t> want = hex(c.bytes);
    ASSERT_EQ(want.size(), EeTouchBlock::kRecordSize) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(full.begin(), full.begin() + EeTouchBlock::kRecordSize), want) << c.what;
    for (size_t i = EeTouchBlock::kRecordSize; i < full.size(); ++i)
      EXPECT_EQ(full[i], 0xEE) << c.what << ": the record leaves the threshold bytes alone";

    b.setThreshold(0x0123);
    b.encode(full);
    EXPECT_EQ(std::vector<uint8_t>(full.begin(), full.begin() + EeTouchBlock::kRecordSize), want) << c.what;
    EXPECT_EQ(full[EeTouchBlock::kHasThreshold], 1) << c.what;
    EXPECT_EQ(byteio::get_u16le(full.data() + EeTouchBlock::kThreshold), 0x0123) << c.what;
    const std::optional<EeTouchBlock> back = EeTouchBlock::decode(full);
    ASSERT_TRUE(back.has_value()) << c.what;
    EXPECT_EQ(*back, b) << c.what;
    EXPECT_TRUE(back->sumValid()) << c.what;
    EXPECT_TRUE(back->thresholdValid()) << c.what;
  }
}

}  // namespace
