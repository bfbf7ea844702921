// The container check before a launch: plain drivers report their firmware version, "SOEX"
// containers are unpacked (the driver as ".bak", renamed over the container), firmware that differs
// from the recorded version is flashed through the new driver up to three times on the models that
// do it; a crashing or hanging update leaves the recorded version and the launcher as they were;
// damaged containers are refused without a file written.
#include <chrono>

#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/plc_driver.h"
#include "tests/servo_package/package_fixture.h"
#include "tools/projectbuilder/package.h"

namespace servo_package_test {
namespace {

using project_builder::SoexMember;

// The tests put driver files into the working directory, run servo::ParseExSoFiles on st_, and
// compare the files left, the versions in st_.FirmVers and the calls the simulated driver logged.
// The port number in a file's name is the index into FirmVers and the key of the log. A test that
// steers the driver must call control() before the parse, since the driver is loaded and called
// during it. The last test checks the record sort alone, without a board.
class Containers : public PackageBoard {
 protected:
  void SetUp() override {
    PackageBoard::SetUp();
    driver_ = readFile(SIM_DRIVER);
    ASSERT_FALSE(driver_.empty());
  }
  // Built from the board's root on each use rather than stored, so it follows the board in use at
  // that moment.
  sim_plc::SimPlc plc() const { return sim_plc::SimPlc(board_.root()); }
  void control(int port, const sim_plc::Control& c) const { ASSERT_TRUE(plc().set_control(port, c)); }
  std::vector<sim_plc::LogCall> updates(int port) const { return plc().calls(port, kZqFupMainProcess); }
  // A container of the simulated driver and one firmware image.
  std::string container(uint32_t firmwareKind, uint32_t version) const {
    // The driver's own version is a fixed 1; the version given here belongs to the firmware image
    // and is the one compared with FirmVers.
    const auto b = project_builder::buildSoex(
        {{servo::kSoexDriver, 1, bytesOf(driver_)}, {firmwareKind, version, bytesOf("firmware image")}});
    return std::string(b.begin(), b.end());
  }

