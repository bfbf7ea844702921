// The package writer of gui: what it gathers, the file it writes (walked here by hand, not with the
// codec), its failures, and the two reads of the package browser.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "gui/base/VMemCtrl.h"
#include "tests/gui_package/package_board.h"
#include "tools/projectbuilder/package.h"

namespace package_test {
namespace {

// Stores a project from the board's working directory onto the mounted disk and checks the file in
// two ways: walk() follows its offsets by hand, and a package built from the same files must equal
// it byte for byte. SetUp fills the working directory, so a test starts from a complete project
// and then removes, adds, swaps or shortens files before it stores. The code under test addresses
// the disk as /disk/usb1, while the tests read the same files back under media/sda1. The last test
// feeds built and deliberately altered packages to the two browser reads.
class Store : public PackageBoard {
 protected:
  void SetUp() override {
    PackageBoard::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here
    // before files are written to a half-prepared board.
    if (HasFatalFailure()) return;
    workFiles();
  }
};

// The package as a reader that knows only the layout walks it.
struct Walked {
  uint32_t projects = 0;
  std::string description;
  uint32_t records = 0;
  // One entry per program record; the order expected by the tests is gui, datahub, servo.
  uint32_t recKind[3] = {}, recVersion[3] = {}, recSize[3] = {}, recOffset[3] = {};
  // Both are offsets from the start of the file, as are the offsets inside the table and its rows.
  uint32_t head = 0, table = 0;
  Bytes tableBytes;
  uint32_t drivers = 0, macros = 0, fonts = 0;
  std::vector<Bytes> driverRows, macroRows, fontRows;
};

// Fits packages with one project: the count and a single 12-byte project entry fill bytes 0 to 15,
// so the extension starts at 16. The fixed parts are checked with EXPECT, because gtest's ASSERT
// macros need a function that returns void; a mismatch is reported and the walk goes on.
Walked walk(const Bytes& f) {
  Walked w;
  w.projects = le32(f, 0);
  const uint32_t descLen = le32(f, 4), descAt = le32(f, 8);
  w.head = le32(f, 12);
  // The tag has six bytes and no terminator, so the fields behind it sit at 22, 26 and 30, off any
  // 4-byte boundary.
  EXPECT_EQ(std::string(f.begin() + 16, f.begin() + 22), "PKGEXT");
  EXPECT_EQ(le32(f, 22), 3u);
  w.records = le32(f, 26);
  for (int i = 0; i < 3; ++i) {
    w.recKind[i] = le32(f, 30 + 16 * size_t(i));
    w.recVersion[i] = le32(f, 34 + 16 * size_t(i));
    w.recSize[i] = le32(f, 38 + 16 * size_t(i));
    w.recOffset[i] = le32(f, 42 + 16 * size_t(i));
  }
  EXPECT_EQ(slice(f, 78, 8), Bytes(8, 0));
  const Bytes d = slice(f, descAt, descLen);
  w.description.assign(d.begin(), d.end());
  w.table = le32(f, w.head);
  // The project head takes 40 bytes: three offsets (12), a block of 16 at +12 and a block of 12 at
  // +28. The table follows directly.
  EXPECT_EQ(w.table, w.head + 40);
  EXPECT_EQ(le32(f, w.head + 4), w.head + 12);
  EXPECT_EQ(le32(f, w.head + 8), w.head + 28);
  EXPECT_EQ(slice(f, w.head + 12, 16), Bytes(16, 0));
  EXPECT_EQ(slice(f, w.head + 28, 12), (Bytes{0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0}));
  w.tableBytes = slice(f, w.table, 148);
  const Bytes& t = w.tableBytes;
  EXPECT_EQ(slice(t, 16, 80), Bytes(80, 0));
  w.drivers = le32(t, 96);
  w.macros = le32(t, 104);
  w.fonts = le32(t, 132);
  // Each row list is a count and an offset in the table, with fixed row sizes: 24 bytes for a
  // driver, 20 for a macro, 12 for a font. Driver row 1 therefore starts 24 bytes behind the
  // offset at 100.
  for (uint32_t i = 0; i < w.drivers; ++i) w.driverRows.push_back(slice(f, le32(t, 100) + 24 * i, 24));
  for (uint32_t i = 0; i < w.macros; ++i) w.macroRows.push_back(slice(f, le32(t, 108) + 20 * i, 20));
  for (uint32_t i = 0; i < w.fonts; ++i) w.fontRows.push_back(slice(f, le32(t, 136) + 12 * i, 12));
  return w;
}

TEST_F(Store, TheRegisterRequestWritesAPackageThatAReaderWalks) {
  // A larger project file keeps the worker busy long enough to be seen running.
  workFiles(8 << 20);
  request(VCpyParam::kStoreProject);
  browserTexts("/disk/usb1/", "line3");
  ASSERT_GT(lw().setLBDat(sysreg::kLbCopyFromLw9300, 1), 0);
  EXPECT_EQ(FileCpyObj.exe(), 1);
  bool copyingShown = false;
  while (!FileCpyObj.isEnd()) {
    // The message is visible only while the copy runs, so one sighting is remembered across the
    // polls.
    copyingShown = copyingShown || VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyingFile) != 0;
    std::this_thread::yield();
  }
  EXPECT_TRUE(copyingShown);
  ASSERT_EQ(FileCpyObj.state(), VPrjRcpCpy::kDone);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyingFile), 0);
  EXPECT_STREQ(FileCpyObj.job().path, "/disk/usb1/line3.pkg");
  EXPECT_EQ(usb1Names(), std::vector<std::string>{"line3.pkg"});

  const Bytes f = bytesOf("media/sda1/line3.pkg");
  const Walked w = walk(f);
  EXPECT_EQ(w.projects, 1u);
  EXPECT_EQ(w.records, 3u);
  // 86 is the sum of what precedes the programs: 16 for count and project entry, 14 for tag,
  // version and record count, 3 * 16 for the records and 8 zero bytes.
  EXPECT_EQ(w.recOffset[0], 86u);
  const char* programs[3] = {"work/gui", "work/datahub", "work/servo"};
  const uint32_t versions[3] = {0x1234, 0x5678, 0x9ABC};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.recKind[i], uint32_t(i + 1));
    EXPECT_EQ(w.recVersion[i], versions[i]);
    EXPECT_EQ(slice(f, w.recOffset[i], w.recSize[i]), bytesOf(programs[i])) << programs[i];
  }
  EXPECT_EQ(w.recOffset[1], w.recOffset[0] + w.recSize[0]);
  EXPECT_EQ(w.description, "/disk/usb1/line3.pkg");
  // The description lies between the last program and the project head, so its 20 characters push
  // the head back by 20 bytes.
  EXPECT_EQ(w.head, w.recOffset[2] + w.recSize[2] + w.description.size());
  const Bytes& t = w.tableBytes;
  EXPECT_EQ(slice(t, 0, 2), (Bytes{0x11, 0x22}));
  EXPECT_EQ(le16(t, 2), 0);
  EXPECT_EQ(le32(t, 100), w.table + 148);
  EXPECT_EQ(slice(t, 112, 4), (Bytes{1, 0, 2, 0}));

  // Drivers in directory order: check each row against its file.
  ASSERT_EQ(w.drivers, 2u);
  const Bytes drv = fileOf(SIM_PLC_DRIVER);
  std::vector<uint32_t> numbers;
  for (const Bytes& r : w.driverRows) {
    const uint32_t n = le32(r, 0);
    numbers.push_back(n);
    EXPECT_EQ(le16(r, 4), 0x5301) << "the plug-in's own value";
    EXPECT_EQ(le16(r, 6), 2);
    EXPECT_EQ(slice(f, le32(r, 12), le32(r, 8)), drv);
    if (n == 0) {
      EXPECT_EQ(slice(f, le32(r, 20), le32(r, 16)), drv) << "sim_drv_p0.so";
      EXPECT_EQ(le32(r, 20), le32(r, 12) + le32(r, 8)) << "right behind its driver";
    } else {
      EXPECT_EQ(slice(r, 16, 8), Bytes(8, 0)) << "drv_p3 has no simulation driver";
    }
  }
  // Directory order is not fixed, so the numbers are sorted before they are compared.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 3}));
  ASSERT_EQ(w.macros, 1u);
  EXPECT_EQ(le16(w.macroRows[0], 0), 1);
  EXPECT_EQ(slice(f, le32(w.macroRows[0], 8), le32(w.macroRows[0], 4)), fileOf(MACRO_SIM));
  EXPECT_EQ(slice(w.macroRows[0], 12, 8), Bytes(8, 0));
  ASSERT_EQ(w.fonts, 1u);
  EXPECT_EQ(le16(w.fontRows[0], 0), 1);
  EXPECT_EQ(slice(f, le32(w.fontRows[0], 8), le32(w.fontRows[0], 4)), bytesOf("work/font_1.ttf"));
  // Behind the rows: the extra block (empty), then HMI0.hmi.
  const uint32_t rowsEnd = le32(t, 136) + 12;
  // The extra block has length 0, so its offset and that of HMI0.hmi are the same.
  EXPECT_EQ(le32(t, 4), rowsEnd);
  EXPECT_EQ(le32(t, 12), rowsEnd);
  EXPECT_EQ(slice(f, le32(t, 12), le32(t, 8)), bytesOf("work/HMI0.hmi"));
  EXPECT_EQ(slice(f, le32(t, 120), le32(t, 116)), fileOf(LPT_SIM_PLUGIN));
  EXPECT_EQ(slice(f, le32(t, 128), le32(t, 124)), bytesOf("work/uncompile"));
  EXPECT_EQ(slice(f, le32(t, 144), le32(t, 140)), bytesOf("work/libfreetype.so"));
  EXPECT_EQ(le32(t, 144) + le32(t, 140), f.size()) << "the font library is last";

  EXPECT_EQ(HmiAmount("/disk/usb1/line3.pkg"), 1);
  char desc[256];
  EXPECT_EQ(HmiDescpt("/disk/usb1/line3.pkg", 0, desc), 20);
  EXPECT_STREQ(desc, "/disk/usb1/line3.pkg");
  // The store and the browser reads must leave both of these global objects empty.
  EXPECT_TRUE(FileHead.empty());
  EXPECT_TRUE(FileSweep.isEmpty());
}

