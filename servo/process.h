// Starting and stopping the panel's other programs (gui, datahub, pixrelay), the two FIFOs through
// which gui asks the launcher to load a package, and the gui watchdog.
//
// Programs start from argument vectors {"./gui", mode, shmid, semid} (likewise ./datahub and
// ./pixrelay) without a shell. Each program records its own pid in ShareMemSeg (gui byte 40,
// datahub byte 44, pixrelay LW 9900-9901), but a slot can be written by anyone who reaches the
// segment, so the launcher signals only the pid it got from starting the program, and only while
// that child has not been reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "servo/servo_state.h"

namespace servo {

// kill_process offsets: the slot lies at ShareMemSeg byte 36 + offset.
inline constexpr int kGuiPidOffset = 4;
inline constexpr int kDatahubPidOffset = 8;
inline constexpr int kPixrelayPidOffset = 20064;  // LW 9900-9901

// The argument vector of a launch: {"./<program>", mode, shmid, semid}.
std::vector<std::string> launch_argv(const ServoState& st, const char* program, int mode);

// Starts ./gui with (mode, shmid, semid) after recreating the FIFOs: "launch gui %d,%d, sysRet = %d",
// and the program's name with the reason when it does not start. gui_running is set either way;
// then the FIFOs are opened.
void launch_gui_process(ServoState& st, int mode);
// Starts ./datahub, sets datahub_running, then starts ./pixrelay with the same numbers.
void launch_datahub_process(ServoState& st, int mode);
// Clears gui_running, kills gui, closes the video window; the kill result.
int kill_gui_process(ServoState& st);
// Clears datahub_running, kills pixrelay, then datahub.
int kill_datahub_process(ServoState& st);

// Under the semaphore: the slot at byte 36 + offset is printed; the child the launcher started for
// that slot gets SIGKILL and is reaped, and the slot is cleared. "process id not find" and 0 when no
// such child is remembered (nothing is signalled), "kill the process failed" and 0 when the signal
// failed, "semop" and 0 when the semaphore could not be taken; 1 after the kill.
int kill_process(ServoState& st, int offset);

// Reaps every child that has ended (without waiting) and forgets its pid.
void reap_children(ServoState& st);

// The FIFOs of models 90-229 ("fifo.2" from gui, "fifo.1" to gui, in the working directory); on every
// other model these do nothing.
void newFifo(const ServoState& st);
void openFifo(ServoState& st);
void closeFifo(ServoState& st);

// The decoder device of the model: "/dev/tw2835" on models 230, 231 and 32-35, "/dev/5150a" on all
// others.
const char* video_device(int model);
// The 40 bytes of the display-window request that closes the camera picture: the window record
// {-1, -1, 1, 1, 30, 10} and a copy of the hardware block.
std::vector<uint8_t> close_video_record(const ServoState& st);
// Sends that request (request 0) to the model's decoder device: 1, or 0 when the device is missing
// or the request fails.
int closeVideo(const ServoState& st);

// The watchdog, once per loop turn: with gui running and LB 9145 set, compares the heartbeat LW
// 9034-9035 when more than 4 seconds passed since the last comparison (at once the first time); an
// unchanged value kills gui and starts it again with mode 0. 0 when it restarted gui, else 1.
// The time is the monotonic clock, so setting the clock back does not stop the watchdog.
int TestGui(ServoState& st);
int TestGui(ServoState& st, int64_t now_seconds);

// Ends every program the launcher started (gui, pixrelay, datahub, then any other child) and reaps
// them: the end of the launcher on a simulated board.
void kill_all_children(ServoState& st);

}  // namespace servo
