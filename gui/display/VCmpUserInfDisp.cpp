#include "gui/display/VCmpUserInfDisp.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/services/VAuthUserInf.h"
#include "shared/user_record.h"

namespace {

constexpr int kControlAboveVersion = 24;
constexpr int kBuffered = 1;  // the part's flag bit: read through the window register buffer

}  // namespace

VCmpUserInfDisp::VCmpUserInfDisp(int recordOffset) : VCmpFormDisp(recordOffset, 7, nullptr) {
  // Five 32-bit title offsets follow the table record, at 0, 4, 8, 12 and 16 from here, which puts
  // the display-control block at 20.
  const int at = kindFieldsAt() + static_cast<int>(VReportFormData::kSize);
  const PrjBytes f;
  auto title = [&](int offsetAt, bool on) -> VText* {
    int32_t t = 0;
    // An offset that cannot be read, or is zero or negative, gives a null title and so no column.
    if (!on || !f.i32(offsetAt, &t) || t <= 0) return nullptr;
    return new VLabeltext(t);
  };
  titles[kNumberTitle] = title(at, (form.flags & VReportFormData::kNumberColumn) != 0);
  titles[kNameTitle] = title(at + 4, true);
  titles[kRightsTitle] = title(at + 8, true);
  titles[kLogoutTitle] = title(at + 12, true);
  titles[kRunTimeTitle] = title(at + 16, true);
  if (glob_start_area.formatVersion() > kControlAboveVersion) initDispCmpInf(at + 20);
  // The rows do not follow a register: the main one is left out of the window's reads.
  if (theReg() != nullptr) theReg()->flag &= ~kBuffered;
}

int VCmpUserInfDisp::columnWidth(const VText* t, int digits) {
  return t == nullptr ? 0 : VReportFormData::columnWidth(t, digits);
}

VSize VCmpUserInfDisp::exInfSz() const {
  const int64_t m = form.marginPx();
  // Widths from the record may be anything: summed wide and kept to the extents the table base uses.
  int64_t w = 0;
  int h = 0;
  const std::pair<int, int> cols[] = {
      {kNameTitle, kNameDigits}, {kRightsTitle, kRightsDigits}, {kLogoutTitle, kLogoutDigits}};
  for (const auto& [slot, digits] : cols) {
    const VText* t = titles[slot];
    if (t == nullptr) continue;
    w += m + columnWidth(t, digits);
    h = std::max(h, t->rect.height());
  }
  return VSize(static_cast<int>(std::clamp<int64_t>(w, 0, INT_MAX / 4)), h);
}

int VCmpUserInfDisp::contentWidth() const { return columnWidth(titles[kRunTimeTitle], kRunTimeDigits); }

int VCmpUserInfDisp::items() const { return VAuthUserInf::Instance().users(); }

int VCmpUserInfDisp::isRefreshCmp() {
  getBrwsInf();
  VCmpMessage::isRefreshCmp();
  if (refreshState() == kRefreshWait) dirty();
  if (refreshState() == kRefreshChanged) rowSize = RowSize{};
  return 1;
}

int VCmpUserInfDisp::dispExTitle(const VRect&, int x, int) const {
  const std::pair<int, int> cols[] = {
      {kNameTitle, kNameDigits}, {kRightsTitle, kRightsDigits}, {kLogoutTitle, kLogoutDigits}};
  for (const auto& [slot, digits] : cols)
    if (VText* t = titles[slot]) x = titleCell(t, x, columnWidth(t, digits));
  return x;
}

void VCmpUserInfDisp::rightsText(uint32_t rights, char (&out)[kRights + 1]) {
  // Bit 0 comes first, so a rights word of 5 starts with "101", followed by 29 zeros.
  for (int i = 0; i < kRights; ++i) out[i] = (rights >> i) & 1u ? '1' : '0';
  out[kRights] = 0;
}

int VCmpUserInfDisp::cell(int x, int y, const VText* t, int digits, const char* text) const {
  if (t == nullptr) return x;
  const int w = columnWidth(t, digits);
  const VFont f = cellFont(t);
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(text), f, cellRect(f, x, y, w), -1, 0);
  return x + form.marginPx() + w;
}

void VCmpUserInfDisp::drawRows() {
  const RowSize r = lineSize();
  const int rows = visibleRows();
  const VAuthUserInf& users = VAuthUserInf::Instance();
  VText* fixed[3] = {titles[kNumberTitle], nullptr, nullptr};
  // browseY is in pixels: with rows 20 high and browseY 45, the first account drawn is number 2,
  // counted from 0.
  const int first = browseY / r.height;
  // Row 0 belongs to the titles, so 6 visible rows leave room for 5 accounts, the first of them
  // one row height down.
  for (int k = 0; k + 1 < rows; ++k) {
    const int n = first + k;
    const int slot = users.getItemNo(n);
    const VUserItem* u = slot < 0 ? nullptr : users.theItem(slot);
    // The list ends before the visible rows do; the remaining ones stay without content.
    if (u == nullptr) break;
    const int y = (k + 1) * r.height;
    short stamp[VReportFormData::kTimeFields] = {};
    int x = form.drawInfoVal(fixed, VSize(std::min(r.width, 32767), r.height), -browseX, y, stamp, n);
    // One byte more than the longest name and zero-filled, so a name cut to kNameSize is still
    // terminated.
    char name[VUserItem::kNameSize + 1] = {};
    const std::string_view nm = u->nameText();
    std::copy(nm.begin(), nm.begin() + static_cast<std::ptrdiff_t>(std::min(nm.size(), VUserItem::kNameSize)),
              name);
    char rights[kRights + 1];
    rightsText(u->rights, rights);
    char minutes[16];
    std::snprintf(minutes, sizeof minutes, "%d", static_cast<int>(u->logoutMinutes));
    x = cell(x, y, titles[kNameTitle], kNameDigits, name);
    x = cell(x, y, titles[kRightsTitle], kRightsDigits, rights);
    x = cell(x, y, titles[kLogoutTitle], kLogoutDigits, minutes);
    // The storage slot decides this, not the position n in the list.
    cell(x, y, titles[kRunTimeTitle], kRunTimeDigits, slot >= VAuthUserInf::kRunTimeFirst ? "YES" : "NO");
  }
}
