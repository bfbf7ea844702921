/*
 * Clears kShown after the base constructor, so even a record's frame starts hidden.
 */
#include "gui/components/VCmpDummy.h"

VCmpDummy::VCmpDummy() { flags &= ~kShown; }

VCmpDummy::VCmpDummy(int recordOffset) : VCmpBase(recordOffset) { flags &= ~kShown; }
