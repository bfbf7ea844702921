// Security grades from passwords, the grade commands and the entry placement bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMd5.h"
#include "gui/base/VRect.h"
#include "gui/base/VStartArea.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSafeGrade.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"

namespace recipe_test {
namespace {

// Password and grade handling are driven here through `lw()`, with the outcome read back from the
// raw LW and LB bytes and the two grade globals. SetUp clears the append info, the start area and
// both globals, then stores 111, 222 and 333 at bytes 96, 100 and 104 as the passwords of grades
// 0, 1 and 2. A test writes an entry or calls a command, then compares grade, ceiling and
// registers, so steps inside one test build on the state left by earlier ones.
class Grades : public RecipeBoard {
 protected:
  void SetUp() override {
    RecipeBoard::SetUp();
    // A fatal failure in the base SetUp just returns from that function, so it has to be tested
    // here before the globals are prepared.
    if (HasFatalFailure()) return;
    glob_append_info = AppendGlobInfo{};
    glob_start_area = VStartArea{};
    globSafeGrade = 0;
    maxSafeGrade = 0;
    glob_append_info.setU32(96, 111);
    glob_append_info.setU32(100, 222);
    glob_append_info.setU32(104, 333);
  }
  int lwWord(int n) { return static_cast<int16_t>(lwArea()[2 * n] | (lwArea()[2 * n + 1] << 8)); }
  // Bits count from the low end of a byte: LB 9151 is bit 7 of byte 1143.
  int lb(int n) { return (lbArea()[n / 8] >> (n % 8)) & 1; }
  void setLb(int n) { lbArea()[n / 8] = static_cast<uint8_t>(lbArea()[n / 8] | (1u << (n % 8))); }
  void typePassword(uint32_t p) {
    const uint32_t v = p;
    lw().write2LwDat(9040, &v);
  }
  // Hashes exactly ten characters without looking for a terminator, so the argument must hold at
  // least ten.
  void uploadText(const char* ten) {
    uint8_t d[16];
    get_md5_hash(reinterpret_cast<const unsigned char*>(ten), 10, d);
    encrypt_hash(d, glob_append_info.data() + 32);
  }
};

TEST_F(Grades, PasswordsRaiseAndCommandsLower) {
  typePassword(222);
  ASSERT_EQ(lw().checkSafeGrade(), 1);
  EXPECT_EQ(globSafeGrade, 1);
  EXPECT_EQ(maxSafeGrade, 1);
  for (int w : {9042, 9043, 9044}) EXPECT_EQ(lwWord(w), 1) << w;
  EXPECT_EQ(lwWord(9040) | lwWord(9041), 0);
  EXPECT_EQ(lw().checkSafeGrade(), 0);  // nothing written since

  // Two grades sharing a password: the higher wins; only three grades count before format 25.
  glob_append_info.setU32(104, 222);
  glob_append_info.setU32(256, 5);
  glob_append_info.setU32(260, 222);
  EXPECT_EQ(lw().verifyPassWord(222), 1);
  EXPECT_EQ(globSafeGrade, 2);
  glob_start_area.words[2] = 25;
  EXPECT_EQ(lw().verifyPassWord(222), 1);
  EXPECT_EQ(globSafeGrade, 3);
  // Back under three grades, 222 leaves the ceiling at 2, the start the steps below count on.
  glob_start_area.words[2] = 0;
  EXPECT_EQ(lw().verifyPassWord(222), 1);
  EXPECT_EQ(maxSafeGrade, 2);

  struct Step {
    int cmd;  // 43 or 44
    int16_t value;
    int grade, ceiling;
  };
  // The rows run in order on shared state. Command 44 moves the grade up to the ceiling, so 3 is
  // ignored at ceiling 2; command 43 with 0 pulls both down to 0.
  for (const Step& s :
       std::vector<Step>{{44, 1, 1, 2}, {44, 2, 2, 2}, {44, 3, 2, 2}, {43, 2, 2, 2}, {43, 0, 0, 0}}) {
    if (s.cmd == 44)
      lw().gradeSetCmd(s.value);
    else
      lw().gradeCeilingCmd(s.value);
    EXPECT_EQ(globSafeGrade, s.grade) << s.cmd << "=" << s.value;
    EXPECT_EQ(maxSafeGrade, s.ceiling) << s.cmd << "=" << s.value;
    EXPECT_EQ(lwWord(9042), s.grade);
  }
}

TEST_F(Grades, WrongPasswordRaisesMessageAndPrintsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  VPLCErrInfo::clearErrorInfo(24);
  typePassword(987654);
  // The result 1 says that an entry was handled, not that it matched.
  EXPECT_EQ(lw().checkSafeGrade(), 1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(24), 1);
  EXPECT_EQ(lwWord(9040) | lwWord(9041), 0);
  EXPECT_EQ(globSafeGrade, 0);
  VPLCErrInfo::clearErrorInfo(24);
  glob_append_info.setU32(96, 5);  // 0 matches nothing now
  typePassword(0);
  EXPECT_EQ(lw().checkSafeGrade(), 1);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(24), 0);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("987654"), std::string::npos);
}

