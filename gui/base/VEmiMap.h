// Entries of the project's extended recipe map (EMI map): the medium of each recipe map file and
// the lock taken around every access to that file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gui/base/VMutex.h"

struct VEmiMap {
  // Medium of the file: 1 SD card, 2 USB disk 1, 3 USB disk 2.
  uint32_t medium = 0;

  // Reads the entry's first 32-bit word (little-endian) at offset of the project file f: 1, or 0
  // when it cannot be read (medium unchanged).
  int initFrom(std::FILE* f, long offset);
  // The same on the project file pfile.
  int init(int offset);
};

// An entry as kept in memory: the medium word first, then the mutex that guards writes to its
// recipe map file.
struct VEmiMapExd : VEmiMap {
  VMutex mutex;

  int lock() { return mutex.lock(); }
  int unlock() { return mutex.unlock(); }
};
