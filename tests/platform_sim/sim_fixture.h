// A board folder for the stand-in tests. board::root() is read once per process, so one folder
// serves the whole program; each test starts from fresh device files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board.h"
#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "tests/support/board_dir.h"

// Gives each test model 100, an empty log, default GPIO registers and a known EEPROM. Device files
// beyond these are left to the test, as the folder outlives it.
class SimBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.emplace("platform_sim");
    dir_ = folder_->root();
    std::filesystem::create_directories(dir_ + "/dev");
    std::filesystem::create_directories(dir_ + "/work");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    write_conf("model=100\nfb=800x480x16\n");
    std::filesystem::remove_all(dir_ + "/log");
    std::filesystem::remove(dir_ + "/i2c.conf");
    // The model must match the one written to board.conf above.
    ASSERT_TRUE(board::sim::init_gpio_file(100));
    std::vector<uint8_t> ee(256);
    // Byte i holds i ^ 0x5A, so neighbouring bytes differ and a wrong address shows: byte 10 is
    // 0x50.
    for (int i = 0; i < 256; ++i) ee[i] = uint8_t(i ^ 0x5A);
    ASSERT_TRUE(board::sim::init_eeprom_file(ee.data(), ee.size()));
  }

  static void write_conf(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the settings are read again.
    std::ofstream(dir_ + "/board.conf") << text;
    board::reload_settings();
  }
  static std::string slurp(const std::string& rel) {
    // A missing file gives an empty string, so a log never written has no lines.
    std::ifstream in(dir_ + "/" + rel);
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

  static inline std::optional<test_support::BoardDir> folder_;
  static inline std::string dir_;
};
