// The current security grade of the panel, raised and dropped with the grade passwords.
#pragma once

#include <atomic>

inline std::atomic<int> globSafeGrade{0};
