// The board co-processor on the I2C bus (/dev/i2c, slave 0x10): it holds the 256-byte board EEPROM
// and steps contrast and brightness on some models. Frames in both directions are {length N,
// command or status, data..., 8-bit sum of bytes 0 to N-2}.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VMutex.h"
#include "platform/coprocessor.h"

constexpr int kI2cSlaveAddr = board::coprocessor::kSlave;
constexpr int kI2cAnswerMax = 256;  // any answer fits: its length is one byte
constexpr int kEepromBytes = board::coprocessor::kEepromSize;

// The descriptor of the open bus (-1 closed). Used only while mutex_i2c is held.
extern int i2c_file;
// One transaction at a time, from opening the bus to closing it: the main loop and the
// contrast/backlight thread share i2c_file.
extern VMutex& mutex_i2c;

// The co-processor's busy line on this panel model (high while it is busy).
int i2cBusyGpio(int model);

// Builds a command frame {len, cmd, data..., sum} into out (room for count + 3 bytes); its length.
int makeI2cFrame(uint8_t cmd, const uint8_t* data, int count, uint8_t* out);

// Opens /dev/i2c and selects slave 0x10: 20 on success, 0 on failure (system message 20). A bus
// still open is closed first.
int init_i2c_device();
void close_i2c_device();

// 1 when all len bytes were written; a short write prints "write error!len=%d,ret=%d\n".
int i2c_write(const unsigned char* frame, unsigned len);
// Reads one answer frame: the length byte (retried up to 11 more times 20 ms apart while the read
// fails or gives 0), then the whole frame, received into a buffer of its own; at most bufSize bytes
// are copied to buf and *got is the number of bytes received. 1 complete, 2 short or no answer,
// 3 read error.
int i2c_read(unsigned char* buf, int* got, int bufSize = kI2cAnswerMax);
// 1 when byte n-1 is the sum of bytes 0 to n-2.
int test_i2c_checksum(const unsigned char* f, int n);
// Status query on the open bus: 1 when an answer of the announced length with a correct sum came.
int i2c_probe();
// Contrast (0x82) and brightness (0x83) frames on the open bus; no answer is read. 1 when sent.
int i2c_contrast(int v);
int i2c_brightness(int v);
// 0 as soon as the busy line reads low (after a further 20 ms), 1 when it is still high after
// tries + 1 reads taken usec microseconds apart.
int wait_i2c_free(int tries, int usec);

// EEPROM commands on the open bus. The read gives 1 with out filled when the answer has count + 3
// bytes, its announced length, a correct sum and a non-zero status; else 0. The writes check each
// byte's answer the same way and end with 0 at the first bad or missing one.
int i2c_ee_normal_read(unsigned char* out, unsigned char address, int count);
int i2c_ee_normal_write_byte(unsigned char byte, unsigned char address);
int i2c_ee_normal_write(const unsigned char* in, unsigned char address, int count);

// Makes the co-processor ready for a transaction and leaves the bus open: 1, or 0 (bus closed) when
// it stays busy or the bus does not open. Called with mutex_i2c held.
int VI2cReady();
// Whole EEPROM transactions (they take mutex_i2c): 1 on success, 0 when the co-processor is not
// ready, an answer is refused, or the range leaves the 256-byte EEPROM.
int VI2cRead(void* out, int address, int count);
int VI2cWrite(const void* in, int address, int count);
// Sends a complete frame and checks its answer: 1 when the answer has its announced length, a
// correct sum and a non-zero status. 0 when the co-processor is not ready (nothing is sent).
int VI2cWriteBlock(const unsigned char* frame, int len);
