// The print thread: takes the queued jobs one at a time (the main print queue before the chart print
// queue), opens the configured port and loads the printer plug-in afresh for each, feeds, converts
// and prints, and reports a failure as "Print Error" with LB 9016. While both queues are empty it
// blocks until a request wakes it.
#pragma once

#include "gui/services/VPrintItem.h"

// Word 54 of the settings block: the print port 0-4, read from project format version 23 on.
inline constexpr int kPrintPortWord = 54;
inline constexpr uint32_t kPrintPortFromVersion = 23;

// The thread's body (slot 9); runs until stopPrintThread.
void* printThreadFunc(void*);

// Makes printThreadFunc the print thread that the first accepted request starts.
void installPrintThread();

// The oldest waiting job, the main print queue first; 0 when both are empty.
int takeNextPrintJob(VPrintItem* out);

// One job from the port to the outcome: LB 9132 while the port and the plug-in are held, message 7
// and LB 9016 = 1 when it failed, LB 9016 = 0 when it printed; the job's buffer is freed either way.
// True when it printed.
bool printOneJob(VPrintItem& job);

// The port of the project's settings: word 54 from format version 23 on, else 0.
int printPortOfProject();

// Ends a running print thread (tests): 1 when slot 9 is free again within timeoutMs.
int stopPrintThread(int timeoutMs);
