// The block read of the request client belongs to the block communication, which keeps the block
// items and their thread. Until that layer serves it here, a block read handles nothing: the
// caller's records stay untouched, as on the first turn of a new item.
#include "gui/regcomm/VExComObj.h"

int VExComObj::recvBlockCommDat(const VRegAddr*, unsigned, unsigned char*, int) { return 1; }
