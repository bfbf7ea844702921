/* The test user macro; what it does is described in macro_sim.h. */
#include "plugins/macro_sim/macro_sim.h"

#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "gui/regcomm/VMacroPlugin.h"

int macro_main(macro_interface areas, VOperInf functions);

static VPen pen(uint16_t style, int16_t width, uint32_t colour) {
  VPen p = {style, width, colour};
  return p;
}

static VBrush brush(uint32_t style, uint32_t fore, uint32_t back) {
  VBrush b = {style, fore, back};
  return b;
}

/* Walks the four areas in order: bits, bytes, 16-bit units and one double. The casts wrap, so byte
   255 becomes 0, and the double goes through memcpy because its area need not be aligned for one. */
static void addOne(const macro_interface* a) {
  const uint8_t* bits = (const uint8_t*)a->in[0];
  uint8_t* outBits = (uint8_t*)a->out[0];
  const uint8_t* bytes = (const uint8_t*)a->in[1];
  uint8_t* outBytes = (uint8_t*)a->out[1];
  const int16_t* words = (const int16_t*)a->in[2];
  int16_t* outWords = (int16_t*)a->out[2];
  double d;
  int i;
  /* Adding 1 and masking flips the lowest bit: 0 gives 1, 1 gives 0. */
  for (i = 0; i < 3; ++i) outBits[i] = (uint8_t)((bits[i] + 1) & 1);
  for (i = 0; i < 4; ++i) outBytes[i] = (uint8_t)(bytes[i] + 1);
  for (i = 0; i < 2; ++i) outWords[i] = (int16_t)(words[i] + 1);
  memcpy(&d, a->in[3], sizeof d);
  d += 1.0;
  memcpy(a->out[3], &d, sizeof d);
}

/* The monotonic clock keeps a change of the wall clock from stretching or cutting short the busy
   wait. */
static int64_t nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Sums the return values of the seven drawing calls into out[1]; out[0] stays 0 if LoadSysParam
   sets nothing. */
static void draw(const VOperInf* f, int b, int16_t* out) {
  const VPoint pts[3] = {
      {(int16_t)b, (int16_t)b}, {(int16_t)(b + 10), (int16_t)b}, {(int16_t)(b + 5), (int16_t)(b + 8)}};
  int queued = 0;
  int depth = 0;
  queued += f->ScrDrawLineFunc(b, b + 1, b + 2, b + 3, pen(1, 2, 0xF800));
  queued += f->ScrDrawRectFunc(b, b + 1, 30, 20, pen(1, 1, 0x07E0), brush(1, 0x001F, 0xFFFF));
  queued += f->ScrDrawRndRectFunc(b, b + 1, 30, 60, 50, pen(2, 1, 0x0000), brush(3, 0xF800, 0x07E0));
  queued += f->ScrDrawPolygFunc(pts, 3, pen(1, 1, 0xFFFF), brush(256, 0x001F, 0xF800));
  queued += f->ScrDrawEclipsFunc(b, b, 40, 20, pen(1, 4, 0x1234), brush(0, 0, 0));
  queued += f->ScrDrawArcFunc(b, b, 40, 40, 0, 90, pen(1, 3, 0x4321));
  queued += f->ScrDrawPieFunc(b, b, 40, 40, 90, 180, pen(1, 1, 0x0001), brush(1, 0x5555, 0xAAAA));
  f->LoadSysParam(&depth);
  out[0] = (int16_t)depth;
  out[1] = (int16_t)queued;
}

int macro_main(macro_interface areas, VOperInf functions) {
  const int16_t* w = (const int16_t*)areas.in[2];
  int16_t* out = (int16_t*)areas.out[2];
  /* volatile keeps the compiler from dropping the spin loops, whose only effect is this counter. */
  volatile unsigned spin = 0;
  int16_t value = 0;
  int64_t until;
  /* Checked before a function pointer is used, since another tag or version may mean another table
     layout. */
  if (functions.tag != VOPERINF_TAG || functions.version != VOPERINF_VERSION) return -1;
  switch (w[0]) {
    case MACRO_SIM_ADD:
      addOne(&areas);
      break;
    case MACRO_SIM_WRITE:
      value = w[2];
      out[0] = (int16_t)functions.LocalWrite(255, 2, w[1], 1, &value, 0);
      break;
    case MACRO_SIM_DRAW:
      draw(&functions, w[1], out);
      break;
    case MACRO_SIM_RETURN:
      break;
    case MACRO_SIM_LOOP:
      /* This loop has no exit, so the case needs no break; the same holds for the next one. */
      for (;;) ++spin;
    case MACRO_SIM_LOOP_READ:
      for (;;) functions.LocalRead(255, 2, w[1], 1, &value, 0);
    case MACRO_SIM_CRASH:
      raise(SIGSEGV);
      break;
    case MACRO_SIM_BUSY:
      /* A zero or negative w[1] puts the deadline at or before now, so the loop ends at once. */
      until = nowMs() + w[1];
      while (nowMs() < until) ++spin;
      addOne(&areas);
      break;
    default:
      return -1;
  }
  return 0;
}
