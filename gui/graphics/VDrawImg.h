// Drawing prepared pictures (VImage) into pixel memories: the component pictures, the icons of the
// file lists and the frames of animations. The picture is already decoded and sized; this places
// it, expands palette pixels where the memory is deeper than the picture, and hands the picture's
// alpha plane over to the caller's alpha memory.
//
// These are the drawing object's image operations, taking the drawing object as their first
// argument: target null draws into its curMem, which is the same after the call as before.
#pragma once

#include "gui/base/VRect.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VMemory.h"

// img with its top-left corner at (x, y) of the memory. Nothing without data or when (x, y) lies
// outside the memory. An animation stretches its canvas over the whole memory whatever x and y
// are. The alpha plane, when there is one and alphaTarget is given, is stretched over the whole of
// alphaTarget. A memory no deeper than the picture takes a plain copy, cut at its edges; a deeper
// one takes the palette colours of 1-, 4- and 8-bit pixels (the memory's depth / 8 bytes of each
// entry, low byte first).
void drawImage(VDraw& d, int x, int y, const VImage& img, VMemory* target, VMemory* alphaTarget);
// The same at (0, 0) and at p.
void drawImage(VDraw& d, const VImage& img, VMemory* target, VMemory* alphaTarget);
void drawImage(VDraw& d, const VPoint& p, const VImage& img, VMemory* target, VMemory* alphaTarget);
