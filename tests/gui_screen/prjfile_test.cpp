// The choice of the project file: the setup project named in `idmap` for this panel model in setup
// mode, the normal project on the medium of LW 10255 otherwise, and no file at all.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/screen/VPrjFile.h"
#include "tests/gui_screen/project_board.h"
#include "tools/projectbuilder/global_tables.h"

namespace screen_test {
namespace {

namespace pb = project_builder;

const std::string kLong40 = "abcdefghijklmnopqrstuvwxyz0123456789.hmi";  // 40 characters

class ProjectChoice : public ProjectBoard {
 protected:
  // The first line of the open project (every test file holds its own name).
  static std::string openContent() {
    char buf[64] = {};
    std::rewind(pfile);
    const size_t n = std::fread(buf, 1, sizeof buf - 1, pfile);
    return std::string(buf, n);
  }
};

TEST_F(ProjectChoice, SetupModeTakesTheModelsIdmapEntry) {
  struct Case {
    const char* what;
    std::optional<std::vector<pb::IdmapEntry>> idmap;  // none: no idmap file
    int model;
    std::string opened;
  } cases[] = {
      {"$12 on model 12", std::vector<pb::IdmapEntry>{{"12", "a.hmi"}}, 12, "a.hmi"},
      {"$12 is no entry of model 121", std::vector<pb::IdmapEntry>{{"12", "a.hmi"}}, 121, "setup.hmi"},
      {"$121 on model 121", std::vector<pb::IdmapEntry>{{"12", "a.hmi"}, {"121", "b.hmi"}}, 121, "b.hmi"},
      {"four digits $0012", std::vector<pb::IdmapEntry>{{"0012", "a.hmi"}}, 12, "a.hmi"},
      {"an entry without a comma is skipped",
       std::vector<pb::IdmapEntry>{{"12", std::nullopt}, {"12", "b.hmi"}}, 12, "b.hmi"},
      {"a name leaving the working directory",
       std::vector<pb::IdmapEntry>{{"12", "../outside.hmi"}, {"12", "b.hmi"}}, 12, "setup.hmi"},
      {"an absolute name", std::vector<pb::IdmapEntry>{{"12", "/outside.hmi"}}, 12, "setup.hmi"},
      {"a 40-character name is cut at 31", std::vector<pb::IdmapEntry>{{"12", kLong40}}, 12,
       kLong40.substr(0, 31)},
      {"no entry for the model", std::vector<pb::IdmapEntry>{{"7", "a.hmi"}}, 12, "setup.hmi"},
      {"no idmap", std::nullopt, 12, "setup.hmi"},
  };
  for (const char* n : {"a.hmi", "b.hmi", "setup.hmi", "HMI0.hmi"}) put(work(n), std::string(n));
  put(work(kLong40.substr(0, 31)), kLong40.substr(0, 31));
  put(board_.path("outside.hmi"), std::string("outside"));
  VLwObj::mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(work("idmap"));
    if (c.idmap) {
      ASSERT_TRUE(pb::writeIdmap(work("idmap"), *c.idmap));
    }
    eeHwInfo.setModelCode(static_cast<uint8_t>(c.model));
    ASSERT_EQ(openHmiProject(), 1);
    EXPECT_EQ(HmiFile, c.opened);
    ASSERT_NE(pfile, nullptr);
    EXPECT_EQ(openContent(), c.opened);
    EXPECT_FALSE(VPLCErrInfo::isErrorInfo(0));
  }
  // The names as getSetupHmiFilename gives them.
  ASSERT_TRUE(pb::writeIdmap(work("idmap"), {{"12", "../x.hmi"}}));
  EXPECT_EQ(getSetupHmiFilename(), std::nullopt);
  ASSERT_TRUE(pb::writeIdmap(work("idmap"), {{"5", "x"}, {"12", kLong40}}));
  EXPECT_EQ(getSetupHmiFilename(), kLong40.substr(0, 31));
}

TEST_F(ProjectChoice, NormalModeTakesTheMediumThenTheWorkingDirectory) {
  put(work("HMI0.hmi"), std::string("work project"));
  std::filesystem::create_directories(board_.path("disk/usb1"));
  VLwObj::mode = 0;

  // LW 10255 = 2 with the project on the first USB disk.
  put(board_.path("disk/usb1/HMI0.hmi"), std::string("usb project"));
  setProjectMedium(2);
  ASSERT_EQ(openHmiProject(), 1);
  EXPECT_EQ(HmiFile, board_.path("disk/usb1/HMI0.hmi"));
  EXPECT_EQ(openContent(), "usb project");

  // The medium's file missing: after the tries, the working directory's.
  std::filesystem::remove(board_.path("disk/usb1/HMI0.hmi"));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(openHmiProject(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500))
      << "six tries 100 ms apart";
  EXPECT_EQ(HmiFile, "HMI0.hmi");
  EXPECT_EQ(openContent(), "work project");

  // A medium number outside 1-3 is the working directory at once.
  setProjectMedium(4);
  ASSERT_EQ(openHmiProject(), 1);
  EXPECT_EQ(HmiFile, "HMI0.hmi");
}

TEST_F(ProjectChoice, NoFileAnywhereRaisesMessageZero) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    VPLCErrInfo::clearErrorInfo(0);
    VLwObj::mode = mode;
    setProjectMedium(0);
    put(work("stale.hmi"), std::string("x"));
    pfile = std::fopen(work("stale.hmi").c_str(), "rb");  // an earlier project is closed
    HmiFile = "stale.hmi";
    EXPECT_EQ(openHmiProject(), 0);
    EXPECT_EQ(pfile, nullptr);
    EXPECT_TRUE(HmiFile.empty());
    EXPECT_TRUE(VPLCErrInfo::isErrorInfo(0));
  }
}

}  // namespace
}  // namespace screen_test
