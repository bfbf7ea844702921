/*
 * Drives the panel's two kinds of video decoder by two routes: the picture mode and the display
 * window go as ioctls to the model's driver node, while chip registers are reached over the I2C
 * bus. Every bus access opens the bus, selects its slave, transfers and closes under mutex_i2c, so
 * single register accesses are indivisible but sequences of them are not. The start-up tables and
 * the view switches of the quad decoder are built from such accesses and go on after one that
 * failed. The two-input decoder's functions hand back 1 or 0 instead.
 */
#include "gui/media/VideoDecoder.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VI2c.h"
#include "gui/base/VMutex.h"
#include "platform/board.h"
#include "platform/device_record.h"
#include "shared/byteio.h"
#include "shared/panel_models.h"

namespace {

constexpr unsigned long kSetTeleMode = 3;
constexpr unsigned long kSetDisplayWindow = 0;
// Six 16-bit fields, packed by adjustVideoRect.
constexpr size_t kDisplayWindowBytes = 12;
constexpr const char* kBus = "/dev/i2c";
// Both slave numbers are 7-bit addresses, the form that I2C_SLAVE takes; the read/write bit is not
// part of them.
constexpr int kQuadSlave = 0x42;
constexpr int kTwoInputSlave = 0x5C;

void say(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

// One ioctl on the model's driver node, opened for it alone.
int nodeRequest(unsigned long request, void* arg, size_t size) {
  const char* node = videoDecoderNode(panelModel());
  const int fd = board::open_device(node, O_RDWR);
  if (fd < 0) return 0;
  const int rc = board::device_ioctl_bytes(fd, node, request, arg, size);
  board::close_device(fd);
  // Turns the ioctl's 0 for success into 1; a node that does not open gives the same 0 as a
  // refused request.
  return rc == 0 ? 1 : 0;
}

// Opens the bus with a descriptor of its own and selects the slave; -1 when either fails (the
// quad decoder's accesses say why, the two-input decoder's stay silent).
int openSlave(int slave, bool loud) {
  const int fd = board::open_device(kBus, O_RDWR);
  if (fd < 0) {
    if (loud) say("open error: can't open the i2c file! ");
    return -1;
  }
  // The selected slave belongs to the open descriptor, so each newly opened one has to select it
  // again before any transfer.
  if (board::device_ioctl(fd, kBus, I2C_SLAVE, reinterpret_cast<void*>(uintptr_t(slave))) < 0) {
    if (loud) {
      std::printf("ioctl error: can't open the I2C_SLAVE,whose address is 0x%x! \n", unsigned(slave));
      std::fflush(stdout);
    }
    board::close_device(fd);
    return -1;
  }
  return fd;
}

// A short write counts as failed and the rest is not sent later: the bytes of one call form one
// bus message, and a remainder sent alone would be taken as a new one.
bool sendAll(int fd, const uint8_t* bytes, size_t n, bool loud) {
  const ssize_t put = board::device_write(fd, bytes, n);
  if (put == ssize_t(n)) return true;
  if (loud) {
    std::printf("write error: %d of %d bytes went out\n", int(put), int(n));
    std::fflush(stdout);
  }
  return false;
}

int twoInputWrite(unsigned char reg, unsigned char value) {
  // Taken before the bus is opened and held until the function returns, on the early return too.
  VMutexLock lock(mutex_i2c);
  const int fd = openSlave(kTwoInputSlave, false);
  if (fd < 0) return 0;
  const uint8_t bytes[2] = {reg, value};
  const bool ok = sendAll(fd, bytes, sizeof bytes, false);
  board::close_device(fd);
  return ok ? 1 : 0;
}

// The length comes from the array type, so every entry is written, those without an initializer as
// zero. Entry i goes to register first + i: the 47 entries of kPg1CommonX from 0x01 end at 0x2F,
// just below kPg1Quad at 0x30.
template <size_t N>
void writeTable(unsigned char page, unsigned first, const uint8_t (&table)[N]) {
  for (size_t i = 0; i < N; ++i) tw2835i2c_write(page, static_cast<unsigned char>(first + i), table[i]);
}

// Page 0, per channel.
constexpr uint8_t kPg0Common[15] = {0x00, 0x88, 0x20, 0xD0, 0x06, 0x20, 0x28, 0x80,
                                    0x80, 0x80, 0x80, 0x82, 0x06, 0x00, 0x11};
constexpr uint8_t kPg0Scaler[16] = {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0x31, 0x00, 0xD0, 0x00, 0x20, 0x28};
// Page 0, once.
constexpr uint8_t kPg0Block1[21] = {0x00, 0x77, 0x77, 0x45, 0xA0, 0xD0, 0x2F, 0x64, 0x80, 0x80, 0x82,
                                    0x82, 0x30, 0x0F, 0x05, 0x00, 0x00, 0x80, 0x06, 0x00, 0x00};
constexpr uint8_t kPg0Block2[21] = {0x88, 0x88, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC,
                                    0xFE, 0x00, 0x00, 0x88, 0x88, 0x88, 0x54, 0x00, 0x00, 0x00};
constexpr uint8_t kPg0Block3[11] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0x01, 0x3C, 0x4F};
// Page 1.
constexpr uint8_t kPg1CommonX[47] = {0x02, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD7, 0x23,
                                     0x2D, 0x1E, 0xA7, 0x80, 0x02, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x81,
                                     0x02, 0x00, 0x01, 0x02, 0x00, 0x11, 0x00, 0x82, 0x02, 0x00, 0x02, 0x02,
                                     0x00, 0x12, 0x00, 0x83, 0x02, 0x00, 0x03, 0x02, 0x00, 0x13, 0x00};
// 60 values are listed for 80 entries, so the last 20 are zero. Written from 0x50, the listed ones
// reach 0x8B and the zeroes fill 0x8C to 0x9F, up to where kPg1Encoder begins.
constexpr uint8_t kPg1CommonY[80] = {0x28, 0x00, 0x10, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0xA7, 0x80, 0x02, 0x00, 0x81, 0x02, 0x00, 0x82, 0x02,
                                     0x00, 0x83, 0x02, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                                     0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x89, 0x84,
                                     0xDF, 0x00, 0x91, 0x07, 0xEB, 0x10, 0xA8, 0x00, 0x91, 0xE7, 0x80, 0x00};
constexpr uint8_t kPg1Quad[16] = {0x00, 0x5A, 0x00, 0x48, 0x5A, 0xB1, 0x00, 0x48,
                                  0x00, 0x5A, 0x48, 0x90, 0x5A, 0xB1, 0x48, 0x90};
constexpr uint8_t kPg1Picture2[16] = {0x78, 0xB4, 0x30, 0x60, 0x00, 0x3C, 0x60, 0x90,
                                      0x3C, 0x78, 0x60, 0x90, 0x78, 0xB4, 0x60, 0x90};
constexpr uint8_t kPg1Encoder[16] = {0x77, 0x88, 0x88, 0x01, 0x80, 0x98, 0x00, 0x8C,
                                     0x20, 0x4C, 0xAA, 0x00, 0x40, 0x40, 0x00, 0x00};

// Page 0 picture registers of channel 0; channel ch is 16 ch further.
constexpr unsigned kRegColor = 0x08;
constexpr unsigned kRegContrast = 0x09;
constexpr unsigned kRegBright = 0x0A;

// The register of channel ch for a channel-0 register: at16(0x81, 2) is 0xA1. The sum is cut to a
// byte, so callers keep ch within 0 to 3.
unsigned char at16(unsigned base, int ch) { return static_cast<unsigned char>(base + 16u * unsigned(ch)); }

// First in a view switch: every channel's display path back to its plain mode (bits 4-5 = 01).
void resetDisplayPaths() {
  for (int i = 0; i < 4; ++i) {
    const unsigned char reg = static_cast<unsigned char>(0x10 + 8 * i);
    // Only bits 4 and 5 change, hence the read first: 0xB2 becomes 0x92. The lock is free between
    // the read and the write.
    const unsigned char v = tw2835i2c_read(1, reg);
    tw2835i2c_write(1, reg, static_cast<unsigned char>((v & ~0x30) | 0x10));
  }
}

void adjustDov(unsigned base, int ch, unsigned char v) {
  // Channel 4, the quad view's number in the video control, has no registers of its own here: base
  // 0x08 would give 0x48, inside the range of kPg0Block1.
  if (ch < 0 || ch > 3) return;
  tw2835i2c_write(0, at16(base, ch), v);
}

}  // namespace

