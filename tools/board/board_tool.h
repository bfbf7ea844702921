// The board tool: makes a simulated board folder for a panel model and a frame size, dumps its
// frame buffer to a PNG file and feeds its input devices. Tests, the launcher fixture and the
// `board` program share these functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/panel_models.h"

namespace board_tool {

inline constexpr int kDefaultWidth = 800;
inline constexpr int kDefaultHeight = 480;
inline constexpr int kDefaultBpp = 16;
inline constexpr size_t kEepromSize = 256;
inline constexpr uint32_t kKernelFlashSize = 4u << 20;  // dev/mtd2

struct BoardSpec {
  int model = panel::kDefaultModel;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  int bpp = kDefaultBpp;  // 8, 16, 24 or 32
  // Ports of the EEPROM's network block: this panel's datahub (TCP) and the PC link (UDP).
  uint16_t datahubPort = 4660;
  uint16_t pcLinkPort = 4661;
};

// Makes (or remakes) the board folder `dir`: board.conf, dev/ (sram-mmap, eeprom, fb0, rtc, the raw
// flash partitions mtd1 and mtd2 filled with 0xFF, the input FIFOs), proc/, media/, disk/, log/, var/, home/
// (the web page index.html) and work/. SRAM, EEPROM and frame buffer are written afresh, var/ is
// emptied (powerOn); FIFOs that exist already are kept. Returns false, with a reason in *error when
// given, for a bad model or frame size or a file that cannot be made.
bool makeBoard(const std::string& dir, const BoardSpec& cfg, std::string* error = nullptr);
bool makeBoard(const std::string& dir, int model, int width, int height, int bpp,
               std::string* error = nullptr);

// What a power-on leaves of the board folder `dir`: its RAM folder var/ (a memory file system on the
// panel) empty, so that nothing of an earlier session (web pages and pictures, a pending remote
// touch) is found by the next. To be called before servo starts on the board.
bool powerOn(const std::string& dir, std::string* error = nullptr);

// A few lines telling what the board folder `dir` holds (its settings and devices), for a person.
std::string describeBoard(const std::string& dir);

// The 256-byte EEPROM image of a fresh board: the version block at 0 (hardware id 1, board version
// 100, installed versions of gui, datahub and servo 2000), the hardware block at 32 (model code at
// its byte 6, SRAM size at its byte 16), an identity touch calibration at 96 for a width x height
// screen and the network block at 144 (address 127.0.0.1, mask 255.0.0.0 and the two ports given).
std::array<uint8_t, kEepromSize> eepromImage(const BoardSpec& cfg);
std::array<uint8_t, kEepromSize> eepromImage(int model, int width, int height);

// Puts a USB camera on the board folder `dir`: dev/video<node> (node 0 or 1) with `frames` frames of a
// moving RGB565 test pattern of width x height, and its line "video<node>=WxH,palettes=3,frames=2" in
// board.conf (an earlier line of that camera is replaced).
bool makeCamera(const std::string& dir, int node, int width, int height, int frames,
                std::string* error = nullptr);

// The run script's supervision of a panel on this machine.
//
// The ports a panel run takes: its datahub's TCP port and its PC link's UDP port. Under the lock
// file of the claims folder (made when missing), the first TCP port from tcpFirst and the first UDP
// port from udpFirst other than the TCP one that no socket of this machine has (a listening TCP
// socket, any UDP socket) and that no live process other than `pid` claimed; both are then claimed
// for `pid`: files tcp-<port> and udp-<port> holding it, so that two runs started at once choose
// apart. False, with a reason in *error, when no port is free or a claim cannot be written.
struct PortClaim {
  uint16_t datahub = 0;
  uint16_t pclink = 0;
};
bool claimPorts(const std::string& claims, int pid, uint16_t tcpFirst, uint16_t udpFirst, PortClaim* out,
                std::string* error = nullptr);
void releasePorts(const std::string& claims, const PortClaim& claim);

// After servo has ended, by any means: every process still running on the board folder `dir`
// (PANEL_ROOT=dir in its environment, which must be the absolute path the programs were given)
// except this one and exceptPid is killed and waited for, as are the programs servo names on its
// console as started. When the console says "servo: stopped", servo removed its segment itself and
// only its end is waited for; otherwise the shared memory segments servo created (by creator pid,
// from the console's "servo pid N" line) and the semaphore its console names last ("semid=N") are
// removed. Nothing is done when the console names no servo.
struct CleanUp {
  int servo = 0;  // 0: the console names none
  std::vector<int> killed;
  std::vector<int> removedSegments;
  int removedSemaphore = -1;
  std::vector<std::string> said;  // "removed shared memory ID of servo PID", "removed semaphore ..."
};
CleanUp cleanUpBoard(const std::string& dir, const std::string& console, int exceptPid);

// Parses "WxHxBPP" (e.g. "800x480x16"); false for anything else or an unsupported depth.
bool parseFrameSize(const std::string& text, int* width, int* height, int* bpp);

// Writes the frame buffer of the board folder `dir` (geometry from its board.conf: fb, and fb_start
// whose low 12 bits place the frame in the file) to a PNG file.
// 16 bpp is RGB565, 24 bpp B,G,R bytes, 32 bpp B,G,R,X bytes. 8-bit frames go through the
// palette file dev/fb0.cmap (up to 256 entries of R,G,B bytes, written by whoever sets the
// display palette); indexes it does not cover are grey levels.
bool dumpFrameBuffer(const std::string& dir, const std::string& png_path, std::string* error = nullptr);

// Input feeding. Each writes whole records into a device FIFO of the board, which only works
// while a program holds the FIFO open (the reader opens it read-write); otherwise false.

// A touch driver record: pen state (1 down, 0 up), raw x, raw y, time stamp (16-bit each).
struct TouchSample {
  uint16_t pen = 1;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t stamp = 0;
};
inline constexpr size_t kTouchRecordSize = 8;
std::array<uint8_t, kTouchRecordSize> encodeTouch(const TouchSample& s);

// The records of a tap at screen point (x, y): two pen-down samples and a pen-up. Raw values are
// screen pixels, which is what the identity calibration of a fresh board maps them to.
std::vector<TouchSample> tapSamples(int x, int y, uint16_t stamp);
// A drag from (x0, y0) to (x1, y1) in `steps` pen-down samples (at least 2), then a pen-up.
std::vector<TouchSample> dragSamples(int x0, int y0, int x1, int y1, int steps, uint16_t stamp);
bool feedTouch(const std::string& dir, const std::vector<TouchSample>& samples, std::string* error = nullptr);
// A press held at screen point (x, y) (through the board's calibration, see toRawSamples): the pen
// down (two samples), `ms` milliseconds later the pen up.
bool holdTouch(const std::string& dir, int x, int y, int ms, uint16_t stamp, std::string* error = nullptr);
// The raw point that the calibration stored in the board's SRAM (bytes 104-131) maps to screen
// point (x, y): exact where the matrix allows, else the nearest. On a fresh board's identity
// calibration it is (x, y); false when SRAM holds no usable matrix.
bool rawForScreen(const std::string& dir, int x, int y, int* rx, int* ry, std::string* error = nullptr);
// Samples given in screen points, turned into the raw points of the board's calibration.
bool toRawSamples(const std::string& dir, std::vector<TouchSample>& samples, std::string* error = nullptr);

// A sample as the launcher's touch calibration reads it (12 bytes): pen state, raw x, raw y (16-bit
// each, then two unused bytes) and a 32-bit pressure.
struct RawTouchSample {
  uint16_t pen = 1;
  uint16_t x = 0;
  uint16_t y = 0;
  uint32_t pressure = 0;
};
inline constexpr size_t kRawTouchRecordSize = 12;
std::array<uint8_t, kRawTouchRecordSize> encodeRawTouch(const RawTouchSample& s);
// One press at raw (x, y): `samples` pen-down samples (at least 1) with the pressure, then a pen-up.
std::vector<RawTouchSample> rawPressSamples(int x, int y, uint32_t pressure, int samples);
bool feedRawTouch(const std::string& dir, const std::vector<RawTouchSample>& samples,
                  std::string* error = nullptr);

// Input lines. A start key (0 = key A, 1 = key B of the board's model) is held pressed for ms
// milliseconds (level 0, or 1 on models 233 and 234, whose keys read inverted); ms 0 holds it until
// it is released with releaseStartKey. setInputLine drives GPIO `line` of the model's unit to
// `level`, for good (ms 0) or for ms milliseconds.
bool holdStartKey(const std::string& dir, int key, int ms, std::string* error = nullptr);
bool releaseStartKey(const std::string& dir, int key, std::string* error = nullptr);
bool setInputLine(const std::string& dir, int line, int level, int ms, std::string* error = nullptr);

// A panel-key record: state (1 pressed, other released), key code, two identification bytes.
std::array<uint8_t, 4> encodeKey(bool pressed, uint8_t code, uint8_t id1 = 0, uint8_t id2 = 0);
// A key press: `held` pressed records (at least 1), then a release.
bool feedKey(const std::string& dir, uint8_t code, int held = 1, std::string* error = nullptr);

// A 4-byte PS/2 wheel-mouse packet; dx, dy in mouse units (dy positive upwards), buttons bit 0 left.
std::array<uint8_t, 4> encodeMouse(int dx, int dy, uint8_t buttons, int8_t wheel);
bool feedMouse(const std::string& dir, int dx, int dy, uint8_t buttons, int8_t wheel,
               std::string* error = nullptr);

// Bytes typed on the USB keyboard (characters and escape sequences) into dev/tty1.
bool feedKeyboard(const std::string& dir, const std::string& bytes, std::string* error = nullptr);

// A remote touch: the 12-byte pending touch record of var/touchpos.dat {1, x, y} (signed 32-bit each).
std::array<uint8_t, 12> encodeRemoteTouch(int x, int y);
bool feedRemoteTouch(const std::string& dir, int x, int y, std::string* error = nullptr);

}  // namespace board_tool