TEST_F(Store, TheBuildersPackageOfTheSameFilesIsTheSameFile) {
  ASSERT_EQ(StorePrj("/disk/usb1/same.pkg"), 0);
  project_builder::PackageProject p;
  // The panel's writer uses the target path as description. Another text here would change the
  // bytes and, with another length, every offset behind it.
  p.description = "/disk/usb1/same.pkg";
  p.sramHead = {0x11, 0x22};
  p.hmi = bytesOf("work/HMI0.hmi");
  // The panel's writer takes the drivers in directory order: follow its rows.
  const auto stored = walk(bytesOf("media/sda1/same.pkg"));
  for (const Bytes& r : stored.driverRows) {
    project_builder::PackageProject::Driver d;
    d.number = le32(r, 0);
    d.info = GetPlcDrvInf(("drv_p" + std::to_string(d.number) + ".so").c_str());
    d.drv = fileOf(SIM_PLC_DRIVER);
    // Only driver 0 has a simulation driver among the working files; for driver 3 the builder has
    // to write the zero pair.
    if (d.number == 0) d.sim = fileOf(SIM_PLC_DRIVER);
    p.drivers.push_back(d);
  }
  p.macros.push_back({1, fileOf(MACRO_SIM)});
  p.lpt = fileOf(LPT_SIM_PLUGIN);
  p.uncompile = bytesOf("work/uncompile");
  p.fonts.push_back({1, bytesOf("work/font_1.ttf")});
  p.freetype = bytesOf("work/libfreetype.so");
  project_builder::Package pkg;
  pkg.projects.push_back(p);
  pkg.programs = std::vector<project_builder::PackageProgram>{
      {PkgExtRecord::kGui, 0x1234, bytesOf("work/gui")},
      {PkgExtRecord::kDatahub, 0x5678, bytesOf("work/datahub")},
      {PkgExtRecord::kServo, 0x9ABC, bytesOf("work/servo")},
  };
  const auto built = pkg.build();
  ASSERT_TRUE(built);
  EXPECT_TRUE(*built == bytesOf("media/sda1/same.pkg"));
}