const char* videoDecoderNode(int model) {
  return panel::quadVideoDecoder(model) ? "/dev/tw2835" : "/dev/5150a";
}

int setVideoTeleMode(int mode) {
  int arg = mode;
  return nodeRequest(kSetTeleMode, &arg, sizeof arg);
}

int adjustVideoRect(const VRect& r) {
  uint8_t rec[kDisplayWindowBytes];
  // The order is top, left, bottom, right, then two fixed values. Each goes out low byte first
  // whatever the host's layout; -1 becomes FF FF.
  const int16_t fields[6] = {r.top, r.left, r.bottom, r.right, 30, 10};
  for (size_t i = 0; i < 6; ++i) byteio::put_u16le(rec + 2 * i, static_cast<uint16_t>(fields[i]));
  return nodeRequest(kSetDisplayWindow, rec, sizeof rec);
}

int tw2835i2c_write(unsigned char page, unsigned char reg, unsigned char value) {
  VMutexLock lock(mutex_i2c);
  const int fd = openSlave(kQuadSlave, true);
  if (fd < 0) return 0;
  // Page, register and value travel in one message, unlike the read, which sends page and register
  // separately.
  const uint8_t bytes[3] = {page, reg, value};
  const bool ok = sendAll(fd, bytes, sizeof bytes, true);
  board::close_device(fd);
  return ok ? 1 : 0;
}

