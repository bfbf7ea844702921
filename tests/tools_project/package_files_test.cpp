// A package made from files as the panel names them: each file lands in the row its name gives, in
// number order, the package reads back with the shared reader (fonts included), and names the
// panel would not rebuild are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shared/hmi_package.h"
#include "tests/tools_board/test_dir.h"
#include "tools/projectbuilder/package.h"

namespace {

namespace pb = project_builder;
using Bytes = std::vector<uint8_t>;

// Tests use put to create input files and pass on the paths it returns, and member to cut a file's
// data back out of the built package. The folder belongs to the fixture, so each test starts with
// an empty one.
class PackageFiles : public ::testing::Test {
 protected:
  // A file of `size` bytes of `fill` in the test folder; its path.
  std::string put(const std::string& name, size_t size, uint8_t fill) {
    // One byte value repeated: size and fill together tell which file a piece of data came from.
    std::ofstream(dir_ / name, std::ios::binary) << std::string(size, static_cast<char>(fill));
    return dir_ / name;
  }
  static Bytes bytes(size_t size, uint8_t fill) { return Bytes(size, fill); }
  // The data of a member of the package.
  static Bytes member(const Bytes& pkg, uint32_t offset, uint32_t size) {
    // The sum is made in 64 bits, since in 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20
    // would wrap to 0x10 and pass. A range outside the package gives empty data, which fails the
    // comparison.
    return offset + uint64_t{size} <= pkg.size() ? Bytes(pkg.begin() + offset, pkg.begin() + offset + size)
                                                 : Bytes{};
  }
  TestDir dir_;
};

TEST_F(PackageFiles, EveryFileInTheRowOfItsNameAndThePackageReadsBack) {
  // Every file in this test has a size and fill of its own, so data that lands in the wrong row is
  // noticed.
  const std::string project = put("line.hmi", 300, 0xA0);
  // Given out of order: rows come by number.
  const std::vector<std::string> files = {
      put("sim_drv_p3.so", 13, 0x13), put("drv_p3.so", 3, 0x03),  put("drv_p0.so", 10, 0x10),
      put("macro_7.so", 7, 0x07),     put("macro_2.so", 2, 0x02), put("font_4.ttf", 44, 0x44),
      put("font_1.ttf", 11, 0x11),    put("lpt_drv.so", 5, 0x05), put("uncompile", 6, 0x06),
      put("libfreetype.so", 9, 0x09),
  };
  std::string error;
  auto p = pb::packageProjectFromFiles(project, files, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->hmi, bytes(300, 0xA0));
  // Three driver files make two rows: sim_drv_p3.so joins the row of drv_p3.so, and row 0 stays
  // without a simulator part.
  ASSERT_EQ(p->drivers.size(), 2u);
  EXPECT_EQ(p->drivers[0].number, 0u);
  EXPECT_FALSE(p->drivers[0].sim);
  EXPECT_EQ(p->drivers[1].number, 3u);
  EXPECT_EQ(p->drivers[1].drv, bytes(3, 0x03));
  EXPECT_EQ(p->drivers[1].sim, bytes(13, 0x13));
  for (const auto& d : p->drivers) EXPECT_EQ(d.info, 0u);
  ASSERT_EQ(p->macros.size(), 2u);
  EXPECT_EQ(p->macros[0].number, 2);
  EXPECT_EQ(p->macros[1].number, 7);
  ASSERT_EQ(p->fonts.size(), 2u);
  EXPECT_EQ(p->fonts[0].number, 1);
  EXPECT_EQ(p->fonts[1].data, bytes(44, 0x44));
  EXPECT_EQ(p->lpt, bytes(5, 0x05));
  EXPECT_EQ(p->uncompile, bytes(6, 0x06));
  EXPECT_EQ(p->freetype, bytes(9, 0x09));

  // As pclink pack writes it: with the program block (no programs) that makes readers take fonts.
  pb::Package pkg;
  p->description = "line.pkg";
  // A copy goes into the package, so p can still be compared with what the reader returns.
  pkg.projects.push_back(*p);
  pkg.programs.emplace();
  const auto built = pkg.build();
  ASSERT_TRUE(built);
  const PkgReader r = PkgReader::memory(*built);
  ASSERT_EQ(r.projectCount(), 1u);
  const auto q = r.project(0);
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->withFonts);
  // Checks the ranges against the real package size before data is cut out below.
  EXPECT_TRUE(q->dataInside(built->size()));
  EXPECT_EQ(r.description(q->entry, 255), "line.pkg");
  EXPECT_EQ(member(*built, q->table.hmiOffset, q->table.hmiSize), p->hmi);
  ASSERT_EQ(q->drivers.size(), 2u);
  // The reader returns just the number; turning it back into a name must give the name of the file
  // put in.
  EXPECT_EQ(pkg::pkgFileName(pkg::kDriverPrefix, int(q->drivers[1].number)), "drv_p3.so");
  EXPECT_EQ(member(*built, q->drivers[1].simOffset, q->drivers[1].simSize), bytes(13, 0x13));
  // An absent simulator part has offset 0 as well as size 0, not an offset to where its data would
  // have been.
  EXPECT_EQ(q->drivers[0].simSize, 0u);
  EXPECT_EQ(q->drivers[0].simOffset, 0u);
  ASSERT_EQ(q->fonts.size(), 2u);
  EXPECT_EQ(member(*built, q->fonts[1].offset, q->fonts[1].size), bytes(44, 0x44));
  EXPECT_EQ(member(*built, q->table.freetypeOffset, q->table.freetypeSize), bytes(9, 0x09));
}

