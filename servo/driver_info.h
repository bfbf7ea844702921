// Plug-in calls of the launcher in a short-lived child process, so that a plug-in that crashes or
// hangs cannot take down the launcher, which is the panel's watchdog and the only way to repair it
// over the PC link. The driver information of a PLC driver plug-in is one such call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "servo/servo_state.h"

namespace servo {

inline constexpr int kPluginCallTimeoutMs = 10000;
inline constexpr int kDriverInfoTimeoutMs = kPluginCallTimeoutMs;

// Runs body in a forked child and returns the bytes it produced (at most 64 KiB). The child is
// reaped by its pid, and killed once timeout_ms have passed. nullopt when the child crashed, ended
// without its bytes or ran out of time; *why then tells which (for a console line).
std::optional<std::vector<uint8_t>> run_in_child(const std::function<std::vector<uint8_t>()>& body,
                                                 int timeout_ms, std::string* why = nullptr);
// Set by fuzz targets, which must run no downloaded plug-in: run_in_child then forks nothing, never
// runs the body and returns what this gives.
using ChildCallStandIn = std::optional<std::vector<uint8_t>> (*)(int timeout_ms, std::string* why);
inline ChildCallStandIn child_call_stand_in = nullptr;

// Loads the plug-in at path (relative to the working directory) with immediate binding, looks up
// `entry` and gives what call(symbol) returns (`what` names the call in the console line), all in a child
// (run_in_child), and unloads it. nullopt with a console line when the plug-in does not load ("so not find"),
// has no entry
// ("didn't find " and the entry), crashes or does not return within timeout_ms.
std::optional<uint32_t> call_plugin_entry(const std::string& path, const char* entry,
                                          const std::function<uint32_t(void*)>& call, int timeout_ms,
                                          const char* what);

// Loads the plug-in at path (relative to the working directory) with immediate binding, calls its
// entry zq_plc_driver_info with one 32-bit value and unloads it, in a child (run_in_child). *out is
// the value, or 0 with a console line when the plug-in does not load ("so not find"), has no entry
// ("didn't find zq_plc_driver_info"), crashes or does not return in time. 1 when the value came,
// else 0.
int GetPlcDrvInf(uint32_t* out, const std::string& path, int timeout_ms = kDriverInfoTimeoutMs);

}  // namespace servo
