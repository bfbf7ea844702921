/*
 * Checks the frame-buffer device by opening it on a simulated board, drawing through the mapped
 * memory and reading the result back, either as a PNG made by the board tool or as the raw device
 * file. The global KvDispDev is shared by all tests, so the fixture closes it after each one. The
 * size getters answer 0 while it is closed.
 */
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "gui/base/VSysInfo.h"
#include "gui/screen/VKvDispDev.h"
#include "tests/gui_boardio/boardio_fixture.h"

namespace {

class DispDev : public BoardIo {
 protected:
  void TearDown() override { KvDispDev.closeDev(); }
};

// RGB of pixel (x, y) of a PNG file; false when it cannot be read.
bool pngPixel(const std::string& path, int x, int y, uint8_t rgb[3]) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on img.format, so the format has to be set first.
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
  // Rows are packed without padding at 3 bytes a pixel: in an 800-wide image (105, 55) starts at
  // (55 * 800 + 105) * 3 = 132315.
  const uint8_t* p = px.data() + (size_t(y) * img.width + size_t(x)) * 3;
  rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
  return true;
}

TEST_F(DispDev, ClosedDeviceReadsAsZero) {
  EXPECT_EQ(KvDispDev.get_lcd_width(), 0);
  EXPECT_EQ(KvDispDev.get_lcd_height(), 0);
  EXPECT_EQ(KvDispDev.get_lcd_colorbits(), 0);
  EXPECT_EQ(VSysInfo::getFixSystemInfo(), 0);
  EXPECT_EQ(system_info.frameBytes, 0);
  EXPECT_STREQ(KvDispDev.devName, "/dev/fb0");

  // With the device file gone the open must fail and leave the sizes at 0.
  std::filesystem::remove(root_ + "/dev/fb0");
  EXPECT_EQ(KvDispDev.openDev(), 0);
  EXPECT_EQ(KvDispDev.get_lcd_width(), 0);
  EXPECT_LE(KvDispDev.fd, 0);
}

TEST_F(DispDev, MapsTheFrameAndAPatternShowsInTheDump) {
  ASSERT_EQ(KvDispDev.openDev(), 1);
  EXPECT_EQ(KvDispDev.get_lcd_width(), 800);
  EXPECT_EQ(KvDispDev.get_lcd_height(), 480);
  EXPECT_EQ(KvDispDev.get_lcd_colorbits(), 16);
  EXPECT_EQ(KvDispDev.pageOffset, 0u);
  EXPECT_EQ(VSysInfo::getFixSystemInfo(), 16);
  EXPECT_EQ(system_info.lcdWidth, 800);
  EXPECT_EQ(system_info.frameBytes, 800 * 480 * 2);

  // A red square at (100, 50)-(109, 59): RGB565 0xF800, low byte first.
  uint8_t* fb = KvDispDev.frameMemory();
  for (int y = 50; y < 60; ++y)
    for (int x = 100; x < 110; ++x) {
      fb[(y * 800 + x) * 2] = 0x00;
      fb[(y * 800 + x) * 2 + 1] = 0xF8;
    }
  std::string png = base_ + "/dump.png";
  std::string error;
  ASSERT_TRUE(board_tool::dumpFrameBuffer(root_, png, &error)) << error;
  uint8_t rgb[3];
  ASSERT_TRUE(pngPixel(png, 105, 55, rgb));
  // Red has only 5 bits in RGB565, so the exact 8-bit value depends on how the dump widens it;
  // 0xF8 is the least it can be.
  EXPECT_GE(rgb[0], 0xF8);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
  // The first column right of the square, which catches a shift by one.
  ASSERT_TRUE(pngPixel(png, 110, 55, rgb));
  EXPECT_EQ(rgb[0], 0);
}

TEST_F(DispDev, PageOffsetShiftsTheFrameInTheMapping) {
  makeBoard(100, "fb_start=0xA3F00180\n");
  ASSERT_EQ(KvDispDev.openDev(), 1);
  // The offset is what 0xA3F00180 leaves over within a 4096-byte page: 0x180.
  EXPECT_EQ(KvDispDev.pageOffset, 0x180u);
  EXPECT_EQ(KvDispDev.mapLength(), 0x180u + 800 * 480 * 2);
  EXPECT_EQ(KvDispDev.frameMemory(), KvDispDev.mapAddr + 0x180);
  KvDispDev.frameMemory()[0] = 0x5A;
  // The last byte of the frame shows that the mapping covers the offset as well as the picture.
  KvDispDev.frameMemory()[800 * 480 * 2 - 1] = 0xA5;
  KvDispDev.closeDev();
  std::string fb = slurp("dev/fb0");
  ASSERT_EQ(fb.size(), 0x180u + 800 * 480 * 2);
  EXPECT_EQ(uint8_t(fb[0x180]), 0x5A);
  EXPECT_EQ(uint8_t(fb.back()), 0xA5);
  EXPECT_EQ(KvDispDev.get_lcd_width(), 0);
}

}  // namespace
