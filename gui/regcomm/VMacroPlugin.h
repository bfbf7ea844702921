/* The interface between gui and a user macro plug-in "./macro_<code>.so". The plug-in exports
 *
 *     int macro_main(macro_interface areas, VOperInf functions);
 *
 * and gui calls it on a thread of its own, with both tables passed by value. areas points at the
 * macro's register areas (input side, then output side; per side bits one byte each, bytes,
 * 2-byte and 4-byte units); what the macro leaves in the output areas is written back to the
 * registers when it returns in time. The result is not used.
 *
 * A macro must be built with unwind tables (-fexceptions), so that a macro that runs too long can
 * be stopped, and draws only through the functions of the table: they queue the drawing for the
 * screen's own thread.
 *
 * Plain C; gui includes it too, where the pen, brush and point are its own types of the same
 * layout. */
#ifndef PANEL_GUI_REGCOMM_VMACROPLUGIN_H
#define PANEL_GUI_REGCOMM_VMACROPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"
#else
/* style 0 none, 1 solid, 2-5 dashes; width 1 thin, 2-8 broad; colour as the display stores it */
typedef struct VPen {
  uint16_t style;
  int16_t width;
  uint32_t colour;
} VPen;
/* style 0 no fill, 1 solid in fore, 2-27 patterns, 256-277 gradients from fore to back */
typedef struct VBrush {
  uint32_t style;
  uint32_t fore;
  uint32_t back;
} VBrush;
typedef struct VPoint {
  int16_t x;
  int16_t y;
} VPoint;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The table's tag (the bytes 'L', 'O', 'C', 0) and version. */
#define VOPERINF_TAG 4411212u
#define VOPERINF_VERSION 3u

/* A register of this panel's own spaces: type 255 local words, 254 local bits and the other own
 * types; elementBytes 2 for words, 0 for bits; flags bit 0 BCD. 1 done, 0 refused. */
typedef int (*VLocalReadFunc)(int type, int elementBytes, int address, int count, void* buf, int flags);
typedef int (*VLocalWriteFunc)(int type, int elementBytes, int address, int count, const void* buf,
                               int flags);
/* Drawing requests for the screen: 1 queued, 0 dropped (the queue holds 63). */
typedef int (*VDrawLineFunc)(int x1, int y1, int x2, int y2, VPen pen);
typedef int (*VDrawRectFunc)(int x, int y, int w, int h, VPen pen, VBrush brush);
typedef int (*VDrawRndRectFunc)(int x, int y, int w, int h, int radius, VPen pen, VBrush brush);
/* n from 1 to 65,536 points; the points are copied. */
typedef int (*VDrawPolygFunc)(const VPoint* points, int n, VPen pen, VBrush brush);
typedef int (*VDrawEclipsFunc)(int x, int y, int w, int h, VPen pen, VBrush brush);
/* Angles in degrees, 0 to the right, growing clockwise on the screen; an arc is never filled. */
typedef int (*VDrawArcFunc)(int x, int y, int w, int h, int start, int end, VPen pen);
typedef int (*VDrawPieFunc)(int x, int y, int w, int h, int start, int end, VPen pen, VBrush brush);
/* out[0] = the display's bits per pixel; 1. */
typedef int (*VLoadSysParamFunc)(int* out);

typedef struct VOperInf {
  uint32_t tag;
  uint32_t version;
  VLocalReadFunc LocalRead;
  VLocalWriteFunc LocalWrite;
  VDrawLineFunc ScrDrawLineFunc;
  VDrawRectFunc ScrDrawRectFunc;
  VDrawRndRectFunc ScrDrawRndRectFunc;
  VDrawPolygFunc ScrDrawPolygFunc;
  VDrawEclipsFunc ScrDrawEclipsFunc;
  VDrawArcFunc ScrDrawArcFunc;
  VDrawPieFunc ScrDrawPieFunc;
  VLoadSysParamFunc LoadSysParam;
#ifdef __cplusplus
  /* gui's own table. */
  static const VOperInf& Instance();
#endif
} VOperInf;

/* The eight register areas of one run. */
typedef struct macro_interface {
  void* in[4]; /* bits (one byte 0 or 1 each), bytes, 2-byte units, 4-byte units */
  void* out[4];
} macro_interface;

typedef int (*VMacroMainFunc)(macro_interface areas, VOperInf functions);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(VPen) == 8 && sizeof(VBrush) == 12 && sizeof(VPoint) == 4);
#else
_Static_assert(sizeof(VPen) == 8 && sizeof(VBrush) == 12 && sizeof(VPoint) == 4, "plug-in layouts");
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(VOperInf) == 12 * 4 && sizeof(macro_interface) == 8 * 4);
#else
_Static_assert(sizeof(VOperInf) == 12 * 4 && sizeof(macro_interface) == 8 * 4, "plug-in tables");
#endif
#endif

#endif