TEST_F(Store, GatheringEdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::string> remove;
    std::vector<std::string> add;
    int result;
    // Compared only when the result is 0; the failing cases carry zeros as fillers.
    uint32_t drivers, macros, fonts;
  };
  // The second case expects the same counts as a plain store: a suffix behind the extension, a
  // leading zero, a missing number or a prefix keeps a file out. In the last case 5 + 56 + 3
  // characters make a name of 64, which is skipped without failing the store.
  const Case cases[] = {
      {"no fonts, no font library", {"font_1.ttf", "libfreetype.so"}, {}, 0, 2, 1, 0},
      {"leftovers and near names are not gathered",
       {},
       {"drv_p3.so.bak", "drv_p03.so", "drv_p.so", "macro_1.so~", "font_2.ttf.old", "drv_p4.ttf",
        "xdrv_p5.so"},
       0,
       2,
       1,
       1},
      {"no printer plug-in", {"lpt_drv.so"}, {}, -1, 0, 0, 0},
      {"no uncompile", {"uncompile"}, {}, -1, 0, 0, 0},
      {"fonts without the font library", {"libfreetype.so"}, {}, -1, 0, 0, 0},
      {"no project", {"HMI0.hmi"}, {}, -1, 0, 0, 0},
      {"no servo program", {"servo"}, {}, -1, 0, 0, 0},
      {"a name of 64 characters", {}, {"drv_p" + std::string(56, '1') + ".so"}, 0, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings back what the previous case removed; files a case added are deleted at the end of its
    // round.
    workFiles();
    for (const std::string& r : c.remove) fs::remove(at("work/" + r));
    // Ten bytes of filler are enough, since a wrongly gathered file would show up in the counts.
    for (const std::string& a : c.add) putBytes("work/" + a, pattern(10, 9));
    EXPECT_EQ(StorePrj("/disk/usb1/e.pkg"), c.result);
    if (c.result == 0) {
      const Bytes f = bytesOf("media/sda1/e.pkg");
      const Walked w = walk(f);
      EXPECT_EQ(w.drivers, c.drivers);
      EXPECT_EQ(w.macros, c.macros);
      EXPECT_EQ(w.fonts, c.fonts);
      if (c.fonts == 0) {
        EXPECT_EQ(le32(w.tableBytes, 140), 0u);
        EXPECT_EQ(le32(w.tableBytes, 144), 0u);
        EXPECT_EQ(le32(w.tableBytes, 128) + le32(w.tableBytes, 124), f.size()) << "uncompile is last";
      }
      fs::remove(at("media/sda1/e.pkg"));
    }
    // Holds for both outcomes: a failed store leaves no file, and a successful one leaves nothing
    // besides the package just removed.
    EXPECT_TRUE(usb1Names().empty());
    for (const std::string& a : c.add) fs::remove(at("work/" + a));
  }
}

