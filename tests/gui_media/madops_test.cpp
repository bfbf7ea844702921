// Loading libmad by its soname and looking up the seven entry points.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "gui/media/madops.h"
#include "tests/gui_media/media_fixture.h"

namespace {

namespace fs = std::filesystem;

class MadLibrary : public media_test::SoundBoard {
 protected:
  void TearDown() override {
    madLibraryName = "libmad.so.0";
    for (MadOps* ops : {&a, &b}) {
      if (ops->handle != nullptr) dlclose(ops->handle);
    }
    if (!oldCwd.empty()) fs::current_path(oldCwd);
    SoundBoard::TearDown();
  }
  MadOps a{}, b{};
  fs::path oldCwd;
};

TEST_F(MadLibrary, SevenEntryPointsFromTheSystemLibrary) {
  EXPECT_STREQ(madLibraryName, "libmad.so.0");
  ASSERT_EQ(LoadMadOps(a), 1);
  EXPECT_NE(a.handle, nullptr);
  EXPECT_NE(a.decoderInit, nullptr);
  EXPECT_NE(a.decoderFinish, nullptr);
  EXPECT_NE(a.decoderRun, nullptr);
  EXPECT_NE(a.timerAdd, nullptr);
  EXPECT_NE(a.timerCompare, nullptr);
  EXPECT_NE(a.streamBuffer, nullptr);
  ASSERT_NE(a.fDiv, nullptr);
  // libmad's own arithmetic: a half, and a ratio of sample rates.
  EXPECT_EQ(a.fDiv(1, 2), 0x08000000);
  EXPECT_EQ(a.fDiv(8000, 48000), 0x02AAAAAB);
  // A loaded table stays as it is.
  void* handle = a.handle;
  EXPECT_EQ(LoadMadOps(a), 1);
  EXPECT_EQ(a.handle, handle);
}

TEST_F(MadLibrary, ALibraryThatDoesNotLoadIsTriedAgain) {
  madLibraryName = "libmad-missing.so.0";
  EXPECT_EQ(LoadMadOps(a), 0);
  EXPECT_EQ(a.handle, nullptr);
  EXPECT_EQ(LoadMadOps(a), 0);
  madLibraryName = "libmad.so.0";
  EXPECT_EQ(LoadMadOps(a), 1);
}

TEST_F(MadLibrary, AMissingNameFailsUntilRestart) {
  madLibraryName = SIX_NAMES_LIB;
  EXPECT_EQ(LoadMadOps(a), 0);
  EXPECT_NE(a.handle, nullptr);
  EXPECT_NE(a.decoderInit, nullptr);
  EXPECT_EQ(a.fDiv, nullptr);
  EXPECT_EQ(LoadMadOps(a), 0);
  // Not loaded again, not even when the right library is there now.
  madLibraryName = "libmad.so.0";
  EXPECT_EQ(LoadMadOps(a), 0);
  EXPECT_EQ(a.fDiv, nullptr);
}

// A library a package put into the working folder is never the one loaded.
TEST_F(MadLibrary, TheWorkingFolderIsNotSearched) {
  const fs::path work = root() + "/work";
  fs::create_directories(work / "lib");
  fs::copy_file(SIX_NAMES_LIB, work / "lib/libmad.so", fs::copy_options::overwrite_existing);
  fs::copy_file(SIX_NAMES_LIB, work / "libmad.so.0", fs::copy_options::overwrite_existing);
  oldCwd = fs::current_path();
  fs::current_path(work);
  ASSERT_EQ(LoadMadOps(b), 1);
  EXPECT_NE(b.fDiv, nullptr);
}

}  // namespace
