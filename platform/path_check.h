// Devices kept open between uses (the simulated board's GPIO register file and the descriptors of
// its drivers, gui's SRAM device) look at their paths to notice a device removed or replaced there.
// Until the process first calls path_check_turn(), every use looks; from then on only the first use
// after each call, so that a main loop calling it every few turns pays one look per call for a
// device it uses many times, and sees a replaced device after the next call.
#pragma once

#include <cstdint>

namespace board {

void path_check_turn();
// Every use looks again, as before the first turn, until path_check_turn() is called again (a
// test's undo; a child after fork starts so).
void path_check_every_use();

// The looks of one kept device. Not thread-safe: the device's own lock guards it.
class PathCheck {
 public:
  // Whether this use must look at the path; the look is taken as made.
  bool due();

 private:
  uint32_t seen_ = 0;
};

}  // namespace board
