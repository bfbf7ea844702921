// The package loader: a project with its drivers, macros, printer plug-in, fonts and programs
// replaces the working directory's sets, from a file and from memory; the program versions decide
// which programs are written; every damaged package and a refused project leave the working
// directory byte for byte as it was, with no temporary left.
#include <fcntl.h>
#include <unistd.h>

#include "servo/board_io.h"
#include "shared/sram_map.h"
#include "tests/servo_package/package_fixture.h"
#include "tools/projectbuilder/package.h"

namespace servo_package_test {
namespace {

using project_builder::Package;
using project_builder::PackageDamage;
using project_builder::PackageProgram;
using project_builder::PackageProject;

// The tests build a package of projects A and B, load one of them through servo::PkgLoader into a
// working directory filled like an older panel's, and compare files, modes and versions with what
// should be there. Member contents end in or contain the project's tag, so a file's text tells
// which project it came from. Installed program versions live in st_'s EEPROM shadow and must be
// set before load(), because they decide which programs are written. The last test drives the
// package source's seek and read functions directly.
PackageProject project(const std::string& tag) {
  PackageProject p;
  p.description = "line " + tag;
  // 8 characters of text and 300 of filling make the 308 bytes that the free room test counts on.
  p.hmi = bytesOf("HMI of " + tag + std::string(300, 'h'));
  p.drivers.push_back({0, 0x25301, bytesOf("drv0 " + tag), bytesOf("sim0 " + tag)});
  // No simulation driver goes with driver 3, so no sim_drv_p3.so may appear after a load.
  p.drivers.push_back({3, 0x25301, bytesOf("drv3 " + tag), std::nullopt});
  p.macros.push_back({1, bytesOf("macro1 " + tag)});
  p.macros.push_back({4, bytesOf("macro4 " + tag)});
  p.lpt = bytesOf("lpt " + tag);
  p.uncompile = bytesOf("uncompile " + tag);
  p.fonts.push_back({2, bytesOf("font2 " + tag)});
  p.fonts.push_back({6, bytesOf("font6 " + tag)});
  p.freetype = bytesOf("freetype " + tag);
  return p;
}

Package twoProjects() {
  Package pkg;
  pkg.projects = {project("A"), project("B")};
  // Against the 2000 that SetUp records for each program, gui and servo differ and are written,
  // while datahub is equal and is left alone. The programs belong to the package, whichever
  // project is chosen.
  pkg.programs = std::vector<PackageProgram>{{PkgExtRecord::kGui, 2101, bytesOf("new gui")},
                                             {PkgExtRecord::kDatahub, 2000, bytesOf("new datahub")},
                                             {PkgExtRecord::kServo, 2102, bytesOf("new servo")}};
  return pkg;
}

class Loader : public PackageBoard {
 protected:
  void SetUp() override {
    PackageBoard::SetUp();
    // An assertion that fails in the base SetUp only leaves that function, so the failure has to
    // be checked here before the board is used.
    if (HasFatalFailure()) return;
    // What the panel had: an older project with drivers, macros and fonts of its own.
    put("HMI0.hmi", "old project");
    // The leftovers cover different fates: drv_p1 stays, drv_p3 is overwritten by the package's
    // own, and drv_p2, sim_drv_p5, macro_9 and font_7 have no successor and must vanish.
    put("drv_p1.so", "old drv1", 0755);
    put("drv_p2.so", "old drv2", 0755);
    put("sim_drv_p5.so", "old sim5", 0755);
    put("drv_p3.so", "old drv3", 0755);
    put("macro_9.so", "old macro9", 0755);
    put("font_7.ttf", "old font7");
    put("gui", "old gui", 0755);
    put("datahub", "old datahub", 0755);
    setVersions(2000, 2000, 2000);
  }
  // Changes only the shadow, not the EEPROM file or the SRAM. Words are little-endian: 2101 is
  // 0x0835, stored as 0x35, then 0x08.
  void setVersions(uint16_t gui, uint16_t datahub, uint16_t servo) {
    byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kGuiVersion, gui);
    byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kDatahubVersion, datahub);
    byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kServoVersion, servo);
  }

  // Loads out of the bytes as a file or (memory) as a package that came over the PC link.
  int load(const Bytes& bytes, int n, bool memory = false) {
    servo::PkgLoader loader;
    if (memory) {
      auto m = std::make_shared<servo::MemFile>();
      // The extra byte lies outside m->size and gives even the empty package a buffer. MemFile
      // takes over the array.
      m->data.reset(new uint8_t[bytes.size() + 1]);
      std::copy(bytes.begin(), bytes.end(), m->data.get());
      m->size = bytes.size();
      return loader.LoadPrj(st_, servo::PackageSource::memory(m), n);
    }
    const std::string p = path("media/line.pkg");
    write("media/line.pkg", std::string(bytes.begin(), bytes.end()));
    const int fd = ::open(p.c_str(), O_RDONLY);
    servo::PackageSource src = servo::PackageSource::file(fd);
    const int r = loader.LoadPrj(st_, src, n);
    // Called whatever LoadPrj returned, so refused packages go through the closing step too.
    loader.closePackage(st_, src);
    return r;
  }

  void expectNoTemporary() {
    for (const auto& [name, f] : work()) EXPECT_FALSE(name.starts_with(".pkgload.")) << name;
  }
};

