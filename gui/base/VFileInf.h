// The two small file jobs of the entry: the start script's update line for a downloaded servo, and
// the file query.
#pragma once

#include <cstdint>

// Makes the board's start script move a downloaded servo.bak over servo before it starts servo:
// the line "mv servo.bak servo" goes in front of the first "./servo". 1 when the script was
// rewritten, 0 when it holds the move line already, -1 when it holds no "./servo", cannot be read
// or the new script cannot be written (the old one then stays whole). The new script replaces the
// old one by a rename, so a power cut never leaves a partial script.
int SetInitRcs();

// The date of the last change of a file as year x 10000 + month x 100 + day (local time) and its
// size in bytes (cut at the largest 32-bit value); {0, 0} when the file cannot be queried.
struct VFileInf {
  uint32_t date = 0;
  uint32_t size = 0;
};
VFileInf GetFileInf(const char* path);
