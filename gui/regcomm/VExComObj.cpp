#include "gui/regcomm/VExComObj.h"

constinit VPlcMask VExComObj::PlcMask;
