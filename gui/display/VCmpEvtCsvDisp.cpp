/*
 * Adds an action column to the base class's table for rows of event history. The constructor loads
 * the titles and, if the record has them, one text per action. exInfSz gives the width that both
 * dispExTitle and dispExInfo use, which keeps title and cells aligned. For a row, dispExInfo lets
 * cutAction take the action field off the front of the text, and the shortened text goes back to
 * the caller through the reference parameters.
 */
#include "gui/display/VCmpEvtCsvDisp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/services/VCsvFile.h"

namespace {

constexpr int kControlAboveVersion = 24;

}  // namespace

VCmpEvtCsvDisp::VCmpEvtCsvDisp(int recordOffset, VCsvFile* src) : VCmpFormDisp(recordOffset, 5, src) {
  const int at = kindFieldsAt() + static_cast<int>(VReportFormData::kSize);
  const bool control = glob_start_area.formatVersion() > kControlAboveVersion;
  const PrjBytes f;
  // Gives null for a column that is switched off, a failed read or an offset of 0 or less; the
  // drawing code treats null as nothing to show.
  auto text = [&](int offsetAt, bool on) -> VText* {
    int32_t t = 0;
    if (!on || !f.i32(offsetAt, &t) || t <= 0) return nullptr;
    return new VLabeltext(t);
  };
  titles[kNumberTitle] = text(at, (form.flags & VReportFormData::kNumberColumn) != 0);
  titles[kDateTitle] = text(at + 4, form.dateFormat != 0);
  titles[kTimeTitle] = text(at + 8, form.timeFormat != 0);
  titles[kActionTitle] = text(at + 12, true);
  titles[kContentTitle] = text(at + 16, true);
  if (control) initDispCmpInf(at + 20);
  if (form.flags & kActionTexts) {
    // The 8-byte control block shifts the action texts: they start at at + 28 from format 25 on,
    // at at + 20 before.
    const int texts = at + 20 + (control ? 8 : 0);
    for (int k = 0; k < kActions; ++k) actionTexts[k] = text(texts + 4 * k, true);
  }
}

VCmpEvtCsvDisp::~VCmpEvtCsvDisp() {
  for (VText*& t : actionTexts) {
    delete t;
    t = nullptr;
  }
}

VSize VCmpEvtCsvDisp::exInfSz() const {
  const VText* t = titles[kActionTitle];
  if (t == nullptr) return VSize(0, 0);
  int w = t->rect.width(), h = t->rect.height();
  for (const VText* a : actionTexts) {
    if (a == nullptr) continue;
    w = std::max(w, a->rect.width());
    h = std::max(h, a->rect.height());
  }
  return VSize(w, h);
}

int VCmpEvtCsvDisp::dispExTitle(const VRect&, int x, int) const {
  VText* t = titles[kActionTitle];
  return t == nullptr ? x : titleCell(t, x, exInfSz().width);
}

// The separator is consumed before the digits are checked, so a field that is no number still
// leaves the row text. For example, 8-bit "1,Pump" with length 6 returns 1 and leaves "Pump" with
// length 4, while "x,Pump" returns -1 and leaves the same rest. The 8-bit branch finds the end
// with strlen, so that text must be zero-terminated.
int VCmpEvtCsvDisp::cutAction(const void*& text, int& length, bool unicode) {
  if (text == nullptr || length <= 0) return -1;
  char field[kActionChars + 1] = {};
  int n = 0;
  if (unicode) {
    const auto* p = static_cast<const uint16_t*>(text);
    int i = 0;
    while (i < length && p[i] != u'\t') ++i;
    // Only the copy is cut to the buffer; i still marks the real separator, so the rest of the row
    // starts in the right place even behind a longer field.
    n = std::min(i, kActionChars);
    for (int k = 0; k < n; ++k) field[k] = static_cast<char>(p[k] & 0xFF);
    if (i < length) {
      text = p + i + 1;
      length -= i + 1;  // the separator is not drawn either
    }
  } else {
    const auto* p = static_cast<const char*>(text);
    const size_t all = std::strlen(p);
    const char* comma = static_cast<const char*>(std::memchr(p, ',', all));
    const int i = comma != nullptr ? static_cast<int>(comma - p) : static_cast<int>(all);
    n = std::min(i, kActionChars);
    std::memcpy(field, p, static_cast<size_t>(n));
    if (comma != nullptr) {
      text = comma + 1;
      length = std::max(length - (i + 1), 0);
    }
  }
  // A decimal number, nothing else: a field that is none leaves the cell empty.
  if (n == 0) return -1;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    if (field[k] < '0' || field[k] > '9') return -1;
    // The cap keeps v * 10 within an int for up to 63 digits, and a capped value is still far
    // above the known action codes.
    v = std::min(v * 10 + (field[k] - '0'), 1000000);
  }
  return v;
}

int VCmpEvtCsvDisp::dispExInfo(int x, int y, const void*& text, int& length) {
  const VText* t = titles[kActionTitle];
  const VSize ex = exInfSz();
  const int next = x + ex.width + form.marginPx();
  if (t == nullptr) return next;
  // Has to run before any return that leaves the cell empty, or the action field would stay in the
  // event text. Codes from kActions up leave the cell empty too.
  const int code = cutAction(text, length, fileUnicode());
  if (code < 0 || code >= kActions) return next;
  if ((form.flags & kActionTexts) == 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", code);
    const VFont f = cellFont(t);
    dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(digits), f, cellRect(f, x, y, ex.width), -1,
                      0);
  } else if (VText* a = actionTexts[code]) {
    // Centres the text in the line: a height of 20 in a line of 30 starts 5 below y. An action
    // without a text leaves its cell empty.
    const int h = a->rect.height();
    a->output(VRect(x + form.marginPx() / 2, y + (lineSize().height - h) / 2, ex.width, h), 0, 0, 0);
  }
  return next;
}
