// The vector-map and shape-record writers: the bytes the run time reads field by field.
#include <gtest/gtest.h>

#include "shared/byteio.h"
#include "tools/projectbuilder/vectmaps.h"

namespace {

namespace pb = project_builder;

// One descriptor serves every case: only the kind and that kind's own fields change between
// records, so the rectangle, pen, brush and two points set first carry over to the later ones.
TEST(VectmapWriters, ShapeRecordsLayTheirFieldsBehindTheRectangleAndPen) {
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapePolyg, -1, 2, 300, 40, 0x12345678);
  s.penStyle = 3;
  s.penReserved = 9;
  s.penWidth = -2;
  s.brushStyle = 260;
  s.brushFore = 0xAA;
  s.brushBack = 0xBB;
  s.points = {{1, -2}, {3, 4}};
  const std::vector<uint8_t> b = pb::shapeRecord(s);
  // Rectangle 8, pen style and reserved byte 2, pen width 2 and pen colour 4 make the first 16;
  // three 32-bit brush fields and the point count make the next 16; two points take 4 bytes each.
  ASSERT_EQ(b.size(), 16u + 16 + 8);
  EXPECT_EQ(byteio::get_i16le(b.data()), -1);
  EXPECT_EQ(byteio::get_i16le(b.data() + 4), 300);
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[9], 9);
  EXPECT_EQ(byteio::get_i16le(b.data() + 10), -2);
  EXPECT_EQ(byteio::get_u32le(b.data() + 12), 0x12345678u);
  // 260 does not fit in a byte, so a brush style cut to the pen style's width would read back as
  // 4.
  EXPECT_EQ(byteio::get_u32le(b.data() + 16), 260u);
  EXPECT_EQ(byteio::get_u32le(b.data() + 24), 0xBBu);
  EXPECT_EQ(byteio::get_i32le(b.data() + 28), 2);  // 32-bit point count
  EXPECT_EQ(byteio::get_i16le(b.data() + 34), -2);

  // Field widths by kind: polyline 2 + 2 + points, arc 4, rectangle 16, pie 16, ellipse 12.
  s.kind = pb::kShapePolyLine;
  s.arrows = 0x0201;
  s.count = -1;
  const std::vector<uint8_t> l = pb::shapeRecord(s);
  // Both points are still written although the count says -1: the record's length follows the
  // points, not the count.
  ASSERT_EQ(l.size(), 16u + 4 + 8);
  EXPECT_EQ(byteio::get_u16le(l.data() + 16), 0x0201);
  EXPECT_EQ(byteio::get_i16le(l.data() + 18), -1);  // 16-bit, as given
  s.kind = pb::kShapeArc;
  s.start = -90;
  s.end = 45;
  const std::vector<uint8_t> a = pb::shapeRecord(s);
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(byteio::get_i16le(a.data() + 16), -90);
  EXPECT_EQ(byteio::get_i16le(a.data() + 18), 45);
  s.kind = pb::kShapeRect;
  s.radius = 7;
  const std::vector<uint8_t> r = pb::shapeRecord(s);
  ASSERT_EQ(r.size(), 32u);
  // The radius follows the 12 brush bytes at 16 to 27, the place where the pie puts its two 16-bit
  // angles.
  EXPECT_EQ(byteio::get_i32le(r.data() + 28), 7);
  s.kind = pb::kShapePie;
  const std::vector<uint8_t> p = pb::shapeRecord(s);
  ASSERT_EQ(p.size(), 32u);
  EXPECT_EQ(byteio::get_i16le(p.data() + 28), -90);
  s.kind = pb::kShapeElips;
  EXPECT_EQ(pb::shapeRecord(s).size(), 28u);
}

TEST(VectmapWriters, BlocksNameTheirShapesRelativeToTheMap) {
  const std::vector<pb::ShapeDesc> shapes = {pb::shapeDesc(pb::kShapeArc, 0, 0, 9, 9, 1),
                                             pb::shapeDesc(pb::kShapeElips, 0, 0, 9, 9, 1),
                                             pb::shapeDesc(pb::kShapeRect, 0, 0, 9, 9, 1)};
  const std::vector<uint8_t> b = pb::vectmapBlock(100, 50, shapes);
  EXPECT_EQ(byteio::get_u16le(b.data()), 100);
  EXPECT_EQ(byteio::get_u16le(b.data() + 2), 50);
  ASSERT_EQ(byteio::get_i32le(b.data() + 4), 3);
  // Head 8 + 12 bytes, then the records at multiples of 4: 20 (20 bytes), 40 (28), 68 (32).
  const int16_t at[] = {20, 40, 68};
  // Each 4-byte entry pairs a kind with the offset of its record from the start of the block.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(byteio::get_u16le(b.data() + 8 + 4 * i), shapes[i].kind) << i;
    EXPECT_EQ(byteio::get_i16le(b.data() + 10 + 4 * i), at[i]) << i;
  }
  EXPECT_EQ(b.size(), 100u);
  EXPECT_EQ(byteio::get_i16le(b.data() + 68 + 4), 9);  // the rectangle's right edge

  // A count as given, and records beyond a 16-bit offset refused.
  const std::vector<uint8_t> h = pb::vectmapHead(1, 2, {{300, -64}}, -5);
  ASSERT_EQ(h.size(), 12u);
  EXPECT_EQ(byteio::get_i32le(h.data() + 4), -5);
  EXPECT_EQ(byteio::get_i16le(h.data() + 10), -64);
  pb::ShapeDesc big = pb::shapeDesc(pb::kShapePolyg, 0, 0, 9, 9, 1);
  // Each record takes 32 + 9000 * 4 = 36032 bytes. With two, the second would start at 16 + 36032
  // = 36048, above the signed limit of 32767; a single one starts at 12 and is accepted, since
  // only its start must fit.
  big.points.resize(9000);
  EXPECT_TRUE(pb::vectmapBlock(10, 10, {big, big}).empty());
  EXPECT_FALSE(pb::vectmapBlock(10, 10, {big}).empty());
}

}  // namespace
