// The mouse-cursor window's show or hide request. The mouse check runs in the tick timer's
// context; it only leaves its decision here, and the main loop applies it to the window once per
// turn (the window, its flags and the dirty list belong to the main thread).
#pragma once

#include <atomic>
#include <cstdint>

enum CursorRequest : int32_t { kCursorNoRequest = 0, kCursorShow = 1, kCursorHide = 2 };
inline std::atomic<int32_t> cursorWinRequest{kCursorNoRequest};
