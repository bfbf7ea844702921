// The start area of the project file (24 bytes at file offset 0, little-endian words).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct VStartArea {
  static constexpr size_t kSize = 24;
  std::array<uint32_t, 6> words{};

  uint32_t formatVersion() const { return words[2]; }
  uint32_t projectStamp() const { return words[4]; }
  uint32_t segTableOffset() const { return words[5]; }

  // The caller provides kSize bytes.
  void decode(const uint8_t* p);
};

// Filled by the project reader (tests set it); the format version decides which records exist.
extern VStartArea glob_start_area;

// The segment table (20 bytes at the start area's offset): five file offsets, 0 meaning none.
struct VSegTab {
  static constexpr size_t kSize = 20;
  int32_t globData = 0;  // the global data directory
  int32_t fontLib = 0;   // the font library directory
  int32_t winTable = 0;  // the window offset table
  int32_t macroDir = 0;  // a word holding the offset of the macro table
  int32_t mapDir = 0;    // the map directory

  // The caller provides kSize bytes.
  void decode(const uint8_t* p);
};

// Filled by the project reader.
extern VSegTab glob_seg_tab;
