/*
 * Checks that the simulated framebuffer answers its two information requests from the geometry in
 * board.conf, sizes the device file to hold the frame, and fails the request when the geometry is
 * malformed.
 */
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fb_sim.h"
#include "tests/platform_sim/sim_fixture.h"

using namespace board::sim;

namespace {

class FbSim : public SimBoard {};

TEST_F(FbSim, ScreenInformationFromBoardConf) {
  struct Case {
    const char* conf;
    uint32_t w, h, bits, start, page_offset;
  } cases[] = {
      {"fb=800x480x16\n", 800, 480, 16, 0, 0},
      {"fb=320x240x8\nfb_start=0xA0000123\n", 320, 240, 8, 0xA0000123, 0x123},
  };
  for (auto& c : cases) {
    write_conf(c.conf);
    // An empty file replaces the last case's, so the size checked below comes from this case's
    // requests alone. For 320x240x8 starting at 0xA0000123 that is 0x123 + 76,800 = 77,091 bytes.
    std::filesystem::remove(dir_ + "/dev/fb0");
    std::ofstream(dir_ + "/dev/fb0").close();
    int fd = board::open_device("/dev/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    ASSERT_EQ(board::device_ioctl(fd, "/dev/fb0", FBIOGET_VSCREENINFO, &var), 0);
    ASSERT_EQ(board::device_ioctl(fd, "/dev/fb0", FBIOGET_FSCREENINFO, &fix), 0);
    board::close_device(fd);
    EXPECT_EQ(var.xres, c.w);
    EXPECT_EQ(var.yres, c.h);
    EXPECT_EQ(var.bits_per_pixel, c.bits);
    EXPECT_EQ(fix.smem_start, c.start);
    EXPECT_EQ(fix.smem_len, c.w * c.h * c.bits / 8);
    EXPECT_EQ(fix.line_length, c.w * c.bits / 8);
    // The file grows so that a mapping of offset + frame never runs past its end.
    EXPECT_EQ(std::filesystem::file_size(dir_ + "/dev/fb0"), c.page_offset + fix.smem_len) << c.conf;
  }
}

TEST_F(FbSim, MalformedGeometryFails) {
  write_conf("fb=800x480x13\n");
  EXPECT_FALSE(fb_geometry().has_value());
  // Opening still succeeds with a depth of 13 bits; it is the information request that fails.
  // O_CREAT is needed because the fixture's SetUp makes no fb0.
  int fd = board::open_device("/dev/fb0", O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  fb_var_screeninfo var{};
  EXPECT_LT(board::device_ioctl(fd, "/dev/fb0", FBIOGET_VSCREENINFO, &var), 0);
  board::close_device(fd);
}

}  // namespace
