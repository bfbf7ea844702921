// Security grades from the passwords typed into LW 9040-9041, the grade commands and the placement
// bits of an open entry.
#include "gui/registers/VSafeGrade.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMd5.h"
#include "gui/base/VRect.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

using namespace sysreg;

namespace {

// The first four constants are byte offsets into glob_append_info. The passwords lie in two runs:
// grades 0-2 from 96 on, grade 3 and up from 260 on.
constexpr size_t kGradePass0 = 96;
constexpr size_t kGradePass3 = 260;
constexpr size_t kGradeCount = 256;
constexpr size_t kUploadDigest = 32;
constexpr uint32_t kFormatWithGradeCount = 24;
constexpr int kUploadField = 10;

std::atomic<int> screenLeft{0}, screenTop{0}, screenRight{0}, screenBottom{0};
int entryPlaceCode = 0;  // main thread only

uint32_t gradePassword(int g) {
  if (g < 3) return glob_append_info.u32At(kGradePass0 + 4 * static_cast<size_t>(g));
  // Grade 5, for example, is read at 260 + 4 x 2 = 268.
  return glob_append_info.u32At(kGradePass3 + 4 * static_cast<size_t>(g - 3));
}

void publishGrade(VLwObj& lw, int g) {
  // Stored before the words are written, so that LW 9044 showing this grade is no new command:
  // gradeSetCmd() ignores a value equal to the current grade.
  globSafeGrade = g;
  const int16_t v = static_cast<int16_t>(g);
  lw.writeLwDat(kLwGrade, &v);
  lw.writeLwDat(kLwSetGrade, &v);
}

void setBit(VLwObj& lw, int b, bool on) {
  if (on)
    lw.setLBDat(b, 1);
  else
    lw.clrLBDat(b, 1);
}

}  // namespace

void VLwObj::setScreenRect(int left, int top, int right, int bottom) {
  screenLeft = left;
  screenTop = top;
  screenRight = right;
  screenBottom = bottom;
}

int VLwObj::verifyPassWord(uint32_t password) {
  const int n = glob_start_area.formatVersion() > kFormatWithGradeCount
                    ? static_cast<int>(glob_append_info.u32At(kGradeCount))
                    : 3;
  int grade = -1;
  // Grade 0 is tried even if the stored count is 0 or negative. The loop runs on after a match, so
  // of several grades with the same password the highest wins.
  for (int g = 0; g < n || g == 0; ++g)
    if (gradePassword(g) == password) grade = g;

  // The upload password is its decimal text, cut or padded with "0" to ten characters.
  char text[16];
  // Printed as signed: 1234 becomes "1234000000", and 4294967295 prints as "-1" and becomes
  // "-100000000".
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(password));
  uint8_t field[kUploadField];
  std::memset(field, '0', sizeof field);
  std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
  uint8_t typed[kMd5DigestSize];
  get_md5_hash(field, kUploadField, typed);
  uint8_t stored[kMd5DigestSize];
  decrypt_hash(stored, glob_append_info.data() + kUploadDigest);
  const bool upload = std::memcmp(typed, stored, sizeof typed) == 0;
  std::memset(field, 0, sizeof field);
  std::memset(text, 0, sizeof text);
  // The upload password only clears this lock bit; without a grade match the grade and its ceiling
  // stay as they are.
  if (upload) clrLBDat(kLbUploadLocked, 1);

  if (grade >= 0) {
    // The ceiling follows the password in both directions, so typing that of a lower grade lowers
    // it too.
    maxSafeGrade = grade;
    publishGrade(*this, grade);
    const int16_t v = static_cast<int16_t>(grade);
    writeLwDat(kLwGradeCeiling, &v);
  }
  return grade >= 0 || upload ? 1 : 0;
}

int VLwObj::checkSafeGrade() {
  if ((GlobLwStatus.load() & kPasswordWritten) == 0) return 0;
  const uint32_t password = static_cast<uint32_t>(read2LwDat(kLwPassword));
  // A 0 that matches nothing gives no message, as 0 is also what the words hold after each check.
  if (verifyPassWord(password) == 0 && password != 0) VSysMsg::trigErrorInfo(VSysMsg::kMsgPasswordError);
  const uint32_t zero = 0;
  write2LwDat(kLwPassword, &zero);
  // Cleared after the zero is written, so a flag raised by that write would go with it. The other
  // status bits are kept.
  GlobLwStatus.fetch_and(~kPasswordWritten);
  return 1;
}

void VLwObj::gradeCeilingCmd(int16_t value) {
  // The ceiling can only be lowered here, and the grade is set to it: ceiling 5, grade 1 and value
  // 3 leave both at 3.
  if (value >= maxSafeGrade.load()) return;
  maxSafeGrade = value;
  publishGrade(*this, value);
  writeLwDat(kLwGradeCeiling, &value);
}

void VLwObj::gradeSetCmd(int16_t value) {
  // The ceiling stays, so with ceiling 5 the grade can drop to 2 and return to 5 without a
  // password, while 7 is ignored.
  if (value > maxSafeGrade.load() || value == globSafeGrade.load()) return;
  publishGrade(*this, value);
}

void VLwObj::setInputLocalBit(const VPoint& point) {
  // A point exactly on a centre line counts as right or lower, since the tests below use "less
  // than".
  const int16_t cx = static_cast<int16_t>((screenLeft.load() + screenRight.load()) / 2);
  const int16_t cy = static_cast<int16_t>((screenTop.load() + screenBottom.load()) / 2);
  const bool upper = point.y < cy;
  if (point.x < cx) {
    // In the code bit 0 means left, bit 1 right, bit 2 upper and bit 3 lower; resetInputLocalBit()
    // reads bits 0 and 2. Left gives 21 or 41, right gives 70 or 138.
    entryPlaceCode = 1 | (upper ? 20 : 40);
    setLBDat(kLbEntryPlaceFirst, 2);
    clrLBDat(kLbEntryPlaceFirst + 4, 4);
    setBit(*this, kLbEntryPlaceFirst + 2, upper);
    setBit(*this, kLbEntryPlaceFirst + 3, !upper);
  } else {
    entryPlaceCode = 2 | (upper ? 68 : 136);
    setLBDat(kLbEntryPlaceFirst + 4, 2);
    clrLBDat(kLbEntryPlaceFirst, 4);
    setBit(*this, kLbEntryPlaceFirst + 6, upper);
    setBit(*this, kLbEntryPlaceFirst + 7, !upper);
  }
  setBit(*this, kLbEntryPlaceExFirst, upper);
  setBit(*this, kLbEntryPlaceExLast, !upper);
  setLBDat(kLbEntryPlaceFirst + 8, 2);
}

void VLwObj::resetInputLocalBit() {
  // Goes by the code of the last placement, so it clears the bits that one set. Code 70, right and
  // upper, clears LB 9064-9066, 9068-9069 and 9080.
  const bool left = (entryPlaceCode & 1) != 0;
  const bool upper = (entryPlaceCode & 4) != 0;
  const int half = left ? kLbEntryPlaceFirst : kLbEntryPlaceFirst + 4;
  clrLBDat(half, 2);
  clrLBDat(upper ? kLbEntryPlaceExFirst : kLbEntryPlaceExLast, 1);
  clrLBDat(half + (upper ? 2 : 3), 1);
  clrLBDat(kLbEntryPlaceFirst + 8, 2);
}
