// The one speed routine of every serial port, on a pseudo-terminal: each rate of the table is set
// on both directions, a rate outside it changes nothing, and a descriptor that is no terminal fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_line.h"

namespace {

TEST(SerialLine, EachRateOfTheTableAndNoneOutsideIt) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto speeds = [&] {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return std::pair{::cfgetispeed(&t), ::cfgetospeed(&t)};
  };
  const std::pair<int64_t, speed_t> table[] = {{115200, B115200}, {38400, B38400}, {19200, B19200},
                                               {9600, B9600},     {4800, B4800},   {2400, B2400},
                                               {1200, B1200},     {300, B300}};
  ASSERT_EQ(board::kLineRates.size(), std::size(table));
  for (const auto& [baud, speed] : table) {
    EXPECT_EQ(board::set_speed(fd, baud), 1) << baud;
    EXPECT_EQ(speeds(), std::pair(speed, speed)) << baud;
  }
  for (int64_t outside : {57600LL, 0LL, -9600LL, 115200LL + (1LL << 32)}) {
    EXPECT_EQ(board::set_speed(fd, outside), 0) << outside;
    EXPECT_EQ(speeds(), std::pair(speed_t(B300), speed_t(B300))) << "unchanged by " << outside;
  }
  ::close(fd);
  ::close(master);

  const int file = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(board::set_speed(file, 9600), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("tcsetattr fd1"), std::string::npos);
  ::close(file);
}

}  // namespace
