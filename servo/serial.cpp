#include "servo/serial.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/board.h"
#include "platform/serial_line.h"
#include "servo/board_io.h"

namespace servo {
namespace {

// Indexed by the record's parity number: 0 is N, 1 is O, 2 is E. OpenComDev refuses larger numbers
// before it indexes here.
constexpr const char kParityNames[] = "NOE";

constexpr int kXrChannelBase[4] = {0, 32, 16, 48};
constexpr int kXrLcr = 3;
constexpr int kXrMcr = 4;

// Modem-control values of the two channels by (device, mode).
struct XrSetting {
  int device;
  int mode;
  int channel[2];
  uint8_t mcr[2];
};
// The two devices mirror each other: mode 1 gives 0x80 to the first channel of device 3 but to the
// second channel of device 5, and mode 2 the reverse.
constexpr XrSetting kXrSettings[] = {
    {3, 0, {0, 1}, {0x82, 0x82}}, {3, 1, {0, 1}, {0x80, 0x82}}, {3, 2, {0, 1}, {0x82, 0x80}},
    {5, 0, {2, 3}, {0x82, 0x82}}, {5, 1, {2, 3}, {0x82, 0x80}}, {5, 2, {2, 3}, {0x80, 0x82}},
};

// Drives the two lines and reads them back.
int drive_lines(const ServoState& st, int com, const char* mode, bool first, bool second) {
  ModeLines l = com_mode_lines(st.model, com);
  // Both lines are driven even when the first call returns 0, and the result is 1 only if both
  // calls returned nonzero. The values read back go to the console line and do not affect the
  // result.
  int a = first ? set_gpio(st, l.first) : clr_gpio(st, l.first);
  int b = second ? set_gpio(st, l.second) : clr_gpio(st, l.second);
  console("com%d %s mode: gpio%d=%d gpio%d=%d\n", com, mode, l.first, read_gpio(st, l.first), l.second,
          read_gpio(st, l.second));
  return (a && b) ? 1 : 0;
}

}  // namespace

// The order is the record's device number, not the tty number: 0 and 1 are COM0 and COM1 on ttyS1
// and ttyS2, and 2 is the PC-link port on ttyS0.
const std::array<const char*, 3> ComDevNames = {"/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS0"};

ComPortRecord DefComInf() {
  ComPortRecord r;
  r.deviceNo = 2;
  r.workingMode = kLineRs232;
  r.dataBits = 8;
  r.parity = 0;
  r.baud = 115200;
  r.stopBits = 1;
  return r;
}

int OpenDev(const char* path) {
  int fd = board::open_device(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    console("Can't Open Serial Port\n");
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

int set_speed(int fd, uint32_t baud) { return board::set_speed(fd, baud); }

int serial_framing(termios& opt, int databits, int stopbits, char parity) {
  const board::FramingFault f = board::serial_framing(opt, databits, stopbits, parity);
  if (f == board::FramingFault::None) return 1;
  console("%s", board::framing_fault_text(f));
  return 0;
}

int set_Parity(int fd, int databits, int stopbits, char parity) {
  termios opt{};
  if (::tcgetattr(fd, &opt) != 0) {
    console("SetupSerial 1\n");
    return 0;
  }
  // Runs before the flush and tcsetattr, so an unsupported value leaves the port's settings and
  // its pending input untouched.
  if (!serial_framing(opt, databits, stopbits, parity)) return 0;
  ::tcflush(fd, TCIFLUSH);
  if (::tcsetattr(fd, TCSANOW, &opt) != 0) {
    console("SetupSerial 3\n");
    return 0;
  }
  return 1;
}

int OpenComDev(const ServoState& st, const ComPortRecord& record) {
  // Device number and parity come from projects and the PC: anything without a table entry opens
  // nothing.
  if (record.deviceNo >= ComDevNames.size() || record.parity > 2) return -1;
  int fd = OpenDev(ComDevNames[record.deviceNo]);
  if (fd < 0) return fd;
  // The result is not checked: a rate outside the speed table keeps the port's present speed and
  // the open goes on. set_Parity fetches the terminal settings afresh afterwards, so the speed set
  // here survives its tcsetattr.
  set_speed(fd, record.baud);
  if (set_Parity(fd, record.dataBits, record.stopBits, kParityNames[record.parity]) != 1) {
    console("Set Parity Error\n");
    board::close_device(fd);
    return -1;
  }
  // Device 2 has no mode lines, so its workingMode is ignored. A mode above 2 changes no line, and
  // the open still succeeds.
  if (record.deviceNo <= 1) set_com_line_mode(st, record.deviceNo, record.workingMode);
  return fd;
}

ModeLines com_mode_lines(int model, int com) {
  const bool c1 = com == 1;
  if (model >= 90 && model <= 109) return c1 ? ModeLines{98, 100} : ModeLines{103, 51};
  if (model == 112 || model == 113) return c1 ? ModeLines{111, 112} : ModeLines{109, 110};
  if (model >= 110 && model <= 229) return c1 ? ModeLines{82, 83} : ModeLines{80, 81};
  return c1 ? ModeLines{5, 2} : ModeLines{10, 6};
}

// RS-232: first line set, second clear; RS-422: first clear, second set; RS-485: both clear.
int set_com0_232_mode(const ServoState& st) { return drive_lines(st, 0, "232", true, false); }
int set_com0_422_mode(const ServoState& st) { return drive_lines(st, 0, "422", false, true); }
int set_com0_485_mode(const ServoState& st) { return drive_lines(st, 0, "485", false, false); }
int set_com1_232_mode(const ServoState& st) { return drive_lines(st, 1, "232", true, false); }
int set_com1_422_mode(const ServoState& st) { return drive_lines(st, 1, "422", false, true); }
int set_com1_485_mode(const ServoState& st) { return drive_lines(st, 1, "485", false, false); }

int set_com_line_mode(const ServoState& st, int com, int mode) {
  using Setter = int (*)(const ServoState&);
  // Rows are the port, columns the mode in the order of kLineRs232, kLineRs422 and kLineRs485;
  // renumbering those constants means reordering this table.
  static constexpr Setter kSetters[2][3] = {{set_com0_232_mode, set_com0_422_mode, set_com0_485_mode},
                                            {set_com1_232_mode, set_com1_422_mode, set_com1_485_mode}};
  if (com < 0 || com > 1 || mode < 0 || mode > 2) return 0;
  return kSetters[com][mode](st);
}

int xr_reg_offset(int channel, int reg) {
  // The offset must stay inside the 64-byte window: channel 3 register 7 lands on 48 + 14 = 62,
  // while register 8 would be 64 and gives -1.
  if (channel < 0 || channel > 3 || reg < 0 || 2 * reg + kXrChannelBase[channel] >= int(kXrWindow)) return -1;
  return 2 * reg + kXrChannelBase[channel];
}

uint8_t XR_ReadReg(const board::PhysWindow& w, int channel, int reg) {
  int off = xr_reg_offset(channel, reg);
  return off < 0 ? 255 : w.read8(size_t(off));
}

void XR_WriteReg(board::PhysWindow& w, int channel, int reg, uint8_t value) {
  int off = xr_reg_offset(channel, reg);
  if (off >= 0) w.write8(size_t(off), value);
}

int XR_SetupCommMode(int device, int mode) {
  const XrSetting* s = nullptr;
  for (const XrSetting& e : kXrSettings) {
    if (e.device == device && e.mode == mode) s = &e;
  }
  if (s == nullptr) return -1;
  auto w = board::PhysWindow::open(XR_REG_BASE, kXrWindow);
  if (!w) {
    console("open mem err!\r");
    return -1;
  }
  for (int i = 0; i < 2; ++i) {
    const int ch = s->channel[i];
    // Register 3 is the line control register, and on UARTs of the 16550 family its value also
    // selects which registers the other offsets reach. It is saved here and put back before
    // registers 1 and 4 are written, so that those writes reach the normal set and the port keeps
    // its framing.
    const uint8_t lcr = XR_ReadReg(*w, ch, kXrLcr);
    XR_WriteReg(*w, ch, 3, 0xBF);
    XR_WriteReg(*w, ch, 2, 0x10);
    XR_WriteReg(*w, ch, 3, 0x80);
    XR_WriteReg(*w, ch, 2, 0x20);
    XR_WriteReg(*w, ch, 3, lcr);
    XR_WriteReg(*w, ch, 1, 0);
    (void)XR_ReadReg(*w, ch, 0);
    // For device 5 in mode 1, channel 2 gets 0x82 at byte 16 + 8 = 24 and channel 3 gets 0x80 at
    // byte 48 + 8 = 56.
    XR_WriteReg(*w, ch, kXrMcr, s->mcr[i]);
  }
  w->close();
  return 1;
}

}  // namespace servo
