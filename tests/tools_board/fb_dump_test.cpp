/*
 * Writes raw bytes into a board's dev/fb0, has dumpFrameBuffer turn them into a PNG and decodes
 * that again with readPng, so colours are checked from end to end. Size and depth come from
 * makeBoard or from lines the tests put into board.conf, and an optional dev/fb0.cmap supplies a
 * palette. The frame bytes must be on disk before the dump is called.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/png_picture.h"
#include "tests/tools_board/test_dir.h"
#include "tools/board/board_tool.h"

namespace {

using test_support::Picture;
using test_support::readPng;

// The temporary stream closes at the end of the statement, so the bytes are flushed before a dump
// reads them. Truncating makes the file exactly as long as the vector, which the short-frame test
// relies on.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using Rgb = std::array<uint8_t, 3>;

TEST(FrameBufferDump, Rgb565PixelsLandWhereTheyAre) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 4, 3, 16));
  std::vector<uint8_t> fb(4 * 3 * 2, 0);
  // Stores the low byte first: 0xF800 becomes 00 F8. Pixel (3, 2) starts at byte (2 * 4 + 3) * 2 =
  // 22.
  auto put = [&](int x, int y, uint16_t v) {
    fb[(y * 4 + x) * 2] = uint8_t(v);
    fb[(y * 4 + x) * 2 + 1] = uint8_t(v >> 8);
  };
  put(0, 0, 0xF800);  // red
  put(1, 0, 0x07E0);  // green
  put(2, 0, 0x001F);  // blue
  put(3, 0, 0xFFFF);  // white
  put(3, 2, 0x8410);  // mid grey: r 16, g 32, b 16
  writeBytes(t / "dev/fb0", fb);

  std::string error;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(t.path(), t / "screen.png", &error)) << error;
  Picture pic;
  ASSERT_TRUE(readPng(t / "screen.png", &pic));
  ASSERT_EQ(pic.width, 4);
  ASSERT_EQ(pic.height, 3);
  EXPECT_EQ(pic.at(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pic.at(1, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(pic.at(2, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(pic.at(3, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(pic.at(0, 1), (Rgb{0, 0, 0}));
  // The narrow channels are widened to the full range: 16 of 5 bits gives 16 << 3 | 16 >> 2 = 132,
  // and 32 of 6 bits gives 32 << 2 | 32 >> 4 = 130.
  EXPECT_EQ(pic.at(3, 2), (Rgb{132, 130, 132}));
}

TEST(FrameBufferDump, EightBitIsGreyUntilAPaletteIsSet) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 3, 1, 8));
  writeBytes(t / "dev/fb0", {0, 7, 200});
  Picture pic;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(t.path(), t / "grey.png"));
  ASSERT_TRUE(readPng(t / "grey.png", &pic));
  EXPECT_EQ(pic.at(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(pic.at(1, 0), (Rgb{7, 7, 7}));
  EXPECT_EQ(pic.at(2, 0), (Rgb{200, 200, 200}));

  // A palette of 8 entries (and a stray byte): index 7 takes its colour, 200 stays grey.
  std::vector<uint8_t> cmap(8 * 3 + 1, 0);
  // Entry n starts at byte 3 * n in the order red, green, blue, so index 7 fills bytes 21 to 23.
  cmap[7 * 3] = 10;
  cmap[7 * 3 + 1] = 20;
  cmap[7 * 3 + 2] = 30;
  writeBytes(t / "dev/fb0.cmap", cmap);
  ASSERT_TRUE(board_tool::dumpFrameBuffer(t.path(), t / "pal.png"));
  ASSERT_TRUE(readPng(t / "pal.png", &pic));
  EXPECT_EQ(pic.at(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(pic.at(1, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(pic.at(2, 0), (Rgb{200, 200, 200}));
}

TEST(FrameBufferDump, DeepFramesAreBgrBytes) {
  for (int bpp : {24, 32}) {
    TestDir t;
    ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 2, 1, bpp));
    // The 99 is the fourth byte of each 32-bit pixel and must not show in the picture, so both
    // depths expect the same colours.
    std::vector<uint8_t> fb =
        bpp == 24 ? std::vector<uint8_t>{1, 2, 3, 4, 5, 6} : std::vector<uint8_t>{1, 2, 3, 99, 4, 5, 6, 99};
    writeBytes(t / "dev/fb0", fb);
    Picture pic;
    ASSERT_TRUE(board_tool::dumpFrameBuffer(t.path(), t / "deep.png"));
    ASSERT_TRUE(readPng(t / "deep.png", &pic));
    EXPECT_EQ(pic.at(0, 0), (Rgb{3, 2, 1}));
    EXPECT_EQ(pic.at(1, 0), (Rgb{6, 5, 4}));
  }
}

TEST(FrameBufferDump, FrameStartsAtThePageOffset) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 2, 1, 8));
  // Appended, so the geometry written by makeBoard stays. The frame is expected at byte 0x10 = 16;
  // the 0xEE filler before it would show if reading began at byte 0.
  std::ofstream(t / "board.conf", std::ios::app) << "fb_start=0xA0000010\n";
  std::vector<uint8_t> fb(16 + 2, 0xEE);
  fb[16] = 1;
  fb[17] = 2;
  writeBytes(t / "dev/fb0", fb);
  Picture pic;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(t.path(), t / "off.png"));
  ASSERT_TRUE(readPng(t / "off.png", &pic));
  EXPECT_EQ(pic.at(0, 0), (Rgb{1, 1, 1}));
  EXPECT_EQ(pic.at(1, 0), (Rgb{2, 2, 2}));
}

TEST(FrameBufferDump, RefusesShortFrameOrMissingGeometry) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 10, 10, 16));
  // 10 x 10 pixels of 16 bits need 200 bytes, so this frame is one byte short.
  writeBytes(t / "dev/fb0", std::vector<uint8_t>(199, 0));
  std::string error;
  EXPECT_FALSE(board_tool::dumpFrameBuffer(t.path(), t / "short.png", &error));
  EXPECT_NE(error.find("fb0"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(t / "short.png"));

  // Opened without append, this replaces the whole config; the fb line now lacks its depth.
  std::ofstream(t / "board.conf") << "model=100\nfb=10x10\n";
  EXPECT_FALSE(board_tool::dumpFrameBuffer(t.path(), t / "nogeo.png", &error));
  EXPECT_NE(error.find("board.conf"), std::string::npos);

  // A folder where the picture should go.
  writeBytes(t / "dev/fb0", std::vector<uint8_t>(200, 0));
  // Frame and geometry are complete again, which leaves the output path as the only reason to
  // refuse.
  std::ofstream(t / "board.conf") << "fb=10x10x16\n";
  EXPECT_FALSE(board_tool::dumpFrameBuffer(t.path(), t / "dev", &error));
}

}  // namespace
