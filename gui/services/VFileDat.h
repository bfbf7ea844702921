// Two small services of the screen code: a short text replaced in place inside the head of a small
// file (the web page switched between its JPEG and GIF snapshot), and whether the display is mounted
// flipped.
#pragma once

#include <cstddef>

// Bytes of the file searched for the old text.
inline constexpr size_t kReplaceScanBytes = 1024;

// Overwrites the first occurrence of oldText within the first kReplaceScanBytes bytes of the file at
// path (a path of this board) with newText (its length, without the NUL); the file keeps its length
// when both texts are equally long. 1 when the text was found and the new text written; 0 when the
// file cannot be opened, the text is empty or not found, or the write fails.
int ReplaceFileDat(const char* path, const char* oldText, const char* newText);

// 1 when the display is mounted flipped: only panel models 110 and 111 can be, and they are when
// the unsigned 16-bit value at battery-SRAM bytes 2-3 is 121. Else 0.
int IsHwFlip();