// Two ways to lack the driver information: first a library that loads but does not have the
// symbol, then bytes that are no library at all. Either way the store succeeds and prints a
// message.
TEST_F(Store, ADriverWithoutItsEntryStillGetsItsRow) {
  install(MACRO_SIM, "work/drv_p3.so");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(StorePrj("/disk/usb1/x.pkg"), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("didn't find zq_plc_driver_info"), std::string::npos) << out;
  const Walked w = walk(bytesOf("media/sda1/x.pkg"));
  ASSERT_EQ(w.drivers, 2u);
  for (const Bytes& r : w.driverRows)
    if (le32(r, 0) == 3) {
      // These four bytes cover both 16-bit values that a working driver fills, 0x5301 and 2 in the
      // walk test.
      EXPECT_EQ(le32(r, 4), 0u);
    }
  // Removed first, so that the filler goes into a new file and not into the installed library.
  fs::remove(at("work/drv_p3.so"));
  putBytes("work/drv_p3.so", pattern(100, 1));
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(StorePrj("/disk/usb1/y.pkg"), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("so not find"), std::string::npos);
}

TEST_F(Store, FailuresLeaveNothingOnTheDisk) {
  // Too little space: 10 free blocks of 4 KiB.
  put("media/sda1.statfs", "1000 10 4096");
  // 10 * 4096 gives 40,960 free bytes, less than the package needs.
  EXPECT_EQ(StorePrj("/disk/usb1/full.pkg"), -1);
  EXPECT_TRUE(usb1Names().empty());
  fs::remove(at("media/sda1.statfs"));

  // A file cut short between gathering and copying.
  PARAMETER_SEG table;
  // Gathering and copying are called separately here, because StorePrj leaves no moment in between
  // to change a file.
  ASSERT_EQ(Search_File(&table), 0);
  // This shortens the file only as long as the fixture makes it larger than 100 bytes.
  fs::resize_file(at("work/uncompile"), 100);
  EXPECT_EQ(StorePrj_BK("/disk/usb1/cut.pkg", &table), -4);
  // The direct call bypasses StorePrj, so the test resets the shared state itself before it looks
  // at the disk.
  FileHead.init();
  FileSweep.clear();
  EXPECT_TRUE(usb1Names().empty()) << "neither the package nor its temporary";

  // Paths that are no file on a disk.
  for (const char* path : {"/disk/usb1/../../etc/x.pkg", "/x/disk/usb1/a.pkg", "/disk/usb1/", "relative.pkg",
                           "/disk/usb2/a.pkg"})
    EXPECT_EQ(StorePrj(path), -1) << path;
  EXPECT_TRUE(usb1Names().empty());
  // The first path climbs out of the disk and would end up here.
  EXPECT_FALSE(exists("etc/x.pkg"));
}

