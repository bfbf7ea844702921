// The reader threads of the input devices, chosen at start-up: the touch and panel-key readers by
// panel model, the mouse and keyboard readers when their devices open. Each reader is the one
// writer of its message ring. An entry that is null starts no thread.
#pragma once

#include <array>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMutex.h"

inline constexpr int kModelCodes = 256;

// Thread entries by panel model code (0-255): the touch reader of slot 10 and the key reader of
// slot 11.
extern const std::array<ThreadFunc, kModelCodes> TouchThreadFuncs;
extern const std::array<ThreadFunc, kModelCodes> KeyThreadFuncs;

// The mouse reader of slot 15 and the keyboard reader of slot 16; each is given the descriptor of
// its open device (as an intptr_t) and owns it from then on.
extern const ThreadFunc mouseReaderFunc;
extern const ThreadFunc keyboardReaderFunc;
