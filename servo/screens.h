// The launcher's own screens: the progress bar of transfers and package loads, the load result and
// the mode screens (download, simulation, pass-through, version too low). Each mode screen switches
// the backlight on, stops gui and datahub, reopens the frame buffer and draws black text on white.
#pragma once

#include "servo/servo_state.h"

namespace servo {

// The bar's place from the screen size: width/16, height/2, width*14/16, height/8.
void set_progress_bar_geometry(ServoState& st);

// 0 or less: the empty bar (black frame, white inside). Above 0 it is then filled black for
// percent*(width-2)/100 points, the whole inside width above 100 percent.
void DrawLoadPrjBar(ServoState& st, int percent);

// The download bar: start draws it empty; each packet p of n moves the fill to
// p*(width-2)/(n-2) + left, and each written block `index` of `blocks` to index*(width-2)/blocks +
// left. The fill never passes the bar's inside (n of 2 or less fills it), and nothing is drawn while
// gui runs.
void download_bar_start(ServoState& st);
void download_bar_packet(ServoState& st, int p, int n);
void download_bar_block(ServoState& st, int index, int blocks);

// Clears to white and shows "LOAD PKG OK!" (result 0 or more) or "LOAD PKG ERROR!"; the result.
int CheckLoadResult(ServoState& st, int result);

// The mode screens. Download, pass-through and version stop only the programs that run; the
// simulation screen stops datahub and gui whatever they do and starts datahub and pixrelay in mode 1.
void enter_downloading_mode(ServoState& st);
void enter_simulation_mode(ServoState& st);
void enter_version_illegal_mode(ServoState& st);
void enter_straight_mode(ServoState& st);

}  // namespace servo
