/*
 * Formats the segment and sets the signal before gui's local words are mapped onto that memory.
 */
#include "fuzz/fuzz_support.h"
#include "gui/base/VMutex.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace fuzz {

void mapLocalWords() {
  ShareMemSeg::format(segment());
  VLwObj::Instance().setSignal(new VSignal(-1));
  VLwObj::Instance().mapShareMem(segment().data());
}

}  // namespace fuzz