TEST_F(Loader, AProjectReplacesTheSetsItCarriesFromAFileAndFromMemory) {
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory" : "file");
    // The framework has already run this once. Running it again gives the second pass the old
    // files, versions and pause count instead of what the first pass left.
    SetUp();
    // A value other than 0 beforehand, so that the 0 found after the load proves it was written.
    setSramWord(SramMap::kProjectMedium, 2);
    const auto bytes = twoProjects().build();
    ASSERT_TRUE(bytes);
    ASSERT_EQ(load(*bytes, 1, memory), 0);

    const WorkDir w = work();
    // The whole directory is compared, so a name missing from this list must be gone, as with the
    // old drv_p2.so and font_7.ttf. The new servo is expected as servo.bak.
    const WorkDir expected = {
        {"HMI0.hmi", {"HMI of B" + std::string(300, 'h'), 0644}},
        {"drv_p0.so", {"drv0 B", 0755}},
        {"sim_drv_p0.so", {"sim0 B", 0755}},
        {"drv_p1.so", {"old drv1", 0755}},  // below 2: not a replaced driver
        {"drv_p3.so", {"drv3 B", 0755}},
        {"macro_1.so", {"macro1 B", 0755}},
        {"macro_4.so", {"macro4 B", 0755}},
        {"lpt_drv.so", {"lpt B", 0755}},
        {"uncompile", {"uncompile B", 0644}},
        {"font_2.ttf", {"font2 B", 0644}},
        {"font_6.ttf", {"font6 B", 0644}},
        {"libfreetype.so", {"freetype B", 0755}},
        {"gui", {"new gui", 0755}},
        {"datahub", {"old datahub", 0755}},  // the installed version
        {"servo.bak", {"new servo", 0755}},
    };
    EXPECT_EQ(w, expected);
    EXPECT_EQ(eepromWord(SramMap::kGuiVersion), 2101);
    EXPECT_EQ(eepromWord(SramMap::kDatahubVersion), 2000);
    EXPECT_EQ(eepromWord(SramMap::kServoVersion), 2102);
    // All three copies of the EEPROM agree.
    EXPECT_EQ(file("dev/eeprom")[SramMap::kGuiVersion], uint8_t(2101 & 0xFF));
    EXPECT_EQ(sramWord(SramMap::kGuiVersion), 2101);
    EXPECT_EQ(sramWord(SramMap::kProjectMedium), 0) << "the project now lies on flash";
    // gui and servo are written and datahub is skipped, hence 2 and not 3.
    EXPECT_EQ(second_pauses_, 2) << "a second before each program written";
  }
}

