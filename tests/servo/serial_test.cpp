/*
 * Checks how serial ports, the USB link and the extension UART are opened and configured.
 * Pseudo-terminals stand in for the devices: the test holds the far end and reads the settings
 * back with tcgetattr. Line modes and UART registers are judged by the simulator's gpio.log, which
 * is cleared just before the call under test so that it holds that call's writes alone. Framing is
 * also tested on a bare termios, because a pseudo-terminal does not keep every setting.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/gpio_sim.h"
#include "platform/serial_sim.h"
#include "servo/board_io.h"
#include "servo/serial.h"
#include "tests/servo/servo_fixture.h"

namespace servo_test {
namespace {

using namespace servo;

class ServoSerial : public ServoBoard {
 protected:
  // Both ends are closed before the base class takes the board down; descriptors from OpenComDev
  // go back through board::close_device, the test's own ends through plain close.
  void TearDown() override {
    for (int fd : masters_) ::close(fd);
    for (int fd : opened_) board::close_device(fd);
    ServoBoard::TearDown();
  }
  // The board's device as a pseudo-terminal whose far end the test holds.
  void pty(const char* device) {
    int m = board::sim::open_serial_pty(device);
    ASSERT_GE(m, 0) << device;
    masters_.push_back(m);
  }
  int open(const ComPortRecord& r) {
    int fd = OpenComDev(st_, r);
    // Only a descriptor above 0 counts as opened, so failed opens leave nothing to close in
    // TearDown.
    if (fd > 0) opened_.push_back(fd);
    return fd;
  }
  static termios attrs(int fd) {
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
  }
  // The defaults are 8 data bits, parity index 0, one stop bit and mode 0. Device 0 opens
  // /dev/ttyS1 and device 1 /dev/ttyS2, while the DefComInf record opens /dev/ttyS0.
  static ComPortRecord record(uint8_t device, uint32_t baud, uint8_t data = 8, uint8_t parity = 0,
                              uint8_t stop = 1, uint8_t mode = 0) {
    ComPortRecord r;
    r.deviceNo = device;
    r.workingMode = mode;
    r.dataBits = data;
    r.parity = parity;
    r.baud = baud;
    r.stopBits = stop;
    return r;
  }
  std::vector<int> masters_, opened_;
};

TEST_F(ServoSerial, OpensRawAtTheRecordsSettings) {
  pty("/dev/ttyS0");
  const int fd = open(DefComInf());
  ASSERT_GT(fd, 0);
  termios t = attrs(fd);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag, tcflag_t(IGNBRK | IGNPAR | IXANY));
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // With VMIN and VTIME both 0 a read returns at once with whatever is there.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

  // Bytes pass both ways unchanged (no CR/LF translation) and a read never waits.
  uint8_t in[4] = {0x5A, 0xA5, 0x0D, 0x0A};
  ASSERT_EQ(::write(masters_[0], in, 4), 4);
  // Since reads do not wait, the bytes need a moment to cross the pseudo-terminal first.
  usleep(20000);
  uint8_t got[8] = {};
  EXPECT_EQ(::read(fd, got, sizeof got), 4);
  EXPECT_EQ(0, memcmp(got, in, 4));
  // With nothing left, either 0 or -1 is a correct answer.
  EXPECT_LE(::read(fd, got, sizeof got), 0);
}

TEST_F(ServoSerial, SpeedsFromTheTableOnly) {
  pty("/dev/ttyS1");
  const int fd = open(record(0, 9600));
  ASSERT_GT(fd, 0);
  termios t = attrs(fd);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(set_speed(fd, 12345), 0);
  t = attrs(fd);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600)) << "a rate outside the table keeps the speed";
  EXPECT_EQ(set_speed(fd, 300), 1);
  t = attrs(fd);
  EXPECT_EQ(cfgetispeed(&t), speed_t(B300));
}

TEST(ServoSerialFraming, SizeParityStopBits) {
  struct Case {
    int data, stop;
    char parity;
    tcflag_t size, parenb, parodd, cstopb;
  } cases[] = {
      {7, 1, 'E', CS7, PARENB, 0, 0}, {8, 2, 'o', CS8, PARENB, PARODD, CSTOPB},
      {8, 2, 'S', CS8, 0, 0, CSTOPB},  // space: parity off, and the two stop bits still stand
      {8, 1, 's', CS8, 0, 0, 0},      {7, 2, 'n', CS7, 0, 0, CSTOPB},
      {8, 1, 'e', CS8, PARENB, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << c.parity << c.stop);
    termios t{};
    // Every field starts with a value the call has to change, CS6 being neither of the sizes asked
    // for, so a flag that is merely left alone fails the check. CREAD is the exception: it must
    // survive.
    t.c_cflag = CS6 | PARENB | PARODD | CSTOPB | CRTSCTS | CREAD;
    t.c_iflag = ICRNL | INPCK | ISTRIP | IXON;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_oflag = OPOST | ONLCR;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    ASSERT_EQ(serial_framing(t, c.data, c.stop, c.parity), 1);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & PARENB, c.parenb);
    if (c.parenb) {
      EXPECT_EQ(t.c_cflag & PARODD, c.parodd);  // meaningless without parity
    }
    EXPECT_EQ(t.c_cflag & CSTOPB, c.cstopb);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | CREAD), tcflag_t(CREAD));
    EXPECT_EQ(t.c_iflag, tcflag_t(IGNBRK | IGNPAR | IXANY));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
  testing::internal::CaptureStdout();
  termios t{};
  // Each call has one bad argument and two good ones, so each of the three messages belongs to its
  // own check.
  EXPECT_EQ(serial_framing(t, 6, 1, 'N'), 0);
  EXPECT_EQ(serial_framing(t, 8, 1, 'X'), 0);
  EXPECT_EQ(serial_framing(t, 8, 3, 'N'), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unsupported data size"), std::string::npos);
  EXPECT_NE(out.find("Unsupported parity"), std::string::npos);
  EXPECT_NE(out.find("Unsupported stop bits"), std::string::npos);
}

// On the port itself (a pseudo-terminal keeps 8 bits without parity whatever is asked).
TEST_F(ServoSerial, SpaceParityWithTwoStopBitsOnThePort) {
  pty("/dev/ttyS2");
  const int fd = open(record(1, 19200, 8, 1, 1));
  ASSERT_GT(fd, 0);
  termios t = attrs(fd);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  // Parity index 1 is odd. PARODD is read here because the pseudo-terminal drops PARENB but keeps
  // this flag.
  EXPECT_EQ(t.c_cflag & PARODD, tcflag_t(PARODD));
  // Goes from one stop bit to two, so CSTOPB must be set by this call, and the speed has to come
  // through the change untouched.
  ASSERT_EQ(set_Parity(fd, 8, 2, 'S'), 1);
  t = attrs(fd);
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
}

TEST_F(ServoSerial, RecordsThatNameNothingOpenNothing) {
  // All three devices exist, so the refusals below come from the records and not from a missing
  // port.
  for (const char* d : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}) pty(d);
  clearLog("gpio.log");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open(record(3, 9600)), -1) << "device 3 has no name";
  EXPECT_EQ(open(record(0, 9600, 8, 3)), -1) << "parity index 3";
  EXPECT_EQ(open(record(0, 9600, 6)), -1) << "6 data bits";
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Set Parity Error"), std::string::npos);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(lines("log/gpio.log").empty()) << "no line mode for a port that did not open";

  std::filesystem::remove(path("dev/ttyS0"));
  testing::internal::CaptureStdout();
  EXPECT_LE(open(DefComInf()), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Can't Open Serial Port"), std::string::npos);
}

TEST_F(ServoSerial, UsbLinkIsRawLikeASerialPort) {
  // Without the device the call gives 0; once the pseudo-terminal exists the same call succeeds
  // and leaves the descriptor in st_.usb_fd.
  EXPECT_EQ(init_usb(st_), 0);
  pty("/dev/ttygserial");
  ASSERT_EQ(init_usb(st_), 1);
  ASSERT_GE(st_.usb_fd, 0);
  termios t = attrs(st_.usb_fd);
  EXPECT_EQ(t.c_iflag, tcflag_t(IGNBRK | IGNPAR | IXANY));
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
}

// Line levels: RS-232 first set, second clear; RS-422 first clear, second set; RS-485 both clear.
TEST_F(ServoSerial, ModeLinesByModel) {
  struct Case {
    int model, com, mode, first, second, unit;
  } cases[] = {
      {95, 1, 2, 98, 100, 0},   {95, 0, 0, 103, 51, 0}, {112, 0, 1, 109, 110, 1},
      {112, 1, 0, 111, 112, 1}, {150, 0, 2, 80, 81, 0}, {150, 1, 1, 82, 83, 0},
      {100, 0, 1, 103, 51, 0},  {50, 0, 0, 10, 6, 0},   {50, 1, 2, 5, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " com" << c.com << " mode " << c.mode);
    remake(c.model);
    // Both lines start opposite to where the mode puts them.
    const int want_first = c.mode == 0, want_second = c.mode == 1;
    ASSERT_TRUE(board::sim::gpio_drive_line(c.unit, c.first, !want_first));
    ASSERT_TRUE(board::sim::gpio_drive_line(c.unit, c.second, !want_second));
    // Cleared after the lines are driven, so the log shows just the two writes of the mode change,
    // first line before second.
    clearLog("gpio.log");
    EXPECT_EQ(set_com_line_mode(st_, c.com, c.mode), 1);
    EXPECT_EQ(board::sim::gpio_line_level(c.unit, c.first), want_first);
    EXPECT_EQ(board::sim::gpio_line_level(c.unit, c.second), want_second);
    const auto log = lines("log/gpio.log");
    auto entry = [&](int line, int lv) {
      return "gpio " + std::to_string(c.unit) + "." + std::to_string(line) + " " + std::to_string(lv);
    };
    EXPECT_EQ(log, (std::vector<std::string>{entry(c.first, want_first), entry(c.second, want_second)}));
  }
  // Only com 0 and 1 and modes 0 to 2 exist; anything else gives 0.
  EXPECT_EQ(set_com_line_mode(st_, 2, 0), 0);
  EXPECT_EQ(set_com_line_mode(st_, 0, 3), 0);
}

TEST_F(ServoSerial, OpeningCom1SetsItsLineMode) {
  remake(95);
  pty("/dev/ttyS2");
  clearLog("gpio.log");
  ASSERT_GT(open(record(1, 9600, 8, 2, 1, 2)), 0);
  EXPECT_EQ(lines("log/gpio.log"), (std::vector<std::string>{"gpio 0.98 0", "gpio 0.100 0"}));
}

// Keeps the log lines whose address starts with 0x080000, the UART's registers, in the order
// written, and drops other GPIO traffic.
std::vector<std::string> xrWrites(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& l : log)
    if (l.rfind("word 0x080000", 0) == 0) out.push_back(l);
  return out;
}

// The log's form of one register write: offset 6 with value 0xBF gives "word 0x08000006
// 0x000000bf".
std::string xrWord(int offset, int value) {
  char buf[48];
  snprintf(buf, sizeof buf, "word 0x%08x 0x%08x", 0x08000000u + unsigned(offset), unsigned(value));
  return buf;
}

// The register sequence per channel: LCR saved, 0xBF, EFR 0x10, 0x80, 0x20, LCR back, IER 0, RHR
// read, MCR by mode.
std::vector<std::string> channelSequence(int base, int lcr, int mcr) {
  return {xrWord(base + 6, 0xBF), xrWord(base + 4, 0x10), xrWord(base + 6, 0x80), xrWord(base + 4, 0x20),
          xrWord(base + 6, lcr),  xrWord(base + 2, 0),    xrWord(base + 8, mcr)};
}

TEST_F(ServoSerial, ExtensionUartModes) {
  // Line-control registers hold a value the sequence must put back.
  ASSERT_TRUE(board::sim::gpio_write_register(0x08000000 + 6, 0x03));
  ASSERT_TRUE(board::sim::gpio_write_register(0x08000000 + 32 + 6, 0x1B));
  ASSERT_TRUE(board::sim::gpio_write_register(0x08000000 + 16 + 6, 0x07));
  ASSERT_TRUE(board::sim::gpio_write_register(0x08000000 + 48 + 6, 0x3B));

  clearLog("gpio.log");
  ASSERT_EQ(XR_SetupCommMode(3, 1), 1);
  // In modes 1 and 2 alike the first channel's MCR gets 0x80 and the second's 0x82, and the first
  // channel is finished before the second begins.
  auto want = channelSequence(0, 0x03, 0x80);
  auto second = channelSequence(32, 0x1B, 0x82);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(xrWrites(lines("log/gpio.log")), want);

  clearLog("gpio.log");
  ASSERT_EQ(XR_SetupCommMode(5, 2), 1);
  want = channelSequence(16, 0x07, 0x80);
  second = channelSequence(48, 0x3B, 0x82);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(xrWrites(lines("log/gpio.log")), want);

  clearLog("gpio.log");
  // Devices 4 and 2 are not on this UART, and modes 3 and -1 are out of range; all are refused
  // before any register is touched.
  for (auto [device, mode] : {std::pair{4, 0}, std::pair{3, 3}, std::pair{5, -1}, std::pair{2, 0}})
    EXPECT_EQ(XR_SetupCommMode(device, mode), -1);
  EXPECT_TRUE(lines("log/gpio.log").empty());

  auto w = board::PhysWindow::open(XR_REG_BASE, kXrWindow);
  ASSERT_TRUE(w);
  // The channels are 0 to 3, so for 4 the read gives 255 and the write is dropped without reaching
  // the log.
  EXPECT_EQ(XR_ReadReg(*w, 4, 0), 255);
  XR_WriteReg(*w, 4, 0, 1);
  EXPECT_TRUE(lines("log/gpio.log").empty());
  w->close();

  // With the device gone the register window cannot be opened, and a valid device and mode fail
  // with -1 too.
  std::filesystem::remove(path("dev/gpio"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(XR_SetupCommMode(3, 0), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("open mem err!"), std::string::npos);
}

}  // namespace
}  // namespace servo_test
