#include "gui/components/VCmpDispEx.h"

#include "gui/regcomm/VCommParts.h"

namespace {

// What turns an entry into a display: no enable register, no keypad focus.
void dropInput(VCmpMessage& c) {
  delete c.regs[VCmpMessage::kGroupEnable].part;
  c.regs[VCmpMessage::kGroupEnable].part = nullptr;
  c.flags &= ~VKvWidget::kFocusable;
}

}  // namespace

VCmpDigitDispEx::VCmpDigitDispEx(int recordOffset) : VCmpDigitSet(recordOffset) { dropInput(*this); }

VCmpTextDispEx::VCmpTextDispEx(int recordOffset) : VCmpTextSet(recordOffset) { dropInput(*this); }
