/* The test user macro (macro_sim.so, copied into a board's work folder as macro_<code>.so): a
 * plug-in of the macro interface whose first input word (the first 2-byte unit of the input side)
 * picks what it does. w[i] below are the input side's 2-byte units.
 *
 *   ADD        outputs = inputs + 1: bits 0-2 (one byte each) get (in + 1) & 1, bytes 0-3 and
 *              2-byte units 0-1 get in + 1, the first 4-byte pair (a double) gets in + 1.0
 *   WRITE      LocalWrite of LW w[1] with the value w[2]; its result in output unit 0
 *   DRAW       the seven drawing requests below, with b = w[1]; LoadSysParam's value in output
 *              unit 0, the number of requests queued in output unit 1
 *   RETURN     returns at once
 *   LOOP       loops in its own code for ever
 *   LOOP_READ  calls LocalRead of LW w[1] for ever
 *   CRASH      raise(SIGSEGV)
 *   BUSY       spins for w[1] milliseconds, then does what ADD does
 *
 * The drawing requests of DRAW, in this order:
 *   line      (b, b + 1, b + 2, b + 3), pen {1, 2, 0xF800}
 *   rectangle (b, b + 1, 30, 20), pen {1, 1, 0x07E0}, brush {1, 0x001F, 0xFFFF}
 *   rounded   (b, b + 1, 30, 60, radius 50), pen {2, 1, 0x0000}, brush {3, 0xF800, 0x07E0}
 *   polygon   (b, b), (b + 10, b), (b + 5, b + 8), pen {1, 1, 0xFFFF}, brush {256, 0x001F, 0xF800}
 *   ellipse   (b, b, 40, 20), pen {1, 4, 0x1234}, brush {0, 0, 0}
 *   arc       (b, b, 40, 40, 0, 90), pen {1, 3, 0x4321}
 *   pie       (b, b, 40, 40, 90, 180), pen {1, 1, 0x0001}, brush {1, 0x5555, 0xAAAA} */
#ifndef PANEL_PLUGINS_MACRO_SIM_H
#define PANEL_PLUGINS_MACRO_SIM_H

enum {
  MACRO_SIM_ADD = 0,
  MACRO_SIM_WRITE = 1,
  MACRO_SIM_DRAW = 2,
  MACRO_SIM_RETURN = 3,
  MACRO_SIM_LOOP = 4,
  MACRO_SIM_LOOP_READ = 5,
  MACRO_SIM_CRASH = 6,
  MACRO_SIM_BUSY = 7,
};

#endif
