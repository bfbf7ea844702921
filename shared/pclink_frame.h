// The frame of the PC link (serial port, USB device link, UDP) and of the launcher's FIFOs:
//   0x5A 0xA5, 16-bit total length high byte first, command, data, 8-bit sum of all earlier bytes.
// Layout and checks only; the receivers and the command set live in the launcher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct PcLinkFrame {
  static constexpr uint8_t kHead0 = 0x5A;
  static constexpr uint8_t kHead1 = 0xA5;
  static constexpr size_t kLengthOffset = 2;
  static constexpr size_t kCommandOffset = 4;
  static constexpr size_t kDataOffset = 5;
  static constexpr size_t kMinSize = 6;  // command and sum only
  static constexpr size_t kMaxSize = 0xFFFF;
  // Receive buffers of the launcher: serial 4096 bytes, USB, UDP and FIFO 4210.
  static constexpr size_t kSerialBufSize = 4096;
  static constexpr size_t kBufSize = 4210;

  // Transport codes: the receiver passes one with each frame and the answer goes back on it.
  static constexpr uint8_t kUdp = 1;
  static constexpr uint8_t kSerial = 2;
  static constexpr uint8_t kUsb = 3;
  static constexpr uint8_t kFifo = 4;

  // Commands of the file transfers, both ways, and the write progress the panel sends meanwhile.
  static constexpr uint8_t kCmdDownloadStart = 16;
  static constexpr uint8_t kCmdDownloadData = 17;
  static constexpr uint8_t kCmdDownloadEnd = 18;
  static constexpr uint8_t kCmdUploadPassword = 19;
  static constexpr uint8_t kCmdUploadSize = 20;
  static constexpr uint8_t kCmdUploadPacket = 21;
  static constexpr uint8_t kCmdUploadEnd = 22;
  static constexpr uint8_t kCmdUploadName = 23;
  static constexpr uint8_t kCmdWriteProgress = 31;

  // Status bytes of answers.
  static constexpr uint8_t kStatusFailed = 0;
  static constexpr uint8_t kStatusOk = 1;
  static constexpr uint8_t kStatusRefused = 240;  // range, space, sum, wrong password
  static constexpr uint8_t kStatusNotFound = 241;
  static constexpr uint8_t kStatusWriteFailed = 242;
  static constexpr uint8_t kStatusLocked = 255;

  uint8_t command = 0;
  std::vector<uint8_t> data;

  // What the bytes at hand hold, read from their start.
  enum class Check {
    kComplete,    // a whole frame with a right sum: `length` bytes, the rest belongs to the next one
    kIncomplete,  // a good start, more bytes needed (`length` is known once 4 bytes are there)
    kBadHead,     // does not begin 0x5A 0xA5
    kBadLength,   // length field below kMinSize or above the capacity of the receive buffer
    kBadSum,
  };
  struct Scan {
    Check check;
    size_t length;  // frame length from the length field, 0 while unknown
  };
  static Scan check(std::span<const uint8_t> bytes, size_t capacity = kMaxSize);

  // The whole frame; nullopt when data would make it longer than kMaxSize.
  std::optional<std::vector<uint8_t>> encode() const;
  // A frame that stands complete at the start of the bytes (bytes behind it are ignored, as a USB
  // write of 64 bytes carries one extra byte); nullopt for a truncated, oversized, malformed or
  // wrong-sum frame.
  static std::optional<PcLinkFrame> decode(std::span<const uint8_t> bytes, size_t capacity = kMaxSize);

  // Stores the 8-bit sum of bytes 0 to n-2 in byte n-1 (n = frame.size() >= 1).
  static void seal(std::span<uint8_t> frame);

  // Answers: {5A A5 00 07 command status sum}, {5A A5 00 09 command packet(BE) status sum},
  // {5A A5 00 0A command total(BE) current(BE) sum}.
  static std::array<uint8_t, 7> standardAnswer(uint8_t command, uint8_t status);
  static std::array<uint8_t, 9> transferAnswer(uint8_t command, uint16_t packet, uint8_t status);
  static std::array<uint8_t, 10> writeProgressAnswer(uint8_t command, uint16_t total, uint16_t current);

  bool operator==(const PcLinkFrame&) const = default;
};
