// A simulated board for the project-file tests, made afresh for each test, with the working
// directory inside it (board::root() is read once per process, so every test of a program uses one
// folder). The removable disks are plain folders disk/sd, disk/usb1 and disk/usb2.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "platform/board.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"

namespace prjfile_test {

class PrjBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.emplace("gui_prjfile");
    base_ = folder_->path();
    root_ = folder_->root("board");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    makeBoard(100);
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    std::filesystem::current_path(cwd_);
  }

  // The board of `model`, the working directory its work folder.
  static void makeBoard(int model) {
    std::filesystem::current_path(base_);
    std::filesystem::remove_all(root_);
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(root_, model, 800, 480, 16, &error)) << error;
    board::reload_settings();
    eeHwInfo.setModelCode(static_cast<uint8_t>(model));
    for (const char* d : {"disk/sd", "disk/usb1", "disk/usb2"})
      std::filesystem::create_directories(root_ + "/" + d);
    std::filesystem::current_path(root_ + "/work");
    VSysHeapRecord::init();
    for (int i = 0; i < 64; ++i) VPLCErrInfo::clearErrorInfo(i);
  }

  static std::string at(const std::string& rel) { return root_ + "/" + rel; }
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Open descriptors of this process.
  static int openFds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  static inline std::optional<test_support::BoardDir> folder_;
  static inline std::string base_, root_;
  std::filesystem::path cwd_;
};

}  // namespace prjfile_test
