// The print form of the two-state components.
#include "gui/components/VCmpBitmode.h"

int VCmpBitmode::printFace(VMemory& page, int groups, int state) {
  // Printed whatever the print groups: these kinds set no print mask of their own.
  const int s = state & 1;
  const int mode = kPrintPicture | kPrintVector | kPrintText | (groups & kPrintMono);
  return outputBmpVectTextPrintData(page, mode, getImageBuf(s), &vectmaps[s], texts[s]);
}
