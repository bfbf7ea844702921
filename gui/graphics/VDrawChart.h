// The marks and links of chart curves: a node stamped on a point and the segment between two
// consecutive points, drawn with a drawing object into a target memory. The target the drawing
// object had before is put back; its pen and brush are left as the drawing set them.
#pragma once

#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"

// The node mark of a type and size s centred on (x, y) of target: drawn into an s x s scratch
// memory at the display depth, then laid over transparently and clipped to the target. Types 1-3
// a filled disc, triangle or square, 4-6 their outlines, 7 a cross; type or size 0, and any other
// type, draw nothing.
void drawNodeMark(VDraw& d, VMemory& target, int x, int y, int type, int s, VColor colour);

// The link of a type from p1 to p2 with the pen (a pen of style 0 draws no line): 0 the line, 1
// the area under the segment down to the bottom of the target, 2 the area between the segment and
// the left edge (a 1-pixel line for two points of one height), both filled in the pen colour;
// other types draw nothing.
void drawLinkSegment(VDraw& d, VMemory& target, VPoint p1, VPoint p2, int type, const VPen& pen);
