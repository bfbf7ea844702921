#include "gui/components/VCmpDummy.h"

VCmpDummy::VCmpDummy() { flags &= ~kShown; }
