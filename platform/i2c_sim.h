// The board co-processor behind /dev/i2c on a simulated board.
//
// An in-process model of the co-processor at slave 0x10 that speaks its frame protocol
// {length, command, data..., sum}: the status query (answer 4, 1, version, sum), contrast (0x82),
// brightness (0x83) and beeper (0x81) commands (value kept and logged, no answer), EEPROM read (0x01)
// and one-byte write (0x02) on dev/eeprom (256 bytes). Opening the bus opens dev/eeprom and takes an
// exclusive flock on it until the bus is closed, so the transactions of gui and servo never overlap.
// Each read returns the start of the current answer (the length byte first), as a receiver that first
// reads the length and then the whole frame expects. Records go to log/i2c.log: "contrast N",
// "brightness N", "beeper N", "eeprom A V".
//
// The analogue video decoder of the board model is on the bus too, its registers kept in a file:
//   slave 0x42 (quad-view models): two pages of 256 registers in dev/i2c-42 (page 0, then page 1).
//              A 3-byte write {page, register, value} sets a register; two 1-byte writes {page} and
//              {register} then a 1-byte read read one. Page 1 register 0x04 (the strobe request)
//              reads the number in dev/i2c-42.strobe instead (0 when absent); "V N" there reads V
//              for N more reads and 0 after them, as a chip that takes its time to clear it.
//   slave 0x5C (the two-input models): 256 registers in dev/i2c-5c, set by 2-byte writes {register,
//              value}; it is never read (a read gives zeros).
// A decoder the model does not carry does not acknowledge (EREMOTEIO). Every transfer to a slave other
// than the co-processor is a line of log/i2c.log: "slave 0xNN write <bytes>" and "slave 0xNN read
// <bytes>"; any other slave accepts writes and reads zeros.
//
// Fault settings, read from i2c.conf in the board folder at every command (key=value lines):
//   busy_ms=N     after each command the busy line (GPIO file) stays high for N ms
//   answer=...    ok (default) | bad_sum | status0 | short | none
//   store=0       EEPROM writes are answered well but not stored
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/coprocessor.h"

namespace board::sim {

inline constexpr int kEepromSize = board::coprocessor::kEepromSize;
inline constexpr uint8_t kCoprocessorSlave = 0x10;
inline constexpr uint8_t kCoprocessorVersion = 0x10;

inline constexpr uint8_t kQuadDecoderSlave = 0x42;
inline constexpr uint8_t kTwoInputDecoderSlave = 0x5C;
inline constexpr size_t kQuadDecoderRegs = 512;
inline constexpr size_t kTwoInputDecoderRegs = 256;

enum class AnswerFault { ok, bad_sum, status0, short_answer, none };

struct CoprocessorFaults {
  int busy_ms = 0;
  AnswerFault answer = AnswerFault::ok;
  bool store = true;
};

std::string eeprom_file_path();
// dev/i2c-42 or dev/i2c-5c, and the strobe file.
std::string decoder_file_path(uint8_t slave);
std::string decoder_strobe_path();
std::string coprocessor_fault_path();

// Creates (or rewrites) dev/eeprom with 256 bytes: image (up to 256 bytes) then zeros. For the board
// tool and test fixtures.
bool init_eeprom_file(const uint8_t* image = nullptr, size_t n = 0);

// The fault settings now in force.
CoprocessorFaults coprocessor_faults();
// Writes i2c.conf with the given settings (for tests).
bool set_coprocessor_faults(const CoprocessorFaults& f);

// Last contrast, brightness and beeper values this process's co-processor model took; -1 for none.
int coprocessor_contrast();
int coprocessor_brightness();
int coprocessor_beeper();

// The simulated bus device (used by board::open_device and the other device calls).
int i2c_open();
bool i2c_owns(int fd);
int i2c_ioctl(int fd, unsigned long request, void* arg, bool* handled);
ssize_t i2c_write(int fd, const void* buf, size_t n);
ssize_t i2c_read(int fd, void* buf, size_t n);
int i2c_close(int fd);

}  // namespace board::sim
