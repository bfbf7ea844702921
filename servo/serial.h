// Serial ports of the launcher: opening them raw for the PC link and pass-through mode, and the
// RS-232/422/485 line drivers of COM0 and COM1 (two GPIO lines each) and of the two ports on the
// extension quad UART (its modem-control outputs).
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>

#include "platform/physmem.h"
#include "servo/servo_state.h"
#include "shared/com_port_record.h"

namespace servo {

// Device numbers 0-2 of a serial settings record; other numbers have no name here.
extern const std::array<const char*, 3> ComDevNames;
// The PC-link serial port: "/dev/ttyS0", RS-232, 115200 baud 8N1.
ComPortRecord DefComInf();

inline constexpr uint8_t kLineRs232 = 0;
inline constexpr uint8_t kLineRs422 = 1;
inline constexpr uint8_t kLineRs485 = 2;

// Opens read-write, not as controlling terminal, non-blocking ("Can't Open Serial Port"): the
// descriptor, or -1.
int OpenDev(const char* path);
// The board's one speed routine (platform/serial_line.h): 1 set; a rate outside its table leaves
// the port's speed: 0; -1 when the terminal calls fail ("tcsetattr fd1").
int set_speed(int fd, uint32_t baud);
// Character size, parity ('N', 'O', 'E', 'S', either case), stop bits, then raw mode. 1, or 0 for
// an unsupported value or a failing terminal call.
int set_Parity(int fd, int databits, int stopbits, char parity);
// What set_Parity does to the terminal settings: 1, or 0 (with its message) for an unsupported value.
int serial_framing(termios& opt, int databits, int stopbits, char parity);
// Opens the record's device with its speed, framing and, for COM0 and COM1, line mode. The
// descriptor, or -1: device number without name, parity index above 2, open failure or
// "Set Parity Error" (the port is closed again).
int OpenComDev(const ServoState& st, const ComPortRecord& record);

// The model's two mode lines of a port (COM0 = 0, COM1 = 1).
struct ModeLines {
  int first;
  int second;
};
ModeLines com_mode_lines(int model, int com);

int set_com0_232_mode(const ServoState& st);
int set_com0_422_mode(const ServoState& st);
int set_com0_485_mode(const ServoState& st);
int set_com1_232_mode(const ServoState& st);
int set_com1_422_mode(const ServoState& st);
int set_com1_485_mode(const ServoState& st);
// The line mode (0-2) of COM0 or COM1; 1 when set, 0 for another port or mode (nothing changes).
int set_com_line_mode(const ServoState& st, int com, int mode);

// The extension UART: 64 bytes of registers at XR_REG_BASE; register r of channel c at byte
// 2 * r + {0, 32, 16, 48}[c]. Device 3 uses channels 0 and 1, device 5 channels 2 and 3.
inline constexpr uint32_t XR_REG_BASE = 0x08000000;
inline constexpr uint32_t kXrWindow = 64;
// Byte offset of a channel's register; -1 for a channel above 3.
int xr_reg_offset(int channel, int reg);
// Byte access to a channel's register in a mapped window; a channel above 3 reads 255 and is not
// written.
uint8_t XR_ReadReg(const board::PhysWindow& regs, int channel, int reg);
void XR_WriteReg(board::PhysWindow& regs, int channel, int reg, uint8_t value);
// Programs the modem-control outputs of device 3 or 5 for mode 0, 1 or 2: 1. Any other pair: -1
// and the chip is left alone; -1 with "open mem err!\r" when the registers cannot be mapped.
int XR_SetupCommMode(int device, int mode);

}  // namespace servo
