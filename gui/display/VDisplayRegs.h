// What the display components with dials and extra registers share: the sweep of an arc, and the
// elements of a limit or range register taken from the window buffer.
#pragma once

#include <cstdint>

class VCommParts;

// The sweep from s to e in whole degrees, clockwise: 360 for e - s of 0 or 360.
int arcSweep(int start, int end);
// Elements 0 .. n - 1 of a part's register, each bytes / n wide (at least 1; 0 beyond the data):
// false, out untouched, while the part's value is not valid.
bool partElements(const VCommParts& p, int n, int32_t* out);