// Gives 0 when the access fails, which a caller cannot tell from a register that holds 0.
unsigned char tw2835i2c_read(unsigned char page, unsigned char reg) {
  VMutexLock lock(mutex_i2c);
  const int fd = openSlave(kQuadSlave, true);
  if (fd < 0) return 0;
  uint8_t v = 0;
  // The page, the register and the read are three transfers that belong together; the lock spans
  // them all, so no other access under mutex_i2c can come in between. A failed step skips the
  // rest.
  bool ok = sendAll(fd, &page, 1, true) && sendAll(fd, &reg, 1, true);
  if (ok && board::device_read(fd, &v, 1) != 1) {
    say("read error: no data! ");
    ok = false;
  }
  board::close_device(fd);
  return ok ? v : 0;
}

void InitPg0() {
  say("enter InitPg_0");
  for (int ch = 0; ch < 4; ++ch) {
    writeTable(0, at16(0x00, ch), kPg0Common);
    // Replaces entry 12 of the table just written, so it must follow it: 0x06, 0x46, 0x86 and 0xC6
    // for channels 0 to 3.
    tw2835i2c_write(0, at16(0x0C, ch), static_cast<unsigned char>((ch * 64) | 6));
    writeTable(0, at16(0x80, ch), kPg0Scaler);
    // Likewise replaces the first scaler entry, giving 0x01, 0x41, 0x81 and 0xC1; init_tw2835
    // later writes the same registers with bit 0 clear.
    tw2835i2c_write(0, at16(0x80, ch), static_cast<unsigned char>((ch * 64) | 1));
  }
  writeTable(0, 0x40, kPg0Block1);
  writeTable(0, 0x60, kPg0Block2);
  writeTable(0, 0xC0, kPg0Block3);
  say("exit InitPg_0");
}

void InitPg1() {
  say("enter InitPg_1");
  writeTable(1, 0x01, kPg1CommonX);
  writeTable(1, 0x50, kPg1CommonY);
  writeTable(1, 0x30, kPg1Quad);
  writeTable(1, 0x40, kPg1Picture2);
  writeTable(1, 0xA0, kPg1Encoder);
  // The tables start at 0x01 and leave this register out; it is written once they are all in.
  tw2835i2c_write(1, 0x00, 0x80);
  // 0x59 and 0x5A also lie in the range of kPg1CommonY, so this loop has to run after that table.
  // It ends with 3 and 0x83 in them.
  for (unsigned char i = 0; i < 4; ++i) {
    tw2835i2c_write(1, 0x59, i);
    tw2835i2c_write(1, 0x5A, static_cast<unsigned char>(i | 0x80));
  }
  say("exit InitPg_1");
}

void init_tw2835() {
  say("enter init_tw2835");
  InitPg0();
  InitPg1();
  // From here on, registers that the page tables have already filled are written again, so these
  // loops must stay behind InitPg0 and InitPg1. Register 0x01, for one, goes from 0x88 to 0x08.
  for (int ch = 0; ch < 4; ++ch) tw2835i2c_write(0, at16(0x01, ch), 0x08);
  for (int ch = 0; ch < 4; ++ch) tw2835i2c_write(0, at16(0x07, ch), 0x80);
  for (int ch = 0; ch < 4; ++ch) adjustDovVideoColor(ch, 0x48);
  for (int ch = 0; ch < 4; ++ch) adjustDovVideoContrast(ch, 0x20);
  for (int ch = 0; ch < 4; ++ch) adjustDovVideoBright(ch, 0xE0);
  for (int ch = 0; ch < 4; ++ch) tw2835i2c_write(0, at16(0x80, ch), static_cast<unsigned char>(ch * 0x40));
  for (int i = 0; i < 4; ++i)
    tw2835i2c_write(1, static_cast<unsigned char>(0x10 + 8 * i), static_cast<unsigned char>(0x80 + i));
  say("exit init_tw2835");
}

