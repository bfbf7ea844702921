/*
 * Builds the titles of the operation-log table from its record and adds the user column to the
 * rows. The constructor hands the log to the base as the source of the rows and leaves a title
 * null where its column is off. For each row, dispExInfo cuts the user off the front of the text
 * and hands the rest back through text and length. Title and cells both take their width from
 * exInfSz, which keeps them aligned.
 */
#include "gui/display/VCmpOperLogDisp.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/services/VCsvLog.h"
#include "gui/services/VRecOper.h"

namespace {

constexpr int kControlAboveVersion = 24;

}  // namespace

VCmpOperLogDisp::VCmpOperLogDisp(int recordOffset)
    : VCmpFormDisp(recordOffset, 6, VRecOper::Instance().csvLog()) {
  const int at = kindFieldsAt() + static_cast<int>(VReportFormData::kSize);
  const bool control = glob_start_area.formatVersion() > kControlAboveVersion;
  // The last two titles move with the control block: at + 20 when the format has it, else at + 12.
  const int tail = at + 12 + (control ? 8 : 0);
  const PrjBytes f;
  auto title = [&](int offsetAt, bool on) -> VText* {
    int32_t t = 0;
    // A column switched off, an unreadable field and an offset of 0 or less all give null.
    if (!on || !f.i32(offsetAt, &t) || t <= 0) return nullptr;
    return new VLabeltext(t);
  };
  titles[kDateTitle] = title(at, form.dateFormat != 0);
  titles[kTimeTitle] = title(at + 4, form.timeFormat != 0);
  titles[kContentTitle] = title(at + 8, true);
  if (control) initDispCmpInf(at + 12);
  titles[kNumberTitle] = title(tail, (form.flags & VReportFormData::kNumberColumn) != 0);
  titles[kUserTitle] = title(tail + 4, (form.flags & kUserColumn) != 0);
}

VSize VCmpOperLogDisp::exInfSz() const {
  const VText* t = titles[kUserTitle];
  if (t == nullptr) return VSize(0, 0);
  return VSize(std::max(t->rect.width(), kUserDigits * digitSize(t->font).width), t->rect.height());
}

int VCmpOperLogDisp::dispExTitle(const VRect&, int x, int) const {
  VText* t = titles[kUserTitle];
  return t == nullptr ? x : titleCell(t, x, exInfSz().width);
}

int VCmpOperLogDisp::cutUser(const void*& text, int& length, bool unicode, void* user) {
  if (text == nullptr || length <= 0) return 0;
  if (unicode) {
    const auto* p = static_cast<const uint16_t*>(text);
    int i = 0;
    while (i < length && p[i] != u'\t') ++i;
    if (i == length) return 0;
    // A longer name is shortened in the copy only; the text still moves behind the whole of it.
    // For "Smith", TAB, "Start" with length 11, i is 5 and the remaining length 11 - 6 = 5.
    const int n = std::min(i, kUserUnits);
    std::memcpy(user, p, static_cast<size_t>(n) * 2);
    static_cast<uint16_t*>(user)[n] = 0;
    text = p + i + 1;
    length -= i + 1;  // the separator is not drawn either
    return n;
  }
  // The 8-bit text must end in a zero, because the comma is sought up to there and not up to
  // length.
  const auto* p = static_cast<const uint8_t*>(text);
  const auto* comma =
      static_cast<const uint8_t*>(std::memchr(p, ',', std::strlen(reinterpret_cast<const char*>(p))));
  if (comma == nullptr) return 0;
  const int i = static_cast<int>(comma - p);
  const int n = std::min(i, kUserBytes);
  std::memcpy(user, p, static_cast<size_t>(n));
  static_cast<uint8_t*>(user)[n] = 0;
  text = comma + 1;
  // The comma may lie beyond length, hence the limit to 0.
  length = std::max(length - (i + 1), 0);
  return n;
}

int VCmpOperLogDisp::dispExInfo(int x, int y, const void*& text, int& length) {
  const bool unicode = fileUnicode();
  uint16_t user[kUserBytes + 1] = {};  // room for either form
  int userLen = 0;
  // Cut before the title is tested, so the user also leaves the text when its column is not shown.
  if (source != nullptr && source->nContents() > 1) userLen = cutUser(text, length, unicode, user);
  const VText* t = titles[kUserTitle];
  if (t == nullptr) return x;
  const VSize ex = exInfSz();
  if (userLen > 0) {
    const VFont f = cellFont(t);
    const VRect cell = cellRect(f, x, y, ex.width);
    if (unicode)
      dispOneLineUnicodeStr(drawObj, user, f, cell, userLen, 0);
    else
      dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(user), f, cell, -1, 0);
  }
  // Moves on by the full column even when the row has no user, so what follows stays in line.
  return x + form.marginPx() + ex.width;
}
