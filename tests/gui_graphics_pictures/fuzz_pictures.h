// The two fuzzed entry points, shared by the libFuzzer programs and the test that replays the
// inputs kept as fixtures.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte 0 chooses the panel depth, the project depth and whether the heap is at its normal level;
// the rest is a picture record read as a memory image (animated GIFs also decode every frame).
void fuzzReadBgData(const uint8_t* data, size_t size);
// The bytes as a BMP file, decoded for a 16-bit panel (odd sizes: an 8-bit panel).
void fuzzLoadBmp(const uint8_t* data, size_t size);
