// A board folder made by the board tool for the board I/O tests. board::root() is read once per
// process, so every test of a program uses one folder, remade for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "platform/board.h"
#include "platform/gpio_sim.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"

// Base for the board tests: SetUp gives each test a fresh model 100 board at the same path, and
// the helpers read back the files that the code under test leaves there.
class BoardIo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.emplace("gui_boardio");
    base_ = folder_->path();
    root_ = folder_->root("board");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override { makeBoard(100); }

  // The order matters: extra_conf must be in board.conf before reload_settings reads it, and the
  // GPIO file needs the new folder. A test may call this again to change model; everything written
  // to the old board is then gone.
  static void makeBoard(int model, const std::string& extra_conf = "") {
    std::filesystem::remove_all(root_);
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(root_, model, 800, 480, 16, &error)) << error;
    if (!extra_conf.empty()) std::ofstream(root_ + "/board.conf", std::ios::app) << extra_conf;
    board::reload_settings();
    ASSERT_TRUE(board::sim::init_gpio_file(model, root_));
    eeHwInfo.setModelCode(uint8_t(model));
    VPLCErrInfo::clearErrorInfo(20);
  }

  // A file that cannot be opened gives an empty string, so lines() and eeprom() come back empty
  // too.
  static std::string slurp(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> lines(const std::string& rel) {
    std::vector<std::string> out;
    std::istringstream in(slurp(rel));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static std::vector<uint8_t> eeprom() {
    std::string s = slurp("dev/eeprom");
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  // Removing a log that does not exist is no error.
  static void clearLog(const std::string& name) { std::filesystem::remove(root_ + "/log/" + name); }

  static inline std::optional<test_support::BoardDir> folder_;
  static inline std::string base_, root_;
};
