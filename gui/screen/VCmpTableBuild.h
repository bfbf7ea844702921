// The build of a table component: the bevelled frame around it, the table narrowed at the right
// and the bottom for the browse bars, both added to the window, then the vertical and the
// horizontal bar.
#pragma once

#include "gui/graphics/VDraw.h"

class VCmpBase;
class VManageWindow;

// Takes the table (deleted when its rectangle does not fit the screen); background is the table
// record's background colour, the frame's fill.
void buildTable(VManageWindow* win, VCmpBase* table, VColor background);

// The composers of the factory's table rows.
void composeOperLogTable(VManageWindow* win, int recordOffset);
void composeEvtCsvTable(VManageWindow* win, int recordOffset);
void composeUserInfTable(VManageWindow* win, int recordOffset);
void composeSampDataList(VManageWindow* win, int recordOffset);
