// The package codec and the builder's writer: records, multi-project packages, and reads that stay
// inside the file.
#include <gtest/gtest.h>

#include "shared/hmi_package.h"
#include "tools/projectbuilder/package.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each field gets its own value, so two swapped fields would show in the final comparison. A round
// trip alone would also pass if encode and decode shared the same wrong layout, so single bytes
// are pinned as well: 0x01020304 puts its low byte 4 at offset 4, and 0xA0B0C0D0 its high byte
// 0xA0 at offset 147.
TEST(PkgCodec, RecordsRoundTripFieldByField) {
  PARAMETER_SEG t;
  t.sramHead = {1, 2};
  t.extraOffset = 0x01020304;
  t.hmiSize = 5;
  t.hmiOffset = 6;
  t.driverCount = 7;
  t.driverOffset = 8;
  t.macroCount = 9;
  t.macroOffset = 10;
  t.printerTag = PARAMETER_SEG::kPrinterTag;
  t.lptSize = 11;
  t.lptOffset = 12;
  t.uncompileSize = 13;
  t.uncompileOffset = 14;
  t.fontCount = 15;
  t.fontOffset = 16;
  t.freetypeSize = 17;
  t.freetypeOffset = 0xA0B0C0D0;
  uint8_t b[PARAMETER_SEG::kSize];
  t.encode(b);
  EXPECT_EQ(b[4], 4);
  EXPECT_EQ(b[96], 7);
  EXPECT_EQ(b[112], 1);
  EXPECT_EQ(b[114], 2);
  EXPECT_EQ(b[147], 0xA0);
  // Nothing initialises b, so the zeros in bytes 16 to 95 have to be written by encode itself.
  for (int i = 16; i < 96; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(PARAMETER_SEG::decode(b), t);

  const PkgDriverRow d{3, 0x5301, 2, 100, 200, 0, 0};
  uint8_t r[PkgDriverRow::kSize];
  d.encode(r);
  EXPECT_EQ(r[4], 0x01);
  EXPECT_EQ(r[5], 0x53);
  EXPECT_EQ(PkgDriverRow::decode(r), d);
  const PkgMacroRow m{9, 10, 11};
  uint8_t mr[PkgMacroRow::kSize];
  // The 0xFF fill exposes bytes that encode would leave untouched; 2 and 19 must come out as 0.
  std::fill(std::begin(mr), std::end(mr), 0xFF);
  m.encode(mr);
  EXPECT_EQ(mr[2], 0);
  EXPECT_EQ(mr[19], 0);
  EXPECT_EQ(PkgMacroRow::decode(mr), m);
}

// A number counts only if prefix, number and extension rebuild exactly the same name. "drv_p03.so"
// gives -1 because 3 is written "drv_p3.so", and 2147483648 gives -1 because it is one more than
// an int holds.
TEST(PkgCodec, NumberedNamesAreOnlyWhatReadersRebuild) {
  struct Case {
    const char* name;
    const char* prefix;
    int number;
  };
  const Case cases[] = {
      {"drv_p3.so", "drv_p", 3},           {"drv_p12.so", "drv_p", 12},
      {"font_1.ttf", "font_", 1},          {"drv_p3.so.bak", "drv_p", -1},
      {"drv_p03.so", "drv_p", -1},         {"drv_p.so", "drv_p", -1},
      {"drv_p3.ttf", "drv_p", -1},         {"font_1.so", "font_", -1},
      {"sim_drv_p3.so", "drv_p", -1},      {"drv_p-3.so", "drv_p", -1},
      {"drv_p2147483648.so", "drv_p", -1}, {"drv_p2147483647.so", "drv_p", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(pkg::pkgFileNumber(c.name, c.prefix), c.number) << c.name;
  EXPECT_EQ(pkg::pkgFileName("sim_drv_p", 7), "sim_drv_p7.so");
  EXPECT_EQ(pkg::pkgFileName("font_", 2), "font_2.ttf");
}

TEST(PkgCodec, TheBuildersMultiProjectPackageReadsBack) {
  project_builder::Package pkg;
  for (int i = 0; i < 3; ++i) {
    project_builder::PackageProject p;
    p.description = "project " + std::to_string(i);
    // Size and content follow the index, so data read from a neighbouring project would not
    // compare equal.
    p.hmi = Bytes(size_t(100 + i), uint8_t(i));
    // The second value is split on reading: 0x00020001 comes back as info0 = 1 (low half) and
    // info1 = 2 (high half). The missing simulation driver reads back as size 0.
    p.drivers.push_back({uint32_t(i), 0x00020001u, Bytes(10, 0xD0), std::nullopt});
    p.fonts.push_back({uint16_t(i + 1), Bytes(5, 0xF0)});
    p.lpt = Bytes(3, 0x1F);
    pkg.projects.push_back(p);
  }
  pkg.programs = std::vector<project_builder::PackageProgram>{{PkgExtRecord::kServo, 7, Bytes(9, 0x33)}};
  const Bytes f = pkg.build().value();
  const PkgReader r = PkgReader::memory(f);
  ASSERT_EQ(r.projectCount(), 3u);
  const auto block = r.programBlock();
  ASSERT_TRUE(block);
  ASSERT_EQ(block->records.size(), 1u);
  // The first program's data start right behind the block, whose place depends on the number of
  // projects and whose size depends on the number of records.
  EXPECT_EQ(block->records[0].offset, pkg::programBlockOffset(3) + pkg::programBlockSize(1));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto p = r.project(i);
    ASSERT_TRUE(p);
    EXPECT_EQ(r.description(p->entry, 255), "project " + std::to_string(i));
    EXPECT_EQ(p->head.paramOffset, p->entry.headOffset + 40);
    ASSERT_EQ(p->drivers.size(), 1u);
    EXPECT_EQ(p->drivers[0].info0, 1);
    EXPECT_EQ(p->drivers[0].info1, 2);
    EXPECT_EQ(p->drivers[0].simSize, 0u);
    ASSERT_TRUE(p->withFonts);
    ASSERT_EQ(p->fonts.size(), 1u);
    EXPECT_EQ(p->fonts[0].number, i + 1);
    EXPECT_TRUE(p->dataInside(f.size()));
    Bytes hmi(p->table.hmiSize);
    ASSERT_TRUE(r.read(p->table.hmiOffset, hmi.data(), hmi.size()));
    EXPECT_EQ(hmi, Bytes(size_t(100 + i), uint8_t(i)));
  }
  EXPECT_FALSE(r.project(3));
  EXPECT_FALSE(r.project(-1));

  // Without the program block (or with an old one) the font rows are not read.
  pkg.programs.reset();
  const Bytes bare = pkg.build().value();
  const auto p = PkgReader::memory(bare).project(0);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->withFonts);
  EXPECT_TRUE(p->fonts.empty());

  // Cut anywhere, every read stays inside and refuses what is not there.
  for (size_t cut : {size_t(0), size_t(3), size_t(20), f.size() / 2, f.size() - 1}) {
    const PkgReader c = PkgReader::memory(std::span(f.data(), cut));
    // Either project() already fails or dataInside() does; even one missing byte must be noticed.
    const auto last = c.project(2);  // its data reach the end of the file
    EXPECT_FALSE(last && last->dataInside(cut)) << cut;
  }
}

TEST(PkgCodec, ALayoutThatPasses32BitsIsRefused) {
  PkgProjectFiles files;
  // 0xFFFFFF00 alone still ends below 2^32, but 0x200 more makes 0x100000100, which no 32-bit
  // offset can hold.
  files.hmiSize = 0xFFFFFF00u;
  EXPECT_TRUE(layoutPkgProject(0, files));
  files.lptSize = 0x200;
  EXPECT_FALSE(layoutPkgProject(0, files));
  project_builder::Package pkg;
  pkg.projects.resize(1);
  EXPECT_TRUE(pkg.build());
}

}  // namespace
