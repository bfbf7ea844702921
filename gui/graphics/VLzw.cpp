#include "gui/graphics/VLzw.h"

#include <cstring>

int VLzw::Decode_InitStringTable() {
  std::memset(table, 0xFF, sizeof table);
  for (unsigned i = 0; i < 256; ++i) table[i].suffix = static_cast<uint16_t>(i);
  codeWidth = 9;
  nextCode = kFirstFree;
  return 1;
}

int VLzw::Decode_GetNextCode() {
  const unsigned end = bitOffset + codeWidth;  // 9-19 bits
  const unsigned need = (end + 7) / 8;         // 2 or 3 bytes
  if (input == nullptr || inputEnd_ - input < static_cast<long>(need)) return -1;
  uint32_t bits = 0;
  for (unsigned i = 0; i < need; ++i) bits |= static_cast<uint32_t>(input[i]) << (8 * i);
  const int code = static_cast<int>((bits >> bitOffset) & ((1u << codeWidth) - 1));
  input += end / 8;
  bitOffset = static_cast<uint8_t>(end % 8);
  return code;
}

uint8_t VLzw::firstByte(unsigned code) const {
  // Prefixes always point at older entries, so the walk ends at a root; the bound keeps a
  // corrupted table from looping.
  for (int steps = 0; code >= 256 && code < kTableSize && steps < kTableSize; ++steps)
    code = table[code].prefix;
  return static_cast<uint8_t>(code < 256 ? code : 0);
}

int VLzw::Decode_WriteString_to8(unsigned code) {
  // Iterative: measure the string by following prefixes, then write it backwards. A string is at
  // most one byte longer than the entries in the table, so a longer walk is a cycle.
  uint32_t len = 1;
  for (unsigned c = code; c >= 256; ++len) {
    if (c >= kTableSize || c == kClear || c == kEnd || len > kTableSize) return -1;
    c = table[c].prefix;
  }
  const uint32_t room = outLen_ - outCount;
  // Bytes of the string are written from its end; those past the buffer are skipped.
  uint32_t pos = len;
  for (unsigned c = code;; c = table[c].prefix) {
    --pos;
    const uint8_t b = static_cast<uint8_t>(c < 256 ? c : table[c].suffix);
    if (pos < room) output[outCount + pos] = b;
    if (c < 256) break;
  }
  if (len > room) {
    outCount = outLen_;
    return 0;
  }
  outCount += len;
  return 1;
}

uint32_t VLzw::LZW_Decode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen) {
  if (in == nullptr || out == nullptr) return 0;
  input = in;
  inputEnd_ = in + inLen;
  output = out;
  outLen_ = outLen;
  bitOffset = 0;
  outCount = 0;
  Decode_InitStringTable();
  unsigned prev = 0;
  for (;;) {
    int code = Decode_GetNextCode();
    if (code < 0) return stop_ = StopTruncated, outCount;
    if (code == static_cast<int>(kEnd)) return stop_ = StopEnd, outCount;
    if (code == static_cast<int>(kClear)) {
      Decode_InitStringTable();
      do code = Decode_GetNextCode();
      while (code == static_cast<int>(kClear));
      if (code < 0) return stop_ = StopTruncated, outCount;
      if (code == static_cast<int>(kEnd)) return stop_ = StopEnd, outCount;
      // The table is empty now: a string code here names nothing (and would make the next
      // entry its own prefix).
      if (code >= 256) return stop_ = StopBadCode, outCount;
      if (outCount >= outLen_) return stop_ = StopOutputFull, outCount;
      output[outCount++] = static_cast<uint8_t>(code);
      prev = static_cast<unsigned>(code);
      continue;
    }
    const unsigned c = static_cast<unsigned>(code);
    if (c > nextCode) return stop_ = StopBadCode, outCount;
    if (nextCode >= kTableSize) return stop_ = StopTableFull, outCount;
    const uint8_t first = firstByte(c < nextCode ? c : prev);
    table[nextCode].prefix = static_cast<uint16_t>(prev);
    table[nextCode].suffix = first;
    ++nextCode;
    if (nextCode == 512 || nextCode == 1024 || nextCode == 2048) ++codeWidth;
    const int written = Decode_WriteString_to8(c);
    if (written < 0) return stop_ = StopBadCode, outCount;
    if (written == 0) return stop_ = StopOutputFull, outCount;
    prev = c;
  }
}
