// Every input kept as a fuzzing fixture (seeds and inputs that once crashed) is run again through
// the fuzzed entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_pictures/fuzz_pictures.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"

namespace {

void replay(const std::string& sub, void (*entry)(const uint8_t*, size_t)) {
  const std::filesystem::path dir = std::filesystem::path(PICTURE_FUZZ_FIXTURES) / sub;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::vector<uint8_t> bytes = pictest::readFile(e.path().string());
    entry(bytes.data(), bytes.size());
    ++n;
  }
  EXPECT_GT(n, 0);
  // Nothing is left behind: the caches are empty and the temporary heap is given back.
  EXPECT_EQ(bgBufHash()->leastRecent(), nullptr);
  EXPECT_EQ(frmBufHash()->leastRecent(), nullptr);
  EXPECT_EQ(tempHeapObj.used(), 0u);
}

TEST(PictureFuzzFixtures, ReadBgData) { replay("readbgdata", fuzzReadBgData); }
TEST(PictureFuzzFixtures, LoadBmp) { replay("loadbmp", fuzzLoadBmp); }

}  // namespace
