/*
 * Checks board input on two levels: the encoders byte by byte, and the feed functions that send
 * such records into the device FIFOs of a board folder. A FifoReader has to be open before a FIFO
 * is fed, since feeding without a reader is refused; drain then returns what arrived. Remote touch
 * differs: it leaves its record in a plain file under var and needs no reader.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "tests/tools_board/test_dir.h"
#include "tools/board/board_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Plays the panel program: holds a device FIFO open read-write, as the platform layer opens it.
class FifoReader {
 public:
  // On Linux a FIFO opened read-write does not wait for a peer and keeps a write end of its own,
  // so an empty pipe reads as "try again" and not as end of file. Tests check ok() first, as a
  // failed open leaves a negative descriptor.
  explicit FifoReader(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK)) {}
  ~FifoReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Reads until nothing is waiting; the non-blocking descriptor then returns -1 and ends the loop.
  // The 64 rounds cap it at 256 KiB. An empty result means no bytes arrived.
  Bytes drain() {
    Bytes out;
    uint8_t buf[4096];
    for (int i = 0; i < 64; ++i) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  int fd_;
};

class BoardInput : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so tests can count on the board being
  // there.
  void SetUp() override { ASSERT_TRUE(board_tool::makeBoard(dir_.path(), board_tool::BoardSpec{})); }
  TestDir dir_;
};

TEST(InputRecords, TouchRecordLayout) {
  // Four little-endian 16-bit fields: pen, x, y, stamp. The negative y of -2 is stored as FE FF.
  EXPECT_EQ(board_tool::encodeTouch({1, 0x0123, -2, 0xBEEF}),
            (std::array<uint8_t, 8>{0x01, 0x00, 0x23, 0x01, 0xFE, 0xFF, 0xEF, 0xBE}));
}

TEST(InputRecords, TapIsTwoDownSamplesThenUp) {
  auto s = board_tool::tapSamples(100, 200, 65534);
  ASSERT_EQ(s.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s[i].pen, 1);
    EXPECT_EQ(s[i].x, 100);
    EXPECT_EQ(s[i].y, 200);
  }
  EXPECT_EQ(s[2].pen, 0);
  // Stamps count up and wrap like the driver's 16-bit clock.
  EXPECT_EQ(s[0].stamp, 65534);
  EXPECT_EQ(s[1].stamp, 65535);
  EXPECT_EQ(s[2].stamp, 0);
}

TEST(InputRecords, DragRunsFromStartToEnd) {
  // Five steps include both ends, so x moves by (50 - 10) / 4 = 10 and y by (100 - 300) / 4 = -50.
  // The sixth sample lifts the pen.
  auto s = board_tool::dragSamples(10, 300, 50, 100, 5, 7);
  ASSERT_EQ(s.size(), 6u);
  const int xs[] = {10, 20, 30, 40, 50}, ys[] = {300, 250, 200, 150, 100};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s[i].pen, 1);
    EXPECT_EQ(s[i].x, xs[i]);
    EXPECT_EQ(s[i].y, ys[i]);
    EXPECT_EQ(s[i].stamp, 7 + i);
  }
  EXPECT_EQ(s[5].pen, 0);
  // Fewer than two steps still gives start and end.
  auto two = board_tool::dragSamples(0, 0, 9, 9, 0, 0);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[1].x, 9);
}

TEST(InputRecords, MousePacketSignsAndWheel) {
  // The first byte holds 0x08, the buttons in its low three bits, 0x10 for a negative dx and 0x20
  // for a negative dy. With both at -255 and buttons 7 that is 0x3F; the low byte of -255 is 0x01,
  // so only the sign bit tells it from 1.
  struct Case {
    int dx, dy;
    uint8_t buttons;
    int8_t wheel;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {0, 0, 0, 0, {0x08, 0, 0, 0}},
      {5, 3, 1, 0, {0x09, 5, 3, 0}},
      {-5, 3, 0, 0, {0x18, 0xFB, 3, 0}},
      {5, -3, 0, -1, {0x28, 5, 0xFD, 0xFF}},
      {-255, -255, 7, 1, {0x3F, 0x01, 0x01, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(board_tool::encodeMouse(c.dx, c.dy, c.buttons, c.wheel), c.bytes);
}

TEST(InputRecords, KeyAndRemoteTouchLayouts) {
  EXPECT_EQ(board_tool::encodeKey(true, 0x41, 2, 3), (std::array<uint8_t, 4>{1, 0x41, 2, 3}));
  EXPECT_EQ(board_tool::encodeKey(false, 0x41), (std::array<uint8_t, 4>{0, 0x41, 0, 0}));
  // Three little-endian 32-bit words: a 1, then x and y, with -5 stored as FB FF FF FF.
  EXPECT_EQ(board_tool::encodeRemoteTouch(-5, 0x0102),
            (std::array<uint8_t, 12>{1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0, 0}));
}

TEST_F(BoardInput, TapReachesTheTouchFifo) {
  FifoReader reader(dir_ / "dev/ads7846");
  ASSERT_TRUE(reader.ok());
  std::string error;
  ASSERT_TRUE(board_tool::feedTouch(dir_.path(), board_tool::tapSamples(3, 4, 9), &error)) << error;
  // Three records with stamps 9, 10 and 11; the last has pen 0 but repeats the position.
  EXPECT_EQ(reader.drain(),
            (Bytes{1, 0, 3, 0, 4, 0, 9, 0, 1, 0, 3, 0, 4, 0, 10, 0, 0, 0, 3, 0, 4, 0, 11, 0}));
}

// More records than one atomic pipe write holds arrive whole and in order.
TEST_F(BoardInput, LongDragArrivesWhole) {
  FifoReader reader(dir_ / "dev/ads7846");
  ASSERT_TRUE(reader.ok());
  // 1000 steps and the pen-up make 1001 records, 8008 bytes, while Linux writes at most 4096 bytes
  // to a pipe atomically.
  auto samples = board_tool::dragSamples(0, 0, 799, 479, 1000, 0);
  ASSERT_TRUE(board_tool::feedTouch(dir_.path(), samples));
  Bytes got = reader.drain();
  ASSERT_EQ(got.size(), samples.size() * 8);
  for (size_t i = 0; i < samples.size(); ++i) {
    auto want = board_tool::encodeTouch(samples[i]);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin() + i * 8)) << i;
  }
}

TEST_F(BoardInput, KeyMouseAndKeyboardReachTheirFifos) {
  FifoReader keys(dir_ / "dev/gpio_keyboard"), mouse(dir_ / "dev/mouse"), tty(dir_ / "dev/tty1");
  ASSERT_TRUE(keys.ok() && mouse.ok() && tty.ok());
  ASSERT_TRUE(board_tool::feedKey(dir_.path(), 0x21, 3));
  // A repeat of 3 gives three press records but a single release.
  EXPECT_EQ(keys.drain(), (Bytes{1, 0x21, 0, 0, 1, 0x21, 0, 0, 1, 0x21, 0, 0, 0, 0x21, 0, 0}));
  ASSERT_TRUE(board_tool::feedMouse(dir_.path(), -1, 2, 1, 0));
  EXPECT_EQ(mouse.drain(), (Bytes{0x19, 0xFF, 2, 0}));
  // Carriage return and escape sequence must pass through unchanged.
  ASSERT_TRUE(board_tool::feedKeyboard(dir_.path(), "ab\r\x1b[A"));
  EXPECT_EQ(tty.drain(), (Bytes{'a', 'b', '\r', 0x1b, '[', 'A'}));
}

TEST_F(BoardInput, NothingIsWrittenWithoutAReader) {
  std::string error;
  // No reader is open yet, so these calls have to fail and not wait for one.
  EXPECT_FALSE(board_tool::feedTouch(dir_.path(), board_tool::tapSamples(1, 1, 0), &error));
  EXPECT_NE(error.find("ads7846"), std::string::npos);
  EXPECT_FALSE(board_tool::feedKey(dir_.path(), 1, 1, &error));
  EXPECT_FALSE(board_tool::feedMouse(dir_.path(), 1, 1, 0, 0, &error));
  // Out-of-range mouse movement is refused before any device is touched.
  FifoReader mouse(dir_ / "dev/mouse");
  // With a reader open, the range is the only reason left to refuse; 255 is the largest movement
  // the encoder test uses.
  EXPECT_FALSE(board_tool::feedMouse(dir_.path(), 256, 0, 0, 0, &error));
  EXPECT_TRUE(mouse.drain().empty());
}

TEST_F(BoardInput, RefusesADeviceThatIsNoFifo) {
  // Puts a regular file where the FIFO was, so the path exists but is of the wrong kind.
  std::filesystem::remove(dir_ / "dev/tty1");
  std::ofstream(dir_ / "dev/tty1") << "";
  std::string error;
  EXPECT_FALSE(board_tool::feedKeyboard(dir_.path(), "x", &error));
  EXPECT_NE(error.find("not a FIFO"), std::string::npos);
}

TEST_F(BoardInput, RemoteTouchIsAPendingRecord) {
  ASSERT_TRUE(board_tool::feedRemoteTouch(dir_.path(), 10, 20));
  std::ifstream in(dir_ / "var/touchpos.dat", std::ios::binary);
  Bytes got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(got, (Bytes{1, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0}));
  // No temporary file may be left beside the finished record.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "var/.touchpos.dat.tmp"));
}

}  // namespace
