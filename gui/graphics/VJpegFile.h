// The thin layer between the picture code and libjpeg (6b interface): decoding a JPEG file named by
// the project into RGB bytes, and the JPEG writer of screen snapshots. Each call has its own error
// manager that jumps back to that call, so a fatal library error ends the call, never the program;
// snapshots are written on other threads than pictures are read on.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// Decodes name into a new buffer of height rows of width x 3 bytes (red, green, blue; greyscale
// files are expanded to three equal bytes), taken with VMallocSysHeap2 (free it with VFreeSysHeap2).
// None on a missing file ("can't open %s\n" on the error stream), a fatal decoding error, a file
// that cannot become RGB, or a picture larger than kMaxJpegBytes.
uint8_t* read_JPEG_file(const char* name, int* width, int* height);

// Writes width x height RGB pixels (rows of width x 3 bytes, top row first) at the given quality
// with baseline tables; a new file gets mode 0644. 1 written, 0 failed (a file that cannot be made
// prints "can't open %s\n" on the error stream).
int write_JPEG_file(const char* name, int quality, const uint8_t* rgb, int width, int height);

// The error exit of both: lets the library print its message, then jumps back into the call that
// owns the error manager.
void my_error_exit(j_common_ptr cinfo);

// Decoded pictures beyond this many bytes are refused rather than allocated.
inline constexpr uint64_t kMaxJpegBytes = 64u << 20;
