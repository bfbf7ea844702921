// The account table: its record and titles as the builder writes them, the main register left out
// of the reads, one row per valid account (the project's and those added at run time) drawn cell by
// cell as the rules place them, browsing by whole rows, and a row more once an account is added.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/display/VCmpUserInfDisp.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "tests/gui_accounts/accounts_board.h"
#include "tests/support/project_fonts.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace tables_test {
namespace {

using namespace accounts_test;

constexpr uint32_t kInk = 0x0841;
constexpr uint32_t kPaper = 0xFFFF, kTitleColour = 0xCE79;
constexpr int kFrameWidth = 2, kMargin = 4;
// Three rows of 16 pixels: the title and two accounts.
constexpr int kW = 600, kH = 48;

pb::TableTitle title(const std::u16string& t, int w) { return {t, static_cast<int16_t>(w), 16}; }

class AccountTable : public AccountsBoard {
 protected:
  void SetUp() override {
    AccountsBoard::SetUp();
    if (HasFatalFailure()) return;
    VFont::initFontTab();
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  static pb::TableDesc desc() {
    pb::TableDesc d;
    d.left = 10;
    d.top = 10;
    d.right = static_cast<int16_t>(10 + kW + 2 * kFrameWidth - 1);
    d.bottom = static_cast<int16_t>(10 + kH + 2 * kFrameWidth - 1);
    d.reg = demo::lwWord(2210);
    d.flags = 0x08;
    d.margin = kMargin;
    d.frameWidth = kFrameWidth;
    d.background = kPaper;
    d.titleColour = kTitleColour;
    d.number = title(u"No.", 24);
    d.name = title(u"Name", 32);
    d.rights = title(u"Rights", 48);
    d.logout = title(u"Min", 24);
    d.runTime = title(u"Added", 40);
    d.textColour = kInk;
    return d;
  }
  // The two project accounts started as gui starts them, the table's records behind the chain:
  // the table's record offset.
  int open(const pb::TableDesc& d, int format = 26) {
    pb::Project p = accountsProject();
    p.formatVersion = format;
    pb::setFontLibrary(p, pb::demoFontLibrary());
    startProject(p);
    const auto chain = pb::chainEnd(p);
    EXPECT_TRUE(chain.has_value());
    const uint32_t at = (*chain + 3u) & ~3u;
    EXPECT_TRUE(pb::writeWithRecords(p, pb::userTableRecords(at, d, format), board_.workDir() + "/HMI0.hmi"));
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    // The project's font library, read as gui reads it: the cells and the references drawn in it.
    EXPECT_TRUE(test_support::readProjectFonts());
    return static_cast<int>(at);
  }

  struct Account {
    int number;
    std::string name, rights, minutes, added;
  };
  // The data rows as the rules place them: paper, and per row the number, name, rights, minutes
  // and run-time cells, each at its column's start + margin / 2, as wide as its digits of "0" (or
  // its title), vertically centred by the digit height, the titles' centred font drawn centred.
  static VMemory reference(const std::vector<Account>& rows) {
    VMemory m(kW, kH, 16);
    VMemory* const kept = drawObj.curMem;
    drawObj.curMem = &m;
    for (int y = 0; y < kH; ++y) m.setMemPixel(0, y, kPaper, kW);
    const VFont f(kInk, 0, 16, 0, 3);
    const VSize digit = f.charSize('0', CharEncWestern);
    const int columns[] = {std::max(6 * digit.width, 24), std::max(16 * digit.width, 32),
                           std::max(32 * digit.width, 48), std::max(6 * digit.width, 24),
                           std::max(4 * digit.width, 40)};
    int y = 16;
    for (const Account& a : rows) {
      const std::string cells[] = {std::to_string(a.number), a.name, a.rights, a.minutes, a.added};
      int x = 0;
      for (int c = 0; c < 5; ++c) {
        const VRect cell(x + kMargin / 2, y + (16 - digit.height) / 2, columns[c], digit.height);
        dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(cells[c].c_str()), f, cell, -1, 0);
        x += kMargin + columns[c];
      }
      y += 16;
    }
    drawObj.curMem = kept;
    return m;
  }
  // The first pixel below the title row where the table differs from want, or "".
  static std::string difference(const VMemory& got, const VMemory& want) {
    for (int y = 16; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (got.getMemPixel(x, y) == want.getMemPixel(x, y)) continue;
        char b[80];
        std::snprintf(b, sizeof b, "(%d, %d): %04x, want %04x", x, y, uint32_t(got.getMemPixel(x, y)),
                      uint32_t(want.getMemPixel(x, y)));
        return b;
      }
    return "";
  }
  // Pixels of the ink below the title row.
  static int ink(const VMemory& m) {
    int n = 0;
    for (int y = 16; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += m.getMemPixel(x, y) == kInk;
    return n;
  }
  static std::string rightsOf(uint32_t r) {
    char b[VCmpUserInfDisp::kRights + 1];
    VCmpUserInfDisp::rightsText(r, b);
    return b;
  }
};

TEST_F(AccountTable, TheRecordGivesItsTitlesAndTheMainRegisterIsNotRead) {
  struct Case {
    int format;
    uint32_t flags;
    bool number;
  } cases[] = {{26, 0x08, true}, {26, 0x00, false}, {24, 0x08, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
    pb::TableDesc d = desc();
    d.flags = c.flags;
    VCmpUserInfDisp t(open(d, c.format));
    EXPECT_EQ(t.frame, VRect(12, 12, kW, kH));
    EXPECT_EQ(t.printMask, 1u);
    EXPECT_EQ(t.titles[VCmpFormDisp::kNumberTitle] != nullptr, c.number);
    EXPECT_EQ(t.titles[VCmpFormDisp::kDateTitle], nullptr);
    EXPECT_EQ(t.titles[VCmpFormDisp::kTimeTitle], nullptr);
    const std::pair<int, int> widths[] = {{VCmpUserInfDisp::kNameTitle, 32},
                                          {VCmpUserInfDisp::kRightsTitle, 48},
                                          {VCmpUserInfDisp::kLogoutTitle, 24},
                                          {VCmpUserInfDisp::kRunTimeTitle, 40}};
    for (const auto& [slot, w] : widths) {
      ASSERT_NE(t.titles[slot], nullptr) << slot;
      EXPECT_EQ(t.titles[slot]->rect, VRect(0, 0, w, 16)) << slot;
    }
    ASSERT_NE(t.theReg(), nullptr);
    EXPECT_EQ(t.theReg()->flag & 1, 0) << "left out of the window's reads";
  }
  // A missing title leaves its column out.
  pb::TableDesc d = desc();
  d.rights.reset();
  VCmpUserInfDisp t(open(d));
  EXPECT_EQ(t.titles[VCmpUserInfDisp::kRightsTitle], nullptr);
  const int digit = VFont(kInk, 0, 16).charSize('0', CharEncWestern).width;
  EXPECT_EQ(t.exInfSz(), VSize((kMargin + 16 * digit) + (kMargin + 6 * digit), 16));
}

TEST(AccountRights, ThirtyTwoDigitsBitZeroFirst) {
  struct Case {
    uint32_t rights;
    std::string text;
  } cases[] = {
      {5, "1010" + std::string(28, '0')},
      {0, std::string(32, '0')},
      {0xFFFFFFFFu, std::string(32, '1')},
      {0x80000000u, std::string(31, '0') + "1"},
  };
  for (const Case& c : cases) {
    char b[VCmpUserInfDisp::kRights + 1];
    VCmpUserInfDisp::rightsText(c.rights, b);
    EXPECT_EQ(std::string(b), c.text) << c.rights;
  }
}

TEST_F(AccountTable, RowsShowEachAccountCellByCellAndBrowseByWholeRows) {
  VCmpUserInfDisp t(open(desc()));
  // admin (rights 7, 10 minutes) and op (1, never) from the project; guest added at the panel.
  ASSERT_EQ(addUser("guest", 555, 5, 3), VAuthUserInf::kDone);
  t.initObjMem();
  ASSERT_NE(t.image.data, nullptr);
  t.isRefreshCmp();
  EXPECT_EQ(t.refreshState(), VCmpBase::kRefreshChanged) << "never drawn: drawn at once";
  EXPECT_EQ(t.itemCount, 3);
  EXPECT_EQ(t.getBrowseInfo().vExtent, (3 + 2) * 16);
  const Account admin{0, "admin", rightsOf(7), "10", "NO"}, op{1, "op", rightsOf(1), "0", "NO"},
      guest{2, "guest", "1010" + std::string(28, '0'), "3", "YES"};
  struct Step {
    int dy;
    std::vector<Account> rows;
  } steps[] = {
      {0, {admin, op}},
      {8, {admin, op}},  // less than a row: the same first account
      {8, {op, guest}},  // one row down: the second account, numbered 1
      {16, {guest}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dy);
    t.browseBy(0, s.dy);
    t.isRefreshCmp();
    EXPECT_EQ(t.update(), 1);
    const VMemory want = reference(s.rows);
    EXPECT_GT(ink(want), 0);
    EXPECT_EQ(difference(t.image, want), "");
  }
  EXPECT_EQ(t.image.getMemPixel(100, 1), kTitleColour) << "the title row";
}

TEST_F(AccountTable, AnAccountAddedAtRunTimeIsARowAtTheNextRefresh) {
  VCmpUserInfDisp t(open(desc()));
  t.initObjMem();
  t.isRefreshCmp();
  t.update();
  t.setRefreshState(VCmpBase::kRefreshRedraw);  // drawn
  t.isRefreshCmp();
  EXPECT_NE(t.refreshState(), VCmpBase::kRefreshChanged) << "nothing changed";
  ASSERT_EQ(addUser("guest", 555, 5, 3), VAuthUserInf::kDone);
  t.isRefreshCmp();
  EXPECT_EQ(t.refreshState(), VCmpBase::kRefreshChanged);
  EXPECT_EQ(t.itemCount, 3);
  t.browseBy(0, 16);
  t.isRefreshCmp();
  t.update();
  EXPECT_EQ(difference(t.image,
                       reference({{1, "op", rightsOf(1), "0", "NO"}, {2, "guest", rightsOf(5), "3", "YES"}})),
            "");
  ASSERT_EQ(delUser("guest", 555), VAuthUserInf::kDone);
  t.isRefreshCmp();
  EXPECT_EQ(t.itemCount, 2);
}

TEST_F(AccountTable, WithoutAccountsOnlyTitlesAndPaper) {
  pb::TableDesc d = desc();
  pb::Project p = project();
  p.formatVersion = 26;
  pb::setFontLibrary(p, pb::demoFontLibrary());
  startProject(p);  // no accounts
  const uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
  ASSERT_TRUE(pb::writeWithRecords(p, pb::userTableRecords(at, d, 26), board_.workDir() + "/HMI0.hmi"));
  std::fclose(pfile);
  pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
  ASSERT_TRUE(test_support::readProjectFonts());
  VCmpUserInfDisp t(static_cast<int>(at));
  t.initObjMem();
  t.isRefreshCmp();
  EXPECT_EQ(t.items(), 0);
  EXPECT_EQ(t.getBrowseInfo().vExtent, 2 * 16);
  t.update();
  EXPECT_EQ(difference(t.image, reference({})), "");
}

}  // namespace
}  // namespace tables_test
