// The composers of the state lists: the selection list with its vertical bar when its rows need
// one, and the drop-down list's three parts (display list, hidden pop-up with its bar, drop
// button last), each joined to the window by itself; the file browser's three lists (the folder
// part as a tree when LB 9152 is set as the window is built), then a bar of each kind for each.
#pragma once

class VManageWindow;

void composeSelectionList(VManageWindow* win, int recordOffset);
void composeDropDown(VManageWindow* win, int recordOffset);
void composeFileBrowser(VManageWindow* win, int recordOffset);
