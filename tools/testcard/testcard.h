// The test card: colour bars, transparent copies, blends, mask ramps and a stretched block, drawn
// with the raster operations of the graphics layer onto a board's frame buffer so a person can
// look at the result (board dump DIR OUT.png).
#pragma once

#include <string>

#include "gui/graphics/VMemory.h"

namespace testcard {

// Draws the card into m (any size; laid out for 16 bits a pixel). The top-left corner carries a
// red marker and the top-right a green one, so a turned copy shows which way it turned.
void drawCard(VMemory& m);

enum class Mount { Normal, Vertical, Flipped };

// Draws the card onto the frame buffer of the board PANEL_ROOT names (dev/fb0, geometry from the
// frame-buffer requests, which a simulated board answers from board.conf). On a vertical mount
// the card is drawn at the logical (portrait) size and turned onto the frame buffer for the board's
// model; flipped, it is turned by 180 degrees. false with a reason in *error when the frame buffer
// cannot be used.
bool drawOnBoard(Mount mount, std::string* error);

}  // namespace testcard
