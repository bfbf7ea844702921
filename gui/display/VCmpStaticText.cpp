/*
 * Creates the text object of a record's kind, draws it into the component's memory and passes it
 * alone to the print output. Without a text, or with invalid component data, drawing and printing
 * end early.
 */
#include "gui/display/VCmpStaticText.h"

#include "gui/base/VPrjBytes.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VText.h"

VCmpStaticText::VCmpStaticText() = default;

VCmpStaticText::VCmpStaticText(int recordOffset) : VCmpBase(recordOffset) {
  uint8_t kind = 0;
  if (PrjBytes().u8(int64_t{recordOffset} + kKindOffset, &kind))
    text = newTextOfKind(kind, recordOffset + kTextOffset);
}

VCmpStaticText::~VCmpStaticText() {
  delete text;
  text = nullptr;
}

void VCmpStaticText::display() {
  txtAlpha.fontColour = 0;
  if (text == nullptr || !isCmpDataValid()) return;
  VMemory* const target = drawObj.curMem;
  doTtfAlpha(text->getTextFont(), frame);
  text->output(VRect(0, 0, frame.width(), frame.height()), 0, 0, 1);
  // The text font setup and output work through the shared drawObj, so the caller's drawing target
  // is put back afterwards.
  drawObj.curMem = target;
}

int VCmpStaticText::collectPrintData(VMemory& page, int groups) {
  if (text == nullptr || !isCmpDataValid()) return 0;
  return outputBmpVectTextPrintData(page, kPrintText | (groups & kPrintMono), nullptr, nullptr, text);
}

int VCmpStaticText::swLibText() {
  readyToRedraw();
  display();
  return 1;
}

VCmpBase* makeStaticText(int recordOffset) { return new VCmpStaticText(recordOffset); }
