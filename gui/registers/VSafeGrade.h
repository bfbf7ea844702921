// The current security grade of the panel, raised and dropped with the grade passwords.
#pragma once

#include <atomic>

inline std::atomic<int> globSafeGrade{0};
// The ceiling of the current grade: LW 9044 never raises the grade above it.
inline std::atomic<int> maxSafeGrade{0};
