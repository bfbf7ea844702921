// Grey conversion and the automatic black-and-white threshold shared by the pixel memories and the
// print path (which calls these and keeps no copy of its own).
#pragma once

#include <cstdint>

// n RGB565 pixels (low byte first) to n grey bytes: (R8 + G8 + B8) / 3 with the 565 expansion.
void cvtColor16bitToGray(const uint8_t* src, uint8_t* dst, int n);

// Iterative threshold over the 256-bin histogram of a w x h grey image (rows of w bytes): 0 for an
// image without ink, the one level of a single-level image, else the iterated midpoint of the two
// means (bin T in both, at most 99 iterations).
int IterateThreshold(const uint8_t* grey, int w, int h);
