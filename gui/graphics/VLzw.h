// The LZW decoder of picture data stored compressed in the project file: a variable-width code of
// the GIF kind (9 to 12 bits, least significant bit first, clear 256, end 257) that expands to the
// picture's rows exactly as they lie in memory. The stream comes from a file, so the decoder is
// bounded by the stored length and by the output buffer, and stops at the first code that cannot
// belong to a valid stream instead of trusting it.
#pragma once

#include <cstdint>

class VLzw {
 public:
  static constexpr int kTableSize = 4096;
  static constexpr unsigned kClear = 256;
  static constexpr unsigned kEnd = 257;
  static constexpr unsigned kFirstFree = 258;
  static constexpr uint16_t kNone = 0xFFFF;  // the prefix of a root entry

  // Why the last decode stopped.
  enum Stop : int {
    StopEnd = 0,        // the end code
    StopTruncated = 1,  // the stored bytes ended before the end code
    StopBadCode = 2,    // a code past the next free code, or a string code right after a clear
    StopTableFull = 3,  // a data code while all 4,096 entries are in use
    StopOutputFull = 4  // the output buffer is full and more was to be written
  };

  struct Entry {
    uint16_t prefix;
    uint16_t suffix;
  };

  // The table: 4,096 entries {prefix, suffix}; entries 0-255 are the roots.
  Entry table[kTableSize];
  const uint8_t* input = nullptr;  // next unread byte
  uint8_t* output = nullptr;       // start of the output buffer
  uint8_t bitOffset = 0;           // 0-7 within *input
  uint8_t codeWidth = 9;           // 9-12
  uint16_t nextCode = kFirstFree;
  uint32_t outCount = 0;  // bytes written so far

  // Expands at most inLen stored bytes at in into out (outLen bytes); the bytes written. Nothing
  // happens when a pointer is null. The output is never written beyond outLen, nor the input
  // read beyond inLen.
  uint32_t LZW_Decode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen);

  // The reset: all entries 0xFFFF, roots 0-255, width 9, next free code 258; 1.
  int Decode_InitStringTable();
  // The next code of the current width, or -1 when the stored bytes do not hold it.
  int Decode_GetNextCode();
  // Appends the string of code to the output; 1 when it fitted whole, 0 when the output was full
  // (the leading bytes that fit are written), -1 when the code has no string (nothing written).
  int Decode_WriteString_to8(unsigned code);

  Stop stop() const { return stop_; }

 private:
  // The first byte of the string of code.
  uint8_t firstByte(unsigned code) const;

  const uint8_t* inputEnd_ = nullptr;
  uint32_t outLen_ = 0;
  Stop stop_ = StopEnd;
};
