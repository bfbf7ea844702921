// The task bar's status lamps. For now the figures they show: the main loop's load and the outcome
// of the last touch, which the main loop keeps up to date.
#pragma once

#include <cstdint>

class VCmpCPULed {
 public:
  // The mean working time of a main-loop turn in milliseconds (the sleep left out), taken over about
  // one second of working time and capped at 100; 0 until the first second has been worked.
  inline static int32_t sysCpuRate = 0;

  // Once per turn with the turn's working time in whole milliseconds: the time is counted against
  // a budget of 1,000 ms; the turn that uses the budget up sets sysCpuRate to (sum + t) /
  // (turns + 1), limited to 0-100, and starts the next budget.
  static void updateCpuRate(int t);
  // A fresh budget (tests; the program never does this).
  static void resetCpuRate();
};

class VCmpTouchLed {
 public:
  // The last touch signal: 1 a component took the press, 2 it was refused, 4 nothing took it;
  // 8 at start.
  inline static int32_t touchState = 8;
};
