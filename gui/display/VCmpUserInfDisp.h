// The account table: one row per operator account of the panel, the project's and those added at
// run time, with its position, name, its 32 rights as digits (bit 0 first), its log-out minutes and
// whether it was added at run time. Passwords are never read: the screen's grade decides who sees
// the table. The main register chooses nothing here and is not read.
//
// Record fields behind the 48-byte table record: the label-text offsets of the row-number, name,
// rights, log-out and run-time titles, then from format 25 on the display-control block.
#pragma once

#include <cstdint>

#include "gui/display/VCmpFormDisp.h"

struct VUserItem;

class VCmpUserInfDisp : public VCmpFormDisp {
 public:
  static constexpr int32_t kTypeCode = 0x211;
  // Title slots of the kind's columns; the run-time column is the content column.
  enum { kRunTimeTitle = kContentTitle, kNameTitle = 4, kRightsTitle = 5, kLogoutTitle = 6 };
  // Column widths in digits.
  static constexpr int kNameDigits = 16, kRightsDigits = 32, kLogoutDigits = 6, kRunTimeDigits = 4;
  static constexpr int kRights = 32;

  explicit VCmpUserInfDisp(int recordOffset);
  ~VCmpUserInfDisp() override = default;

  // The item count (an account added or removed redraws) and the totals; a table never drawn is
  // drawn at once, as no register value will ever ask for it. 1.
  int isRefreshCmp() override;
  int dispExTitle(const VRect& grid, int x, int y) const override;
  // The name, rights and log-out columns that have a title, each with its margin.
  VSize exInfSz() const override;
  // The valid accounts.
  int items() const override;

  // The rights word as 32 digits, bit 0 first, and a terminating zero.
  static void rightsText(uint32_t rights, char (&out)[kRights + 1]);
  // The width of a column in the font of its title: digits of "0", at least the title's own.
  static int columnWidth(const VText* title, int digits);

 protected:
  int contentWidth() const override;
  // Per account: the number, then name, rights, log-out minutes and "YES"/"NO".
  void drawRows() override;

 private:
  // One cell of the text in the column of title; x advanced behind it. Nothing without a title.
  int cell(int x, int y, const VText* title, int digits, const char* text) const;
};
