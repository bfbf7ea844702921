// Driver information of a PLC driver plug-in for the PC link. The plug-in is loaded and called in a
// short-lived child process, so that a plug-in that crashes or hangs cannot take down the launcher,
// which is the panel's watchdog and the only way to repair it over the PC link.
#pragma once

#include <cstdint>
#include <string>

#include "servo/servo_state.h"

namespace servo {

inline constexpr int kDriverInfoTimeoutMs = 10000;

// Loads the plug-in at path (relative to the working directory) with immediate binding, calls its
// entry zq_plc_driver_info with one 32-bit value and unloads it, in a child that is reaped by its
// pid and killed after timeout_ms. *out is the value, or 0 with a console line when the plug-in does
// not load ("so not find"), has no entry ("didn't find zq_plc_driver_info"), crashes or does not
// return in time. 1 when the value came, else 0.
int GetPlcDrvInf(uint32_t* out, const std::string& path, int timeout_ms = kDriverInfoTimeoutMs);

}  // namespace servo
