/*
 * Builds throwaway board folders with makeBoard and makeCamera and checks what lands on disk: the
 * decoder node and register file each model gets, and how a camera becomes a raw frame file plus a
 * line in board.conf. Each case works in its own TestDir, so nothing carries over, but the camera
 * calls build on one another in order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools_board/test_dir.h"
#include "tools/board/board_tool.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so it shows up as a failed size or find
// check.
std::string text(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(BoardVideo, TheModelsDecoderHasItsNodeAndItsRegisterFile) {
  struct Case {
    int model;
    const char* node;
    const char* regs;
    uintmax_t size;
  } cases[] = {{35, "dev/tw2835", "dev/i2c-42", 512},
               {32, "dev/tw2835", "dev/i2c-42", 512},
               {7, "dev/5150a", "dev/i2c-5c", 256},
               {100, "dev/5150a", nullptr, 0}};
  for (const Case& c : cases) {
    TestDir t;
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(t.path(), c.model, 800, 480, 16, &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(t / c.node)) << c.model;
    // A null regs marks a model that must have neither register file.
    if (c.regs != nullptr) {
      EXPECT_EQ(fs::file_size(t / c.regs), c.size) << c.model;
    } else {
      EXPECT_FALSE(fs::exists(t / "dev/i2c-42") || fs::exists(t / "dev/i2c-5c"))
          << "no chip on model " << c.model;
    }
    EXPECT_FALSE(fs::exists(t / "dev/video0")) << "no camera unless asked";
  }
}

TEST(BoardVideo, ACameraIsAFileOfMovingFramesAndItsLine) {
  TestDir t;
  std::string error;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), board_tool::BoardSpec{}, &error)) << error;
  ASSERT_TRUE(board_tool::makeCamera(t.path(), 0, 32, 8, 4, &error)) << error;
  // The same index as the call before, with another size: frames and config line must both be
  // replaced, not added to.
  ASSERT_TRUE(board_tool::makeCamera(t.path(), 0, 320, 240, 3, &error)) << error;
  ASSERT_TRUE(board_tool::makeCamera(t.path(), 1, 16, 16, 2, &error)) << error;
  // Two bytes a pixel: 153600 bytes a frame, 460800 for the three frames.
  const size_t frame = 320 * 240 * 2;
  const std::string frames = text(t / "dev/video0");
  ASSERT_EQ(frames.size(), 3 * frame);
  EXPECT_NE(frames.substr(0, frame), frames.substr(frame, frame)) << "the pattern moves";
  EXPECT_EQ(fs::file_size(t / "dev/video1"), 16u * 16u * 2u * 2u);
  const std::string conf = text(t / "board.conf");
  // The leading newline ties the match to a whole line. The value after frames is 2 although three
  // frames were made.
  EXPECT_NE(conf.find("\nvideo0=320x240,palettes=3,frames=2\n"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("video0=32x8"), std::string::npos) << "the earlier line is replaced";
  EXPECT_NE(conf.find("\nvideo1=16x16,palettes=3,frames=2\n"), std::string::npos) << conf;
  EXPECT_FALSE(board_tool::makeCamera(t.path(), 2, 320, 240, 2, &error));
  EXPECT_FALSE(board_tool::makeCamera(t.path(), 0, 0, 240, 2, &error));
}

}  // namespace
