/*
 * Keeps the face of a lamp and its moving text apart. On each refresh the lamps find their state,
 * restart the text through ready when that state is new, or move it one step when the period has
 * passed. dispState draws only the picture and vectors into the component's image, and paint lays
 * the text over it at the position held in scrollItem. The bit lamp remembers its state in
 * lastValue, while the word lamp asks getDispState each time.
 */
#include "gui/components/VCmpScrollLamp.h"

#include "gui/components/VValueBuf.h"
#include "gui/graphics/VDraw.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"

namespace {

// A lamp's face on paper: its text runs apart, so only with the print function's bit 0, where it
// stands.
constexpr int kPrintRunningText = 0x1;

// The text that runs over the face: none in the initial look (before the first value, or back in
// it while the register's PLC does not answer).
const VText* running(const VCmpBase& c, const VText* t) {
  return c.refreshState() == VCmpBase::kRefreshWait ? nullptr : t;
}

// Of the print function's bits only the mono one is passed on, so a request for text cannot make
// the face printer draw text in its fixed place.
int faceMode(int groups) {
  return VCmpBase::kPrintPicture | VCmpBase::kPrintVector | (groups & VCmpBase::kPrintMono);
}

}  // namespace

// ---- the bit scroll lamp ----

VCmpBitScrollLamp::VCmpBitScrollLamp(int recordOffset)
    : VCmpBitmode(recordOffset), scrollItem(kindFieldsAt(), this) {
  initDispCmpInf(kindFieldsAt() + VScrollItem::kSettingsSize);
  // Waiting makes the first valid read count as a change even when the bit equals the initial
  // lastValue, so the text is prepared before it first moves.
  setRefreshState(kRefreshWait);
}

int VCmpBitScrollLamp::dispState(int state) {
  const int s = state & 1;
  // The image must be made ready before both drawings, as the vectors go on top of the picture.
  readyToRedraw();
  const int drawn = doImgDisp(getImageBuf(s), VSize(frame.width(), frame.height()), s, 0);
  vectmaps[s].show();
  return drawn;
}

void VCmpBitScrollLamp::ready(int state) { readyScrollText(*this, scrollItem, texts[state & 1]); }

int VCmpBitScrollLamp::isRefreshCmp() {
  const VCommParts* const main = theReg();
  if (main == nullptr) return 1;
  VValueBuf value(getBytes(main->addr));
  if (readMajorAddressData(value.data(), value.size()) != 1) return 1;
  // Only bit 0 counts: a register going from 6 to 4 stays in state 0 and its text runs on
  // undisturbed, while 7 switches to state 1.
  const int v = VRegBuf(main->addr, static_cast<const void*>(value.data()), 0)[0] & 1;
  if (refreshState() == kRefreshWait || v != lastValue) {
    lastValue = v;
    ready(v);
    setRefreshState(kRefreshChanged);
  } else if (updateLocaltime(scrollItem.period) != 0) {
    // A step asks for a repaint but leaves the refresh state alone, because only the text has
    // moved and the face is still valid.
    scrollItem.scroll(texts[v]);
    markRedraw();
  }
  return 1;
}

int VCmpBitScrollLamp::paint(VKvWidget* target) {
  const VRect visible = paintedPart(target);
  if (visible.isEmpty()) return 0;
  return paintScrollText(*this, scrollItem, target, visible, running(*this, texts[lastValue & 1]));
}

int VCmpBitScrollLamp::collectPrintData(VMemory& page, int groups) {
  const int s = lastValue & 1;
  outputBmpVectTextPrintData(page, faceMode(groups), getImageBuf(s), &vectmaps[s], nullptr);
  if (groups & kPrintRunningText) printScrollText(*this, scrollItem, page, texts[s]);
  return 1;
}

// ---- the word scroll lamp ----

VCmpWordScrollLamp::VCmpWordScrollLamp(int recordOffset)
    : VCmpMultimodeDisp(recordOffset), scrollItem(valuesEnd(), this) {
  // The display-control offsets follow the scroll settings, which in turn follow the value table,
  // so both positions depend on valuesEnd.
  initDispCmpInf(valuesEnd() + VScrollItem::kSettingsSize);
}

int VCmpWordScrollLamp::dispState(int state) {
  if (state < 0 || state >= stateCount) {
    // The image is left as it was; clearing the flag is enough, since paint tests it before
    // drawing.
    flags &= ~kShown;
    return 0;
  }
  readyToRedraw();
  const int drawn = dispImage(state);
  if (VVectmap* m = vectmapOf(state); m != nullptr) m->show();
  if (hasFace()) flags |= kShown;
  return drawn;
}

void VCmpWordScrollLamp::ready(int state) { readyScrollText(*this, scrollItem, textOf(state)); }

void VCmpWordScrollLamp::scroll(int state) {
  if (const VText* t = textOf(state); t != nullptr) scrollItem.scroll(t);
}

int VCmpWordScrollLamp::isRefreshCmp() {
  // The base check comes first, because the state and the refresh state used below are its
  // results.
  VCmpMessage::isRefreshCmp();
  const int s = getDispState();
  if (refreshState() != kRefreshChanged) {
    // The period is checked before the state, so its timing goes on while no table value matches.
    if (updateLocaltime(scrollItem.period) != 0 && s >= 0) {
      scroll(s);
      markRedraw();
    }
  } else if (s >= 0) {
    ready(s);
  }
  return 1;
}

int VCmpWordScrollLamp::paint(VKvWidget* target) {
  // Comparing both bits with kShown demands that the lamp is shown and at the same time not
  // hidden.
  if (target == nullptr || (flags & (kShown | kHidden)) != kShown || image.data == nullptr) return 0;
  return paintScrollText(*this, scrollItem, target, target->image.tranToRect(0) & frame,
                         textOf(getDispState()));
}

int VCmpWordScrollLamp::collectPrintData(VMemory& page, int groups) {
  const int s = getDispState();
  int printed = 0;
  if (s >= 0)
    printed = outputBmpVectTextPrintData(page, faceMode(groups), getImageBuf(s), vectmapOf(s), nullptr);
  if ((groups & kPrintRunningText) == 0) return printed;
  if (s >= 0) printScrollText(*this, scrollItem, page, textOf(s));
  return 1;
}