  std::string driver_;
};

TEST_F(Containers, PlainDriversReportTheirFirmwareVersion) {
  put("drv_p3.so", driver_, 0755);
  put("sim_drv_p4.so", "not a plug-in");
  control(3, {.fupVersion = 41});
  // The result is 1 although port 4's file cannot be loaded: a broken plain driver does not fail
  // the check.
  EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
  EXPECT_EQ(st_.FirmVers[3], 41u);
  EXPECT_EQ(st_.FirmVers[4], 0u) << "a file that does not load reports 0";
  EXPECT_EQ(plc().calls(3, kZqFupGetVersion).size(), 1u);
}

TEST_F(Containers, FirmwareOfTheRecordedVersionIsNotWrittenAndOnlyTheDriverReplacesTheContainer) {
  put("drv_p3.so", container(servo::kSoexCanopen, 5), 0755);
  // Recorded 5 equals the container's 5, so the image is neither unpacked nor flashed, while the
  // driver still takes the container's place.
  st_.FirmVers[3] = 5;
  EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
  EXPECT_EQ(content("drv_p3.so"), driver_);
  EXPECT_FALSE(has("drv_p3.so.bak"));
  EXPECT_FALSE(has("canopen.bin"));
  EXPECT_TRUE(updates(3).empty());
  EXPECT_EQ(st_.FirmVers[3], 5u);
}

TEST_F(Containers, NewFirmwareIsFlashedUpToThreeTimesOnModelsThatDoIt) {
  struct Case {
    const char* what;
    int model;
    int result;  // what zq_fup_mainprocess returns
    size_t calls;
    // Expected FirmVers[3] afterwards. The container carries 7, which is recorded only after an
    // update returned 0; with three failures, or on a model that makes no call, it stays 0.
    uint32_t recorded;
  } cases[] = {
      {"model 100, success", 100, 0, 1, 7},
      {"model 100, failing", 100, 1, 3, 0},
      {"model 100, other failure", 100, -4, 3, 0},
      {"model 150 does not flash", 150, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts below are per case, so the log and the recorded version must start afresh: the
    // last case expects 0 calls after cases that made 3.
    remakeQuiet(c.model);
    put("drv_p3.so", container(servo::kSoexCanopen, 7), 0755);
    control(3, {.fupResult = c.result});
    EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
    const auto calls = updates(3);
    ASSERT_EQ(calls.size(), c.calls);
    for (const auto& call : calls) EXPECT_EQ(call.fields.at("files"), "canopen.bin");
    EXPECT_EQ(st_.FirmVers[3], c.recorded);
    // The image is unpacked even on model 150, where no update call follows.
    EXPECT_EQ(content("canopen.bin"), "firmware image");
    EXPECT_EQ(content("drv_p3.so"), driver_);
    EXPECT_EQ(work().at("drv_p3.so").mode, 0755u);
    // Three tries have two gaps, 2 x 100000 us = 200000; no pause follows the last try.
    EXPECT_EQ(slept_us_, c.calls == 3 ? 200000u : 0u) << "100 ms between tries";
  }
}

TEST_F(Containers, ACrashingOrHangingUpdateLeavesTheRecordedVersionAndTheLauncher) {
  st_.fup_update_timeout_ms = 300;
  for (const sim_plc::Control& c :
       {sim_plc::Control{.fupCrash = true}, sim_plc::Control{.fupHangMs = 5000}}) {
    SCOPED_TRACE(c.fupCrash ? "crash" : "hang");
    put("drv_p3.so", container(servo::kSoexMpi, 9), 0755);
    // 2 differs from the container's 9, so an update is tried and its failure has a value to
    // preserve.
    st_.FirmVers[3] = 2;
    control(3, c);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
    // The limit lies below the 5 s hang, so passing proves that the wait was cut off. The parse
    // runs in the test's own process, so reaching this line after the crash case shows that the
    // caller survived.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(st_.FirmVers[3], 2u);
    EXPECT_EQ(content("drv_p3.so"), driver_);
    EXPECT_EQ(content("mpi.bin"), "firmware image");
  }
}

TEST_F(Containers, DamagedContainersAreRefusedWithNothingWritten) {
  using project_builder::SoexDamage;
  const auto good = project_builder::buildSoex(
      {{servo::kSoexDriver, 1, bytesOf("driver")}, {servo::kSoexKelm, 3, bytesOf("kelm")}});
  // One driver and eight equal firmware members: the count is the only thing wrong, and dropping
  // one member below makes the same container acceptable.
  std::vector<SoexMember> nine(9, SoexMember{servo::kSoexPixrelay, 1, bytesOf("x")});
  nine[0].kind = servo::kSoexDriver;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"nine records", project_builder::buildSoex(nine)},
      {"count too large", project_builder::damageSoex(good, SoexDamage::kCountTooLarge)},
      {"records past the end", project_builder::damageSoex(good, SoexDamage::kRecordsPastEnd)},
      {"offset past the end", project_builder::damageSoex(good, SoexDamage::kOffsetPastEnd)},
      {"member cut short", project_builder::damageSoex(good, SoexDamage::kMemberCutShort)},
      {"no driver", project_builder::buildSoex({{servo::kSoexKelm, 3, bytesOf("kelm")}})},
      {"head only", bytesOf("SOEX\1\0\0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("sim_drv_p6.so", std::string(c.bytes.begin(), c.bytes.end()));
    // Taken after the damaged file was put, so the comparison also proves that the container
    // itself was not renamed or replaced.
    const WorkDir before = work();
    EXPECT_EQ(servo::ParseExSoFiles(st_), 0);
    EXPECT_EQ(work(), before);
  }
  // Eight records are fine.
  nine.pop_back();
  const auto eight = project_builder::buildSoex(nine);
  put("sim_drv_p6.so", std::string(eight.begin(), eight.end()));
  EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
  EXPECT_EQ(content("sim_drv_p6.so"), "x");
  EXPECT_EQ(content("pixrelay"), "x");
}

TEST_F(Containers, DriverFilesNumberedAbove255AreNotExamined) {
  const std::string soex = container(servo::kSoexCanopen, 7);
  put("drv_p256.so", soex);
  put("sim_drv_p1000.so", soex);
  EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
  EXPECT_EQ(content("drv_p256.so"), soex);
  EXPECT_FALSE(has("canopen.bin"));
  // 255 is the highest number examined: the same bytes that stayed packed under 256 and 1000 are
  // unpacked here.
  put("drv_p255.so", soex);
  EXPECT_EQ(servo::ParseExSoFiles(st_), 1);
  EXPECT_EQ(content("drv_p255.so"), driver_);
}

TEST(SoexRecords, SortFilesPutsTheDriverFirstAndKeepsTheOrderOfEqualKinds) {
  // The version serves as a label for the starting position. Kinds 21, 17, 18, 17 sort to 17, 17,
  // 18, 21, giving labels 2, 4, 3, 1; an unstable sort could swap 2 and 4.
  std::vector<servo::SoexRecord> r = {{21, 1, 0, 0}, {17, 2, 0, 0}, {18, 3, 0, 0}, {17, 4, 0, 0}};
  servo::SortFiles(r);
  std::vector<uint32_t> order;
  for (const auto& x : r) order.push_back(x.version);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 3, 1}));
}

}  // namespace
}  // namespace servo_package_test