void OnlyOneCh(int ch) {
  // Negative numbers are refused as well: they would name registers of other channels.
  if (unsigned(ch) > 3) {
    say("wrong channel number");
    return;
  }
  resetDisplayPaths();
  // The chip clears its strobe request when it has taken the paths; one that never does must not
  // hold the main loop, so the switch goes on after a bounded wait.
  int polls = 0;
  // Each turn is a complete bus access with no pause between turns. A failed read gives 0 and so
  // ends the wait as a cleared request does.
  while ((tw2835i2c_read(1, 0x04) & 0x0F) != 0) {
    say("STRB_REQ == 1");
    if (++polls == kStrobePollLimit) {
      std::printf("STRB_REQ still set after %d reads: switching anyway\n", kStrobePollLimit);
      std::fflush(stdout);
      break;
    }
  }
  // Both registers stay at 0xFF when another channel is chosen later; AllCh puts 0x7F back for all
  // four.
  tw2835i2c_write(0, at16(0x81, ch), 0xFF);
  tw2835i2c_write(0, at16(0x83, ch), 0xFF);
  // Four registers per channel: channel 2 has 0x38 to 0x3B.
  const unsigned char q = static_cast<unsigned char>(0x30 + 4 * ch);
  tw2835i2c_write(1, q, 0x00);
  tw2835i2c_write(1, static_cast<unsigned char>(q + 1), 0xB1);
  tw2835i2c_write(1, static_cast<unsigned char>(q + 2), 0x00);
  tw2835i2c_write(1, static_cast<unsigned char>(q + 3), 0x8F);
  // Bit 7 is set for the chosen channel alone: for ch = 2 the four values are 0x00, 0x01, 0x82,
  // 0x03. The whole register is written, which also clears the bits that resetDisplayPaths set.
  for (int i = 0; i < 4; ++i)
    tw2835i2c_write(1, static_cast<unsigned char>(0x10 + 8 * i),
                    static_cast<unsigned char>(i == ch ? 0x80 + i : i));
}

void AllCh() {
  resetDisplayPaths();
  // Names each register from 0x30 to 0x3F once, so whichever channel's four OnlyOneCh changed are
  // overwritten.
  static constexpr uint8_t kQuad[16][2] = {{0x30, 0x00}, {0x34, 0x5A}, {0x38, 0x00}, {0x3C, 0x5A},
                                           {0x31, 0x59}, {0x35, 0xB3}, {0x39, 0x59}, {0x3D, 0xB1},
                                           {0x32, 0x00}, {0x36, 0x00}, {0x3A, 0x48}, {0x3E, 0x48},
                                           {0x33, 0x48}, {0x37, 0x48}, {0x3B, 0x8F}, {0x3F, 0x8F}};
  for (const auto& w : kQuad) tw2835i2c_write(1, w[0], w[1]);
  for (int i = 0; i < 4; ++i) {
    tw2835i2c_write(0, at16(0x81, i), 0x7F);
    tw2835i2c_write(0, at16(0x83, i), 0x7F);
    tw2835i2c_write(1, static_cast<unsigned char>(0x10 + 8 * i), static_cast<unsigned char>(0x80 + i));
  }
}

void adjustDovVideoColor(int ch, unsigned char v) { adjustDov(kRegColor, ch, v); }
void adjustDovVideoContrast(int ch, unsigned char v) { adjustDov(kRegContrast, ch, v); }
void adjustDovVideoBright(int ch, unsigned char v) { adjustDov(kRegBright, ch, v); }

int initVideo() {
  // Writing 1 and then 0 is the reset. The results are joined with &= and not &&, so every write
  // is still tried after a failure, and 1 means that all eleven went out.
  int ok = twoInputWrite(0x05, 0x01);
  ok &= twoInputWrite(0x05, 0x00);
  // The chip needs its time after the reset before it takes the settings.
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  // Registers 0x09, 0x0A and 0x0C are those that the brightness, colour and contrast functions
  // below write, so a setting applied before this call is lost.
  static constexpr uint8_t kSettings[9][2] = {{0x03, 0x0D}, {0x04, 0xFC}, {0x0D, 0x40},
                                              {0x09, 0xE0}, {0x0A, 0x48}, {0x0B, 0x00},
                                              {0x0C, 0x20}, {0x28, 0x00}, {0x1B, 0x14}};
  for (const auto& w : kSettings) ok &= twoInputWrite(w[0], w[1]);
  return ok;
}

// Camera 1 is sent as 2. The number is not checked here; VideoCtrl::updateChannel is where the
// range is kept.
int adjustVideoChannel(int ch) { return twoInputWrite(0x00, static_cast<unsigned char>(ch * 2)); }
// This and the two below send only the low byte: 256 arrives as 0 and -1 as 0xFF.
int adjustVideoBringhtness(int v) { return twoInputWrite(0x09, static_cast<unsigned char>(v)); }
int adjustVideoColor(int v) { return twoInputWrite(0x0A, static_cast<unsigned char>(v)); }
int adjustVideoContrast(int v) { return twoInputWrite(0x0C, static_cast<unsigned char>(v)); }
