/*
 * Defines the shared window-list selector and print groups, both initially 0.
 */
#include "gui/widget/VScrIf.h"

int curScreenWinType = 0;
int32_t curPrintFunc = 0;
