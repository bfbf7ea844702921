// A board folder of a given panel model for the video tests, remade for each test. board::root()
// is read once per process, so one folder serves the whole program (all suites).
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "platform/board.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"

class VideoBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The statics belong to this base class, so the suites derived from it share them; a later
    // suite finds the folder made and must keep it.
    if (folder_) return;
    folder_.emplace("gui_video");
    root_ = folder_->root("board");
  }

  static void makeBoard(int model, const std::string& extra_conf = "") {
    std::filesystem::remove_all(root_);
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(root_, model, 800, 480, 16, &error)) << error;
    // Appended after the tool has made the folder and before the settings are reloaded; in any
    // other order the extra lines would be lost or not read.
    if (!extra_conf.empty()) std::ofstream(root_ + "/board.conf", std::ios::app) << extra_conf;
    board::reload_settings();
    eeHwInfo.setModelCode(uint8_t(model));
  }

  // A file that is missing or cannot be opened gives an empty string, not an error, so a log just
  // removed by clearLog() reads as having no lines.
  static std::string slurp(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<uint8_t> bytes(const std::string& rel) {
    const std::string s = slurp(rel);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  static std::vector<std::string> lines(const std::string& rel) {
    std::vector<std::string> out;
    std::istringstream in(slurp(rel));
    // A newline at the end adds no empty entry: "a\nb\n" gives two lines.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Removing a log that does not exist is no error, so this may be called before anything was
  // logged.
  static void clearLog(const std::string& name) { std::filesystem::remove(root_ + "/log/" + name); }

  // Removed when the program ends.
  static inline std::optional<test_support::BoardDir> folder_;
  static inline std::string root_;
};