TEST_F(Store, ALargeProjectIsCopiedThroughOneSmallBuffer) {
  workFiles(20 << 20);
  const uint64_t before = VSysHeapRecord::usedSize();
  std::atomic<bool> done{false};
  // Starts at the level before the store, so the unsigned difference below cannot wrap. Only the
  // sampler writes it, and it is read after the join.
  std::atomic<uint64_t> peak{before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max<uint64_t>(peak, VSysHeapRecord::usedSize());
      std::this_thread::yield();
    }
  });
  // The result is kept and asserted after the join; leaving the test with a joinable thread would
  // terminate the program.
  const int rc = StorePrj("/disk/usb1/big.pkg");
  done = true;
  sampler.join();
  ASSERT_EQ(rc, 0);
  // The project file alone has 20 MiB, 80 times this limit, so holding it in memory would be
  // noticed.
  EXPECT_LT(peak - before, 256u * 1024);
  EXPECT_EQ(VSysHeapRecord::usedSize(), before);
  EXPECT_GT(fs::file_size(at("media/sda1/big.pkg")), uint64_t(20 << 20));
}

TEST_F(Store, BrowserReadsCheckWhatThePackageClaims) {
  project_builder::Package pkg;
  for (const char* d : {"first", "second"}) {
    project_builder::PackageProject p;
    p.description = d;
    pkg.projects.push_back(p);
  }
  const Bytes two = pkg.build().value();
  putBytes("media/sda1/two.pkg", two);
  char desc[256];
  EXPECT_EQ(HmiAmount("/disk/usb1/two.pkg"), 2);
  EXPECT_EQ(HmiDescpt("/disk/usb1/two.pkg", 1, desc), 6);
  EXPECT_STREQ(desc, "second");
  // Indexes count from 0, so 2 is the first one past the end.
  for (int n : {2, 3, -1, INT32_MIN}) {
    // Old text in the buffer shows that a refused read empties it.
    std::strcpy(desc, "old");
    EXPECT_EQ(HmiDescpt("/disk/usb1/two.pkg", n, desc), -3) << n;
    EXPECT_STREQ(desc, "");
  }

  Bytes many = two;
  many[0] = 0xE9, many[1] = 0x03;  // 1,001
  putBytes("media/sda1/many.pkg", many);
  EXPECT_EQ(HmiAmount("/disk/usb1/many.pkg"), 0);
  EXPECT_EQ(HmiDescpt("/disk/usb1/many.pkg", 0, desc), -3);

  Bytes outside = two;
  // Sets the low half of the description offset to 0xFFF0, which is 65,520.
  outside[8] = 0xF0, outside[9] = 0xFF;  // the first description far behind the end
  putBytes("media/sda1/outside.pkg", outside);
  EXPECT_EQ(HmiDescpt("/disk/usb1/outside.pkg", 0, desc), -3);

  pkg.projects[0].description = std::string(300, 'd');
  putBytes("media/sda1/long.pkg", pkg.build().value());
  // Cut to 255 characters, leaving room for the terminator in the 256-byte buffer.
  EXPECT_EQ(HmiDescpt("/disk/usb1/long.pkg", 0, desc), 255);
  EXPECT_EQ(std::string(desc), std::string(255, 'd'));

  EXPECT_EQ(HmiAmount("/disk/usb1/none.pkg"), -1);
  EXPECT_EQ(HmiDescpt("/disk/usb1/none.pkg", 0, desc), -1);
  // The target exists in the working directory, so it is the path that is refused.
  EXPECT_EQ(HmiAmount("/disk/usb1/../../work/HMI0.hmi"), -1);
}

}  // namespace
}  // namespace package_test
