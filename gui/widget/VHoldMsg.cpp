/*
 * Defines the program-wide dispatch record and the three hold records.
 */
#include "gui/widget/VHoldMsg.h"

VMsg curMsg;
VHoldMsg oldTouchMovMsg;
VHoldMsg oldMovCtrMsg;
VHoldMsg oldInputMsg;
