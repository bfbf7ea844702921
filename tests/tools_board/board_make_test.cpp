/*
 * Calls the board library directly on temporary folders and compares the files it makes with exact
 * sizes and bytes. The helpers read a file whole and decode little-endian numbers from it. The
 * tests go from the default board to what model and frame size decide, the touch calibration,
 * refused input, and what a remake or a power-on clears and keeps. Boards that must start from
 * nothing get a fresh TestDir, so that files of an earlier one cannot satisfy a check.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/tools_board/test_dir.h"
#include "tools/board/board_tool.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, so the tests assert the size before they
// index into the bytes.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24 would
// run into the sign bit of an int. The caller sees to it that at + 3 lies inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
// Signed, as the coefficients of the touch matrix are read through it.
int32_t les32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// lstat looks at the entry itself, so a link to a FIFO does not count as one.
bool isFifo(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(BoardMake, DefaultBoardHasEveryFolderAndDevice) {
  TestDir t;
  std::string error;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), board_tool::BoardSpec{}, &error)) << error;

  // The whole text is compared, so the order of the keys and the final line break count too.
  EXPECT_EQ(textOf(t / "board.conf"),
            "model=100\nfb=800x480x16\nsram=524288\nmtd_erase=65536\nmtd_page=2048\n");
  for (const char* folder : {"dev", "proc", "media", "disk", "log", "var", "work"})
    EXPECT_TRUE(fs::is_directory(t / folder)) << folder;
  EXPECT_EQ(fs::file_size(t / "dev/sram-mmap"), 524288u);
  EXPECT_EQ(fs::file_size(t / "dev/eeprom"), 256u);
  // 16 bits are two bytes a pixel, 768000 bytes in all.
  EXPECT_EQ(fs::file_size(t / "dev/fb0"), 800u * 480u * 2u);
  EXPECT_EQ(fs::file_size(t / "dev/dsp"), 0u);
  EXPECT_TRUE(fs::is_regular_file(t / "dev/mixer"));
  EXPECT_FALSE(fs::exists(t / "dev/sound/dsp"));
  // The raw flash partitions, erased: the largest logo in whole erase blocks, and the kernel's.
  for (auto [name, size] : {std::pair{"dev/mtd1", 262144u}, std::pair{"dev/mtd2", 4u << 20}}) {
    // In erase blocks of 65536 bytes, 262144 is 4 blocks and 4 << 20 is 64. Erased flash reads as
    // 0xFF, not as zero.
    const auto b = bytesOf(t / name);
    EXPECT_EQ(b.size(), size) << name;
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0xFF; })) << name;
  }
  for (const char* fifo : {"dev/ads7846", "dev/gpio_keyboard", "dev/mouse", "dev/tty1"})
    EXPECT_TRUE(isFifo(t / fifo)) << fifo;
  EXPECT_NE(textOf(t / "proc/meminfo").find("MemTotal:"), std::string::npos);
  EXPECT_NE(textOf(t / "proc/meminfo").find("MemFree:"), std::string::npos);
  // A new board lists no partition of a memory card (mmcblk) or of a disk (sda1).
  EXPECT_EQ(textOf(t / "proc/partitions").find("mmcblk"), std::string::npos);
  EXPECT_EQ(textOf(t / "proc/partitions").find("sda1"), std::string::npos);

  const std::string text = board_tool::describeBoard(t.path());
  EXPECT_NE(text.find("model 100"), std::string::npos);
  EXPECT_NE(text.find("800x480x16"), std::string::npos);
  EXPECT_EQ(text.find("missing"), std::string::npos) << text;
}

// The model decides the SRAM size; EEPROM and its SRAM shadow carry the same hardware block.
TEST(BoardMake, ModelSetsSramSizeAndHardwareBlock) {
  // SRAM and logo flash vary apart from each other: 24 and 110 both have 131072 bytes of SRAM but
  // differ in flash, and so do 200 and 255, which have no SRAM. Models 0 and 255 are the ends of
  // the range.
  struct Case {
    int model;
    uint32_t sram;
    uint32_t logo_flash;
  } cases[] = {{100, 524288, 262144}, {0, 524288, 262144},    {20, 262144, 262144},
               {24, 131072, 262144},  {110, 131072, 2097152}, {52, 32768, 262144},
               {234, 32768, 262144},  {200, 0, 2097152},      {255, 0, 262144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    TestDir t;
    std::string error;
    ASSERT_TRUE(board_tool::makeBoard(t.path(), c.model, 320, 240, 16, &error)) << error;
    EXPECT_EQ(textOf(t / "board.conf"), "model=" + std::to_string(c.model) + "\nfb=320x240x16\nsram=" +
                                            std::to_string(c.sram) + "\nmtd_erase=65536\nmtd_page=2048\n");
    EXPECT_EQ(fs::file_size(t / "dev/mtd1"), c.logo_flash) << "the model's largest logo";
    auto ee = bytesOf(t / "dev/eeprom");
    auto sram = bytesOf(t / "dev/sram-mmap");
    ASSERT_EQ(ee.size(), 256u);
    ASSERT_EQ(sram.size(), c.sram);
    // Byte 38 of the hardware block is the model, and bytes 48 to 51 are the SRAM size.
    EXPECT_EQ(ee[38], c.model);
    EXPECT_EQ(le32(ee, 48), c.sram);
    // Without SRAM the file is empty, and the checks below would read past its end.
    if (c.sram == 0) continue;
    // SRAM 0-255 is the EEPROM's image; the rest starts cleared.
    EXPECT_TRUE(std::equal(ee.begin(), ee.end(), sram.begin()));
    EXPECT_EQ(sram[38], c.model);
    EXPECT_TRUE(std::all_of(sram.begin() + 256, sram.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(BoardMake, IdentityTouchCalibration) {
  for (auto [w, h] : {std::pair{800, 480}, std::pair{320, 240}, std::pair{1024, 768}}) {
    SCOPED_TRACE(w);
    // The image comes straight from the function, so no board is made on disk here.
    auto ee = board_tool::eepromImage(100, w, h);
    std::vector<uint8_t> b(ee.begin(), ee.end());
    // Raw values at the screen's edges: x = 0, y = 0, x = W, y = H.
    EXPECT_EQ(le16(b, 96), 0);
    EXPECT_EQ(le16(b, 98), 0);
    EXPECT_EQ(le16(b, 100), w);
    EXPECT_EQ(le16(b, 102), h);
    uint32_t sum = 0;
    // The checksum is the plain sum of bytes 96 to 131, the four edge values and the matrix
    // together, stored right behind them at 132.
    for (size_t i = 96; i < 132; ++i) sum += b[i];
    EXPECT_EQ(le32(b, 132), sum);
    // No pressure threshold is stored.
    EXPECT_EQ(b[136], 0);
    // The matrix (bytes 104-131) maps every raw point onto itself.
    const uint8_t* m = b.data() + 104;
    // Seven numbers of four bytes fill the 28 bytes from 104 to 131. The last one divides both
    // sums, so it must not be zero.
    int32_t A = les32(m), B = les32(m + 4), C = les32(m + 8), D = les32(m + 12), E = les32(m + 16),
            F = les32(m + 20), Div = les32(m + 24);
    ASSERT_NE(Div, 0);
    // The origin leaves only the offsets C and F in the sums. The other two points, with x unlike
    // y, bring in the scale and would show swapped axes.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{123, 45}}) {
      EXPECT_EQ((A * x + B * y + C) / Div, x);
      EXPECT_EQ((D * x + E * y + F) / Div, y);
    }
  }
}

TEST(BoardMake, FrameSizeAndDepth) {
  // The bytes per pixel are bpp / 8, so 24 bits take three and not four: 64 x 48 x 3 = 9216.
  for (int bpp : {8, 16, 24, 32}) {
    TestDir t;
    ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 64, 48, bpp));
    EXPECT_EQ(fs::file_size(t / "dev/fb0"), 64u * 48u * unsigned(bpp / 8));
  }
}

TEST(BoardMake, RefusesBadModelsAndFrames) {
  // Each row spoils one value and keeps the others valid. 256 and -1 lie just outside the models 0
  // to 255.
  struct Case {
    int model, w, h, bpp;
  } cases[] = {{256, 800, 480, 16},  {-1, 800, 480, 16},  {100, 0, 480, 16}, {100, 800, -3, 16},
               {100, 5000, 480, 16}, {100, 800, 480, 12}, {100, 800, 480, 0}};
  for (const Case& c : cases) {
    TestDir t;
    std::string error;
    EXPECT_FALSE(board_tool::makeBoard(t.path(), c.model, c.w, c.h, c.bpp, &error));
    EXPECT_FALSE(error.empty());
    // A refusal must leave no board.conf behind, so a folder does not pass for a board after a
    // failed call.
    EXPECT_FALSE(fs::exists(t / "board.conf"));
  }
  std::string error;
  // The default spec is valid, so the empty path alone is the reason for this refusal.
  EXPECT_FALSE(board_tool::makeBoard("", board_tool::BoardSpec{}, &error));
}

// Making a board again resets the memories but keeps FIFOs that programs may hold open.
TEST(BoardMake, RemakeResetsMemoriesAndKeepsFifos) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 100, 800, 480, 16));
  struct stat before {};
  // The inode number tells whether the FIFO is still the same one. Had it been deleted and made
  // again under its name, a program holding it open would be cut off from new input.
  ASSERT_EQ(::stat((t / "dev/ads7846").c_str(), &before), 0);
  {
    // Opening for both in and out keeps the contents, where out alone would empty the file. Offset
    // 2000 lies behind the EEPROM's image and inside the smaller SRAM of model 20, so merely
    // shortening the file would leave the byte in place.
    std::fstream f(t / "dev/sram-mmap", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2000);
    f.put('\x7f');
  }
  // Model and frame size change as well, so the files must take new sizes: SRAM goes from 524288
  // to 262144 bytes.
  ASSERT_TRUE(board_tool::makeBoard(t.path(), 20, 320, 240, 8));
  struct stat after {};
  ASSERT_EQ(::stat((t / "dev/ads7846").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  auto sram = bytesOf(t / "dev/sram-mmap");
  ASSERT_EQ(sram.size(), 262144u);
  EXPECT_EQ(sram[2000], 0);
  EXPECT_EQ(sram[38], 20);
  EXPECT_EQ(fs::file_size(t / "dev/fb0"), 320u * 240u);
}

// A power-on (and so a remade board) finds var/ empty, as the panel finds its memory file system:
// pages, pictures and a pending remote touch of the last session are gone; nothing else of the board
// is touched, and a var/ that is a link is refused, not followed.
TEST(BoardMake, APowerOnEmptiesVarAndNothingElse) {
  TestDir t;
  ASSERT_TRUE(board_tool::makeBoard(t.path(), board_tool::BoardSpec{}));
  // var/sub shows that folders are emptied away too, and the file in work/ is the one that must
  // survive.
  for (const char* f :
       {"var/index.html", "var/hmi.jpg", "var/touchpos.dat", "var/sub/tmp.jpg", "work/HMI0.hmi"}) {
    fs::create_directories(fs::path(t / f).parent_path());
    std::ofstream(t / f) << "from the last session";
  }
  std::string error;
  ASSERT_TRUE(board_tool::powerOn(t.path(), &error)) << error;
  EXPECT_TRUE(fs::is_directory(t / "var"));
  EXPECT_TRUE(fs::is_empty(t / "var"));
  EXPECT_TRUE(fs::exists(t / "work/HMI0.hmi"));
  // The test did not write this page; it came with makeBoard and must outlast the power-on.
  EXPECT_TRUE(fs::exists(t / "home/index.html"));
  // var/ is filled once more to show that makeBoard empties it by itself.
  std::ofstream(t / "var/hmi.jpg") << "again";
  ASSERT_TRUE(board_tool::makeBoard(t.path(), board_tool::BoardSpec{}, &error)) << error;
  EXPECT_TRUE(fs::is_empty(t / "var"));

  TestDir elsewhere;
  std::ofstream(elsewhere / "keep") << "not the board's";
  // remove takes away a folder only when it is empty, which var/ is at this point. The link then
  // leads to a folder outside the board, whose file shows whether powerOn went through it.
  fs::remove(t / "var");
  fs::create_directory_symlink(elsewhere.path(), t / "var");
  EXPECT_FALSE(board_tool::powerOn(t.path(), &error));
  EXPECT_NE(error.find("is a link"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(elsewhere / "keep"));
}

TEST(BoardMake, ReplacesPlainFileWhereFifoBelongsButNotAFolder) {
  TestDir t;
  fs::create_directories(t / "dev");
  std::ofstream(t / "dev/mouse") << "old";
  ASSERT_TRUE(board_tool::makeBoard(t.path(), board_tool::BoardSpec{}));
  EXPECT_TRUE(isFifo(t / "dev/mouse"));

  TestDir u;
  // Here a folder stands where the FIFO belongs. The call must fail, and its message must name the
  // entry.
  fs::create_directories(u / "dev/tty1");
  std::string error;
  EXPECT_FALSE(board_tool::makeBoard(u.path(), board_tool::BoardSpec{}, &error));
  EXPECT_NE(error.find("tty1"), std::string::npos);
}

// The refused texts have a part too few or too many, a depth of 15, a negative or zero side,
// capital X, a trailing space, nothing at all, or a number too large for a 32-bit int.
TEST(BoardMake, ParseFrameSize) {
  struct Case {
    const char* text;
    bool ok;
    int w, h, bpp;
  } cases[] = {{"800x480x16", true, 800, 480, 16},
               {"320x240x8", true, 320, 240, 8},
               {"1x1x32", true, 1, 1, 32},
               {"800x480", false, 0, 0, 0},
               {"800x480x16x1", false, 0, 0, 0},
               {"800x480x15", false, 0, 0, 0},
               {"-800x480x16", false, 0, 0, 0},
               {"0x480x16", false, 0, 0, 0},
               {"800X480X16", false, 0, 0, 0},
               {"800x480x16 ", false, 0, 0, 0},
               {"", false, 0, 0, 0},
               {"99999999999x1x16", false, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The -1 values make a successful parse that left one of them unset fail the checks. After a
    // refusal the outputs are not looked at.
    int w = -1, h = -1, bpp = -1;
    EXPECT_EQ(board_tool::parseFrameSize(c.text, &w, &h, &bpp), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(bpp, c.bpp);
    }
  }
}

}  // namespace
