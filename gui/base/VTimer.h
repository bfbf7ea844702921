// The tick counter of gui: +1 every 95 ms from the tick timer, 0 until the timer runs. Time-outs,
// blinking, key repeat and sampling count in these ticks. Read without a lock.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> timer_info;

// Ticks per second and per minute, for callers that turn times into ticks.
constexpr uint32_t kTickMs = 95;
constexpr uint32_t kTicksPerMinute = 600;