TEST_F(Grades, UploadDigestOfThePaddedText) {
  struct Case {
    uint32_t password;
    const char* field;
  };
  // The number is written as signed decimal, filled with '0' on the right to ten characters and
  // cut there: -2147483647 has eleven characters and loses its last digit.
  for (const Case& c : std::vector<Case>{{12345, "1234500000"},
                                         {static_cast<uint32_t>(-42), "-420000000"},
                                         {static_cast<uint32_t>(-2147483647), "-214748364"}}) {
    uploadText(c.field);
    // Set beforehand so that the 0 below can come from the match alone.
    setLb(9151);
    EXPECT_EQ(lw().verifyPassWord(c.password), 1) << c.field;
    EXPECT_EQ(lb(9151), 0) << c.field;
  }
  // Both a grade and the upload password.
  uploadText("2220000000");
  setLb(9151);
  EXPECT_EQ(lw().verifyPassWord(222), 1);
  EXPECT_EQ(lb(9151), 0);
  EXPECT_EQ(globSafeGrade, 1);
  setLb(9151);
  EXPECT_EQ(lw().verifyPassWord(4444), 0);
  EXPECT_EQ(lb(9151), 1);
}

TEST_F(Grades, EntryPlacementBits) {
  VLwObj::setScreenRect(0, 0, 800, 480);
  struct Case {
    VPoint p;
    std::vector<int> set;
  };
  const std::vector<int> all = {9060, 9061, 9062, 9063, 9064, 9065, 9066, 9067, 9068, 9069, 9080, 9081};
  // The middle belongs to the right and lower side: (400, 240) sets the same bits as (700, 400). A
  // point off the screen at (-5, -5) counts like (10, 10).
  for (const Case& c : std::vector<Case>{
           {{400, 240}, {9064, 9065, 9067, 9081, 9068, 9069}},
           {{10, 10}, {9060, 9061, 9062, 9080, 9068, 9069}},
           {{10, 400}, {9060, 9061, 9063, 9081, 9068, 9069}},
           {{700, 10}, {9064, 9065, 9066, 9080, 9068, 9069}},
           {{700, 400}, {9064, 9065, 9067, 9081, 9068, 9069}},
           {{-5, -5}, {9060, 9061, 9062, 9080, 9068, 9069}},
       }) {
    lw().setInputLocalBit(c.p);
    for (int b : all) {
      const bool want = std::find(c.set.begin(), c.set.end(), b) != c.set.end();
      EXPECT_EQ(lb(b), want ? 1 : 0) << c.p.x << "," << c.p.y << " LB " << b;
    }
    lw().resetInputLocalBit();
    for (int b : all) EXPECT_EQ(lb(b), 0) << c.p.x << "," << c.p.y << " after reset LB " << b;
  }
}

}  // namespace
}  // namespace recipe_test