TEST_F(Loader, ProgramVersionsRightsAndThePackageVersionChooseWhatIsWritten) {
  // The file lists show how the program block governs more than programs. Without it, the old
  // font_7.ttf goes but no new font or freetype library arrives; with version 2 programs are
  // written, still without fonts; version 3 brings both.
  struct Case {
    const char* what;
    // In the order gui, datahub, servo, as setVersions takes them.
    std::array<uint16_t, 3> installed;
    int writeGui, writeServo;
    std::optional<uint32_t> programVersion;  // nullopt: no program block
    std::vector<std::string> present, absent;
  } cases[] = {
      {"equal gui version", {2101, 1, 1}, 1, 1, 3, {"servo.bak", "font_2.ttf"}, {}},
      {"gui may not be written", {1, 1, 1}, 0, 1, 3, {"servo.bak"}, {}},
      {"servo may not be written", {1, 1, 1}, 1, 0, 3, {}, {"servo.bak"}},
      {"no program block",
       {1, 1, 1},
       1,
       1,
       std::nullopt,
       {},
       {"servo.bak", "font_2.ttf", "font_7.ttf", "libfreetype.so"}},
      {"program block of version 2", {1, 1, 1}, 1, 1, 2, {"servo.bak"}, {"font_2.ttf", "libfreetype.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Must follow SetUp, which sets all three versions back to 2000.
    setVersions(c.installed[0], c.installed[1], c.installed[2]);
    st_.IsWriteGui = c.writeGui;
    st_.IsWriteServo = c.writeServo;
    Package pkg = twoProjects();
    if (c.programVersion)
      pkg.programVersion = *c.programVersion;
    else
      pkg.programs.reset();
    const auto bytes = pkg.build();
    ASSERT_TRUE(bytes);
    ASSERT_EQ(load(*bytes, 0), 0);
    // All three conditions are needed. Installed 2101 equals the package's, so the old gui stays;
    // installed 1 with writing forbidden keeps both the old gui and the recorded 1; installed 1
    // with writing allowed gives the new gui and 2101.
    const bool guiNew = c.programVersion && c.writeGui && c.installed[0] != 2101;
    EXPECT_EQ(content("gui"), guiNew ? "new gui" : "old gui");
    EXPECT_EQ(eepromWord(SramMap::kGuiVersion), guiNew ? 2101 : c.installed[0]);
    for (const auto& n : c.present) EXPECT_TRUE(has(n)) << n;
    for (const auto& n : c.absent) EXPECT_FALSE(has(n)) << n;
    // The project is installed even where no program is written.
    EXPECT_EQ(content("HMI0.hmi"), "HMI of A" + std::string(300, 'h'));
  }
}

TEST_F(Loader, DamagedPackagesAndRefusedProjectsLeaveTheWorkingDirectoryAsItWas) {
  const auto good = twoProjects().build();
  ASSERT_TRUE(good);
  struct Case {
    std::string what;
    Bytes bytes;
    int project;
    int result;
  };
  // Two projects make 0 and 1 the valid numbers, so 2 and -1 test both sides of the range on an
  // undamaged package.
  std::vector<Case> cases = {
      {"project number equal to the count", *good, 2, servo::kLoadBadTable},
      {"negative project number", *good, -1, servo::kLoadBadTable},
      {"empty file", {}, 0, servo::kLoadBadTable},
  };
  for (auto [d, what] : {std::pair{PackageDamage::kProjectCountTooLarge, "count too large"},
                         {PackageDamage::kTableOffsetPastEnd, "table offset past the end"},
                         {PackageDamage::kDriverCountTooLarge, "driver count too large"},
                         {PackageDamage::kMacroRowsPastEnd, "macro rows past the end"},
                         {PackageDamage::kMemberPastEnd, "member past the end"},
                         {PackageDamage::kProgramPastEnd, "program past the end"},
                         {PackageDamage::kProgramCountTooLarge, "program count too large"},
                         {PackageDamage::kCutShort, "cut short"}}) {
    const auto bad = project_builder::damagePackage(*good, d);
    ASSERT_TRUE(bad) << what;
    // A cut-short package still has project 0 whole; its last member (project 1's) is short.
    cases.push_back({what, *bad, d == PackageDamage::kCutShort ? 1 : 0, servo::kLoadBadTable});
  }
  // Taken once for the whole series and not renewed between cases: a refused load that changed
  // something would also show in the cases after it.
  const WorkDir before = work();
  const auto eeprom = st_.eeprom_shadow;
  for (bool memory : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (memory ? " (memory)" : " (file)"));
      EXPECT_EQ(load(c.bytes, c.project, memory), c.result);
      EXPECT_EQ(work(), before);
      EXPECT_EQ(st_.eeprom_shadow, eeprom);
      expectNoTemporary();
    }
  }
}

TEST_F(Loader, AProjectLargerThanTheFreeRoomIsRefused) {
  const auto bytes = twoProjects().build();
  ASSERT_TRUE(bytes);
  const WorkDir before = work();
  // 200 free bytes and the old project's 11: not room for HMI0.hmi of 308 bytes.
  write("dev/mtd3.statfs", "100 2 100\n");
  // 200 + 11 = 211 bytes, less than the 308 needed.
  EXPECT_EQ(load(*bytes, 0), servo::kLoadNoSpace);
  EXPECT_EQ(work(), before);
  expectNoTemporary();
  // Three free blocks give 300 + 11 = 311 bytes against 308. The load passes only because the old
  // project's 11 bytes count as room; 300 alone would not do.
  write("dev/mtd3.statfs", "100 3 100\n");
  EXPECT_EQ(load(*bytes, 0), 0);
}

TEST_F(Loader, MemoryFilesSeekAndReadInsideTheirBytes) {
  auto m = std::make_shared<servo::MemFile>();
  m->data.reset(new uint8_t[10]{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  m->size = 10;
  servo::PackageSource src = servo::PackageSource::memory(m);
  uint8_t buf[16] = {};
  EXPECT_EQ(servo::VLseek(src, 4, SEEK_SET), 4);
  EXPECT_EQ(servo::VRead(src, buf, 3), 3);
  EXPECT_EQ(buf[0], 4);
  // Reading 3 bytes from position 4 left the position at 7, and 2 more make 9, with one byte
  // remaining.
  EXPECT_EQ(servo::VLseek(src, 2, SEEK_CUR), 9);
  EXPECT_EQ(servo::VRead(src, buf, 16), 1) << "at most what is left";
  EXPECT_EQ(buf[0], 9);
  // 10 - 3 = 7. This differs from lseek, which adds the offset to the size.
  EXPECT_EQ(servo::VLseek(src, 3, SEEK_END), 7) << "from the end: size minus the offset";
  // Positions are held between 0 and the size: 7 - 50 gives 0, and 50 from the start gives 10.
  EXPECT_EQ(servo::VLseek(src, -50, SEEK_CUR), 0);
  EXPECT_EQ(servo::VLseek(src, 50, SEEK_SET), 10);
  EXPECT_EQ(servo::VRead(src, buf, 4), 0);
  servo::VClose(src);
  EXPECT_FALSE(src.open());
  // A closed source returns -1, which callers can tell from the 0 of a source read to its end.
  EXPECT_EQ(servo::VRead(src, buf, 1), -1);
}

}  // namespace
}  // namespace servo_package_test