TEST_F(PackageFiles, AProjectAloneHasNoDriversMacrosOrFonts) {
  std::string error;
  // Only the project file is required; an empty list of further files is no error.
  const auto p = pb::packageProjectFromFiles(put("HMI0.hmi", 40, 1), {}, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->hmi.size(), 40u);
  EXPECT_TRUE(p->drivers.empty() && p->macros.empty() && p->fonts.empty());
  EXPECT_TRUE(p->lpt.empty() && p->uncompile.empty() && p->freetype.empty());
}

TEST_F(PackageFiles, NamesThePanelWouldNotRebuildAreRefused) {
  const std::string project = put("HMI0.hmi", 40, 1);
  put("drv_p1.so", 1, 1);
  // Each reason has to occur somewhere in the error text. A name must come back unchanged from its
  // number: drv_p01.so would return as drv_p1.so. The number 65536 is one past the limit, and the
  // duplicate is found by file name even though the two lie in different folders.
  struct Case {
    std::vector<std::string> names;
    const char* reason;
  } cases[] = {
      {{"gui"}, "gui: not a file of a project"},
      {{"drv_p01.so"}, "drv_p01.so: not a file of a project"},
      {{"macro_1.ttf"}, "macro_1.ttf: not a file of a project"},
      {{"HMI0.hmi"}, "HMI0.hmi: the project file is given first"},
      {{"macro_65536.so"}, "macro_65536.so: numbers of macros and fonts go up to 65535"},
      {{"sim_drv_p2.so"}, "sim_drv_p2.so needs its drv_p2.so"},
      {{"drv_p1.so", "sub/drv_p1.so"}, "drv_p1.so: given twice"},
      {{"missing.so"}, "no such file"},
  };
  // put does not create folders, so this one must exist before the duplicate case writes into it.
  std::filesystem::create_directories(dir_ / "sub");
  for (const Case& c : cases) {
    std::vector<std::string> files;
    for (const std::string& n : c.names) {
      // All other files really exist, so their refusal comes from the names and not from a failed
      // read.
      if (n != "missing.so") put(n, 2, 2);
      files.push_back(dir_ / n);
    }
    std::string error;
    EXPECT_FALSE(pb::packageProjectFromFiles(project, files, &error)) << c.names[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  // The project file itself is checked too, even with no other files given.
  EXPECT_FALSE(pb::packageProjectFromFiles(dir_ / "none.hmi", {}, &error));
  EXPECT_NE(error.find("none.hmi: no such file"), std::string::npos) << error;
}

}  // namespace
