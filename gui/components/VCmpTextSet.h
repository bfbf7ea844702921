// The text entry's byte work that stands without the entry class: the register length it edits,
// the text between screen order and register order, and the text it publishes for the keypad.
// The entry class VCmpTextSet (typing, caret, Enter through the write queue) builds on these.
#pragma once

#include <cstdint>

#include "gui/components/VCmpInput.h"

namespace text_entry {

inline constexpr int kTextBytes = 32;

// The bytes a text entry edits: the main register's data size, at most the 32 bytes of its text
// (a longer register edits its first 32 bytes).
int textLength(int registerBytes);

// Register data (32 bytes, zero behind the register's own) into the shown text, in place: bytes
// of every word swapped (text option 0x1 or LB 9137), words of every pair swapped (option 0x1 on
// 4-byte elements, and again for option 0x8), each over `length` bytes; with LB 9138 every byte
// outside 0x21-0x7E shows as a space.
void fromRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137, bool lb9138);
// The typed text into register order before it is written, in place: the same swaps, no filter.
void toRegister(uint8_t* text, int length, const EntryOptions& o, int elemBytes, bool lb9137);
// The 32 bytes published in LW 9060 while typing: the text in the last `length` bytes; LB 9137
// swaps the bytes of every word; with left alignment LB 9161 moves it to the front.
void editorText(const uint8_t* text, int length, bool leftAligned, bool lb9137, bool lb9161, uint8_t* out);

}  // namespace text_entry
