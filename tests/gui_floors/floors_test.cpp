// gui's floors: the tree as it stands keeps them, and the check sees what would break them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/gui_floors/floor_check.h"
#include "tests/support/board_dir.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A tree of its own: gui/floors.txt and the files given, path -> text.
class FloorTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    root_ = folder_.path();
  }

  void put(const std::string& path, const std::string& text) {
    const fs::path p = root_ / path;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // The real table of the project, as the tree's own.
  void putRealTable() {
    std::ifstream in(std::string(PANEL_SOURCE_DIR) + "/gui/floors.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    put("gui/floors.txt", text);
  }
  std::vector<std::string> check() const { return floors::check(root_.string()); }

  test_support::BoardDir folder_{"floors"};
  fs::path root_;
};

TEST(Floors, EveryIncludeUnderGuiKeepsTheFloors) {
  const std::vector<std::string> breaches = floors::check(PANEL_SOURCE_DIR);
  EXPECT_TRUE(breaches.empty()) << joined(breaches);
}

TEST(Floors, TheTableNamesEveryFolderFromTheGroundUp) {
  const std::map<std::string, int> t = floors::readTable(std::string(PANEL_SOURCE_DIR) + "/gui/floors.txt");
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.at("base"), 1);
  EXPECT_LT(t.at("registers"), t.at("graphics"));
  EXPECT_LT(t.at("regcomm"), t.at("services"));
  EXPECT_LT(t.at("widget"), t.at("components"));
  EXPECT_LT(t.at("components"), t.at("screen"));
  EXPECT_LT(t.at("screen"), t.at("."));
}

TEST_F(FloorTree, AnUpwardIncludeOfTheRealTableFails) {
  putRealTable();
  put("gui/base/VProbe.h",
      "#pragma once\n#include \"gui/base/VList.h\"\n#include \"gui/screen/VWindow.h\"\n");
  EXPECT_EQ(check(),
            (std::vector<std::string>{
                "gui/base/VProbe.h:3: base (floor 1) includes gui/screen/VWindow.h of screen (floor 10)"}));
}

TEST_F(FloorTree, DownwardAndOwnFolderIncludesPass) {
  putRealTable();
  put("gui/screen/VProbe.cpp",
      "#include \"gui/screen/VWindow.h\"\n#include \"gui/base/VList.h\"\n#include <vector>\n");
  put("gui/main.cpp", "#include \"gui/VGuiEntry.h\"\n#include \"gui/screen/VKvHmiScr.h\"\n");
  EXPECT_TRUE(check().empty()) << joined(check());
}

TEST_F(FloorTree, BreachesThatTheCheckNames) {
  put("gui/floors.txt", "# ground first\n1 base\n2 graphics media\n3 screen\n4 .\n");
  const struct {
    const char* path;
    const char* text;
    std::vector<const char*> breaches;
  } cases[] = {
      // Two folders of one floor include each other no more than a lower one includes a higher one.
      {"gui/graphics/A.h",
       "#include \"gui/media/B.h\"\n",
       {"gui/graphics/A.h:1: graphics (floor 2) includes gui/media/B.h of media (floor 2)"}},
      {"gui/screen/C.h",
       "  #  include <gui/VGuiEntry.h>\n",
       {"gui/screen/C.h:1: screen (floor 3) includes gui/VGuiEntry.h of . (floor 4)"}},
      // A folder that the table does not name is on no floor: what it includes, and what includes it.
      {"gui/extra/D.h",
       "#include \"gui/base/E.h\"\n",
       {"gui/extra/: a folder on no floor",
        "gui/extra/D.h:1: extra (no floor) includes gui/base/E.h of base (floor 1)"}},
      {"gui/base/F.h",
       "#include \"gui/extra/D.h\"\n",
       {"gui/base/F.h:1: base (floor 1) includes gui/extra/D.h of extra (no floor)"}},
      // A header found beside the file escapes the folder test.
      {"gui/base/G.h", "#include \"E.h\"\n", {"gui/base/G.h:1: includes E.h by a path relative to the file"}},
      {"gui/base/E.h", "#include <cstdint>\n#include \"shared/byteio.h\"\n", {}},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    put(c.path, c.text);
    want.insert(want.end(), c.breaches.begin(), c.breaches.end());
  }
  std::vector<std::string> got = check();
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(FloorTree, WithoutATableEverythingFails) {
  put("gui/base/A.h", "#pragma once\n");
  EXPECT_EQ(check(), (std::vector<std::string>{"gui/floors.txt: no floors"}));
}

}  // namespace
