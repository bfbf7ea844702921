#include "gui/components/VAlphaInf.h"

uint32_t VTxtAlphaInf::flag = 0;

namespace {

void freePlane(VMemory*& m) {
  if (m == nullptr) return;
  m->freeMem();
  delete m;
  m = nullptr;
}

}  // namespace

void VImgAlphaInf::release() {
  flags &= ~kDrawn;
  freePlane(colour);
  freePlane(alpha);
}

void VTxtAlphaInf::release() {
  fontColour = 0;
  freePlane(alpha);
}
