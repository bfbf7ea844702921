// The lock of the drawing state that every drawing thread shares: the glyph buffers of the text
// paths, the TrueType faces and their scratch, and the global drawObj. The main loop holds it over
// each turn's work and over its start-up; another thread that draws (the chart printer) holds it
// over its drawing. Lock order: this lock before a sampler's mutex, never after.
#pragma once

#include "gui/base/VMutex.h"

extern VMutex drawingLock;
