// The launcher's side of the board co-processor (I2C slave 0x10 on /dev/i2c): the EEPROM with the
// panel's identity, network and calibration data, and the beeper. Messages are {length, command,
// data..., sum}, the length counting every byte and the sum the 8-bit sum of the bytes before it.
// gui talks to the same co-processor; the bus is opened for one transaction and closed after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/coprocessor.h"
#include "servo/servo_state.h"

namespace servo {

inline constexpr int kI2cSlave = board::coprocessor::kSlave;
// Any answer fits: its length is one byte.
inline constexpr size_t kI2cAnswerSize = 256;
using I2cAnswer = std::array<uint8_t, kI2cAnswerSize>;

// The command messages, byte for byte.
std::array<uint8_t, 3> probe_msg();                                   // 03 00 03
std::array<uint8_t, 5> ee_read_msg(uint8_t address, uint8_t count);   // 05 01 addr count sum
std::array<uint8_t, 6> ee_write_msg(uint8_t address, uint8_t value);  // 06 02 addr 01 value sum
std::array<uint8_t, 4> beep_on_msg();                                 // 04 81 01 86

// Opens the bus and selects the co-processor: 1, or 0 ("err,can't open the i2c file!",
// "err,can't open the I2C_SLAVE,whose address is 0x10!").
int init_i2c_device(ServoState& st);
void close_i2c_device(ServoState& st);
// 1 when all n bytes went, else 0 ("write error!len=%d,ret=%d\n").
int i2c_write(ServoState& st, const uint8_t* msg, size_t n);
// One answer: the length byte (up to 12 reads 20 ms apart while it is 0), then the whole answer into
// buf with its count in *n. 1 complete, 2 no answer or short ("retry time out", "read not finish"),
// 3 read error ("i2c read error 2").
int i2c_read(ServoState& st, I2cAnswer& buf, int* n);
// 1 when byte n-1 is the sum of bytes 0 to n-2.
int test_i2c_checksum(const uint8_t* answer, int n);
// Status query: 1 when the answer carries its own length and a right sum ("probe success!"), else 0
// ("check sum error or version error!").
int i2c_probe(ServoState& st);
// Reads *count EEPROM bytes from address into buffer: 1 when the answer is complete, summed right,
// has a non-zero status and exactly *count data bytes; else 0 and the buffer is left alone.
int i2c_ee_normal_read(ServoState& st, uint8_t* buffer, uint8_t address, int* count);
// Writes one byte; 1 when its answer is complete, summed right and has a non-zero status.
int i2c_ee_normal_write_byte(ServoState& st, uint8_t value, uint8_t address);
// One message per byte, addresses counting up modulo 256; every byte is sent, and the result is 1
// only when every answer was good.
int i2c_ee_normal_write(ServoState& st, const uint8_t* data, uint8_t address, size_t n);
// Polls the busy line: while it reads 1, gives up after `tries` polls (1) or sleeps `pause_us`;
// once it reads 0, sleeps 100 ms and gives 0.
int wait_i2c_free(const ServoState& st, int tries, int pause_us);
// Sends the beeper-on message when the busy line is clear: 1 when sent.
int i2c_beep_enable(ServoState& st);

// Reads the whole EEPROM into eeprom_shadow (two 128-byte reads), probing until the co-processor
// answers ("i2c not probed, reset device", 1 s apart). probe_limit > 0 gives up after that many
// probes. 1, or 0 when it gave up or a read failed (the shadow keeps what was read right).
int get_ee_shadow(ServoState& st, int probe_limit = 0);
// Writes eeprom_shadow to SramMap 0-255 and reads it back into the shadow: 1, or 0.
int ee_shadow_to_sram(ServoState& st);
// Every change of the EEPROM: the bytes go to eeprom_shadow, SramMap and the EEPROM together; then
// the co-processor is waited for (20 polls 100 ms apart, "i2c time out"). 1 when all three took
// the bytes and the co-processor came free; 0 otherwise (also for a range outside 0-255).
int update_eeprom(ServoState& st, int address, const uint8_t* data, size_t n);

}  // namespace servo
