// The composers of the state lists: the selection list with its vertical bar when its rows need
// one, and the drop-down list's three parts (display list, hidden pop-up with its bar, drop
// button last), each joined to the window by itself.
#pragma once

class VManageWindow;

void composeSelectionList(VManageWindow* win, int recordOffset);
void composeDropDown(VManageWindow* win, int recordOffset);
