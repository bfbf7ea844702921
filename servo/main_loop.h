// The launcher's start-up and main state machine. servo_startup prepares the board and picks the
// start mode; each turn() runs the case of main_status and then the housekeeping (CPU LED, gui
// watchdog, reaping, and last the pause, so that a frame that ends it is read first thing). The loop is
// single-threaded; PC-link commands change main_status between turns.
#pragma once

#include "servo/servo_state.h"

namespace servo {

// The start mode from the keys (or from the SRAM word at 256 on models 232 and 52-55).
int32_t start_mode(ServoState& st);

// The whole start-up. 0 ready for the loop; otherwise the value main returns (the frame buffer,
// the touch device, or the shared memory or semaphore could not be had).
int servo_startup(ServoState& st);

// One turn of the loop: the state's case, then the housekeeping.
void turn(ServoState& st);
// The case of the current state alone.
void run_state(ServoState& st);
// Housekeeping after each case.
void housekeeping(ServoState& st);
// The CPU activity LED, driven from bit 0 of cpu_status, which then toggles.
void blink_cpu_led(ServoState& st);

// Runs turns until a stop is requested (only ever on a simulated board).
void run_loop(ServoState& st);
// The end on a simulated board: kills gui, pixrelay and datahub, removes the FIFOs, the segment and
// the semaphore.
void servo_shutdown(ServoState& st);

// The whole program.
int servo_main();

}  // namespace servo
