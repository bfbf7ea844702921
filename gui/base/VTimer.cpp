#include "gui/base/VTimer.h"

constinit std::atomic<uint32_t> timer_info{0};
