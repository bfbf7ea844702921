/*
 * The accessor gives null on each call, so callers must test it.
 */
#include "gui/history/VEventObj.h"

VCsvFile* VEventObj::GetEvtCsv() { return nullptr; }
