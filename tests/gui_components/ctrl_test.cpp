// The control layer of register-bound components: the conditions on a control register read through
// a register buffer row, the grade and right conditions, the records read from a project file by
// format, the register offsets, and the operation-log lines of a logging component.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VWinCommBuf.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VRecOper.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tools/projectbuilder/controls.h"

namespace cmp_test {
namespace {

namespace pb = project_builder;

VRegAddr lwReg(uint32_t a) { return regcomm_test::regAddr(255, 2, a, 1, client_test::kNativeId); }

// A part of an LW word in a row of its own, so that a buffered read of it reads the LW word.
struct LwPart {
  explicit LwPart(uint32_t address) : part(lwReg(address), 1) {
    addr = part.addr;
    row.serverIdTag = VWinCommBuf::kOwnSpacesTag;
    row.addrCount = 1;
    row.filled = 1;
    row.dataSize = sizeof data;
    row.addrs = &addr;
    row.data = data;
    part.row = &row;
    part.slot = 0;
  }
  VCommParts part;
  VRegAddr addr;
  uint8_t data[3] = {};
  VWinCommBuf row;
};

struct CtrlCmp : VCmpMessage {
  using VCmpMessage::VCmpMessage;
};

std::mutex logMu;
std::vector<std::u16string> logged;
int recordLine(const timeval*, const unsigned short* text, int length) {
  std::lock_guard<std::mutex> lk(logMu);
  logged.emplace_back(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
  return 1;
}

class Ctrl : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    glob_start_area.words[2] = 26;
    globSafeGrade = 0;
    VAuthUserInf::Instance().reset();
    // The tests drain the log queue themselves.
    keptSlot_ = threadGroup[kSlotOperCsv].exchange(1);
    logged.clear();
  }
  void TearDown() override {
    VRecOper::Instance().storeQueued();
    VRecOper::Instance().setWriter(nullptr);
    threadGroup[kSlotOperCsv] = keptSlot_;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    globSafeGrade = 0;
    ClientBoard::TearDown();
  }
  void setLw(uint32_t a, uint16_t v) { ASSERT_EQ(lw().writeLwDat(static_cast<int>(a), &v), 1); }
  // The project file with the records at their offsets, opened as pfile.
  void openWith(const std::vector<pb::RawRecord>& records) {
    const std::string path = board_.path("work/HMI0.hmi");
    ASSERT_TRUE(pb::writeWithRecords(pb::Project{}, records, path));
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
  }
  static uint32_t freeOffset() { return (*pb::chainEnd(pb::Project{}) + 3u) & ~3u; }
  std::vector<std::u16string> drainLog() {
    VRecOper::Instance().storeQueued();
    std::lock_guard<std::mutex> lk(logMu);
    std::vector<std::u16string> out;
    out.swap(logged);
    return out;
  }

  unsigned long keptSlot_ = 0;
};

TEST_F(Ctrl, ConditionTable) {
  LwPart reg(50);
  struct Case {
    const char* name;
    uint8_t flags, op;
    int32_t c, l, h;
    uint16_t value;
    bool expect;
  };
  const Case cases[] = {
      {"never, whatever the register", 0x11, 0, 0, 0, 0, 1, false},
      {"never without a register", 0x10, 0, 0, 0, 0, 0, false},
      {"bit OFF wanted, bit OFF", 0x01, 0, 0, 0, 0, 0, true},
      {"bit OFF wanted, bit ON", 0x01, 0, 0, 0, 0, 1, false},
      {"bit ON wanted, bit ON", 0x05, 0, 0, 0, 0, 3, true},
      {"op 3 at 9", 0x03, 3, 0, 10, 20, 9, true},
      {"op 3 at 10", 0x03, 3, 0, 10, 20, 10, false},
      {"op 3 at 20", 0x03, 3, 0, 10, 20, 20, false},
      {"op 3 at 21", 0x03, 3, 0, 10, 20, 21, true},
      {"op 0 v < C", 0x03, 0, 5, 0, 0, 4, true},
      {"op 1 v > C", 0x03, 1, 5, 0, 0, 5, false},
      {"op 2 inside", 0x03, 2, 0, 10, 20, 10, true},
      {"op 4 v <= C", 0x03, 4, 5, 0, 0, 5, true},
      {"op 5 v >= C signed", 0x03, 5, 0, 0, 0, 0xFFFF, false},
      {"op 6 is false", 0x03, 6, 0, 0, 0, 0, false},
      {"no register condition", 0x00, 6, 0, 0, 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setLw(50, k.value);
    VRegGradeCtrl g;
    g.flags = k.flags;
    g.op = k.op;
    g.constant = k.c;
    g.low = k.l;
    g.high = k.h;
    EXPECT_EQ(g.isValid(&reg.part, 1), k.expect);
  }
  // Without valid data (a part that has no slot) a register condition is false.
  VCommParts noSlot(lwReg(50), 1);
  VRegGradeCtrl g;
  g.flags = 0x01;
  EXPECT_FALSE(g.isValid(&noSlot, 1));
  // Without a part only the other conditions count.
  EXPECT_TRUE(g.isValid(nullptr, 1));
}

TEST_F(Ctrl, GradeAndRightConditions) {
  VRegGradeCtrl g;
  g.flags = VRegGradeCtrl::kGradeCond;
  g.grade = 3;
  globSafeGrade = 2;
  EXPECT_FALSE(g.isValid(nullptr, 1));
  globSafeGrade = 3;
  EXPECT_TRUE(g.isValid(nullptr, 1));
  // A grade that fails makes a true register condition false too.
  LwPart reg(51);
  setLw(51, 0);
  g.flags |= VRegGradeCtrl::kRegCond;
  globSafeGrade = 2;
  EXPECT_FALSE(g.isValid(&reg.part, 1));
  // A right needs somebody logged in.
  VRegGradeCtrl r;
  r.flags = VRegGradeCtrl::kRightCond;
  r.right = 4;
  EXPECT_FALSE(r.isValid(nullptr, 1));
}

TEST_F(Ctrl, ShownEnabledAndGuardsOfAComponent) {
  CtrlCmp c;
  EXPECT_EQ(c.isShow(), 1);
  EXPECT_EQ(c.isEnable(), 1);
  EXPECT_EQ(c.hasForbidSign(), 0);
  EXPECT_EQ(c.minOpTmVal(), 0);
  EXPECT_EQ(c.exeMacro(), 0);
  c.enableCtrl = new VRegGradeCtrl();
  c.enableCtrl->flags = VRegGradeCtrl::kNever;
  EXPECT_EQ(c.isEnable(), 0);
  c.enableCtrl->flags = 0;
  EXPECT_EQ(c.isEnable(), 1);
  // A hidden component is never enabled.
  c.showCtrl = new VRegGradeCtrl();
  c.showCtrl->flags = VRegGradeCtrl::kNever;
  EXPECT_EQ(c.isShow(), 0);
  EXPECT_EQ(c.isEnable(), 0);
  c.exCtrl = new VCmpExCtrl();
  c.exCtrl->flags = VCmpExCtrl::kForbidSign | (5u << 16);
  c.exCtrl->pressTime = 7;
  c.exCtrl->confirmTime = 3;
  EXPECT_EQ(c.hasForbidSign(), 1);
  EXPECT_EQ(c.minOpTmVal(), 50);
  EXPECT_EQ(c.minPressTime(), 7);
  EXPECT_EQ(c.maxConfirmTime(), 0) << "without the confirm flag";
  c.exCtrl->flags |= VCmpExCtrl::kConfirm;
  EXPECT_EQ(c.maxConfirmTime(), 3);
  c.exCtrl->clrOpTmVal();
  EXPECT_EQ(c.minOpTmVal(), 0);
  EXPECT_EQ(c.hasForbidSign(), 1);
}

TEST_F(Ctrl, RecordsFromTheProjectFileByFormat) {
  const uint32_t at = freeOffset();
  pb::ControlRecords rec;
  pb::GradeCtrlDesc vis;
  vis.flags = 0x03;
  vis.op = 3;
  vis.low = 10;
  vis.high = 20;
  vis.reg = lwReg(60);
  rec.visibility = vis;
  pb::GradeCtrlDesc enb;
  enb.flags = 0x08;
  enb.grade = 2;
  rec.enable = enb;
  pb::ExCtrlDesc ex;
  ex.flags = 0x1 | 0x100 | 0x2000 | 0x4000 | (5u << 16);
  ex.pressTime = 4;
  ex.confirmTime = 9;
  ex.notify = lwReg(61);
  ex.macro = 0x70003;
  rec.extended = ex;
  rec.logText = u"text";
  rec.regOffsets = pb::encodeRegOffset(2, 0x0011, {lwReg(70), lwReg(71)});
  openWith(pb::controlBlock(at, rec));

  for (const int version : {26, 25, 24}) {
    SCOPED_TRACE(version);
    glob_start_area.words[2] = static_cast<uint32_t>(version);
    CtrlCmp c;
    const int got = c.initCtrlCmpInf(static_cast<int>(at));
    if (version == 24) {
      // No control layer before format 25, whatever the record carries.
      EXPECT_EQ(got, 0);
      EXPECT_EQ(c.showCtrl, nullptr);
      EXPECT_EQ(c.exCtrl, nullptr);
      EXPECT_EQ(c.regs[VCmpMessage::kGroupShow].part, nullptr);
      continue;
    }
    EXPECT_EQ(got, 1);
    ASSERT_NE(c.showCtrl, nullptr);
    EXPECT_EQ(c.showCtrl->op, 3);
    EXPECT_EQ(c.showCtrl->high, 20);
    ASSERT_NE(c.regs[VCmpMessage::kGroupShow].part, nullptr);
    EXPECT_EQ(c.regs[VCmpMessage::kGroupShow].part->addr.address, 60u);
    EXPECT_EQ(c.regs[VCmpMessage::kGroupShow].part->flag, 1);
    ASSERT_NE(c.enableCtrl, nullptr);
    EXPECT_EQ(c.enableCtrl->grade, 2u);
    EXPECT_EQ(c.regs[VCmpMessage::kGroupEnable].part, nullptr) << "no register condition";
    ASSERT_NE(c.exCtrl, nullptr);
    EXPECT_EQ(c.minPressTime(), 4);
    EXPECT_EQ(c.minOpTmVal(), 50);
    EXPECT_EQ(c.hasForbidSign(), 1);
    EXPECT_EQ(c.exCtrl->macro, 0x70003u);
    ASSERT_NE(c.exCtrl->logText, nullptr);
    EXPECT_EQ(c.exCtrl->logText->str.length, 4);
    ASSERT_NE(c.regs[VCmpMessage::kGroupNotify].part, nullptr);
    EXPECT_EQ(c.regs[VCmpMessage::kGroupNotify].part->addr.address, 61u);
    EXPECT_EQ(c.regs[VCmpMessage::kGroupNotify].part->flag, 0);
    // Mask 0x0011 with two registers: group 0 the first, group 4 the second.
    ASSERT_NE(c.regs[0].offsetReg, nullptr);
    EXPECT_EQ(c.regs[0].offsetReg->addr.address, 70u);
    ASSERT_NE(c.regs[4].offsetReg, nullptr);
    EXPECT_EQ(c.regs[4].offsetReg->addr.address, 71u);
    for (int g : {1, 2, 3, 5, 6, 15}) EXPECT_EQ(c.regs[g].offsetReg, nullptr) << g;
    // The file stands behind the offset word read last.
    EXPECT_EQ(std::ftell(pfile), static_cast<long>(at + 16));
  }

  // The display block: visibility and register offsets only; missing entries give 0.
  pb::ControlRecords disp;
  disp.display = true;
  disp.visibility = vis;
  const uint32_t at2 = at + 4096;
  openWith(pb::controlBlock(at2, disp));
  glob_start_area.words[2] = 26;
  CtrlCmp d;
  EXPECT_EQ(d.initDispCmpInf(static_cast<int>(at2)), 0);
  EXPECT_NE(d.showCtrl, nullptr);
  EXPECT_EQ(d.exCtrl, nullptr);
}

TEST_F(Ctrl, OffsetRegisterCountsAreLimited) {
  std::vector<VRegAddr> regs17;
  for (uint32_t i = 0; i < 17; ++i) regs17.push_back(lwReg(100 + i));
  const uint32_t at = freeOffset();
  struct Case {
    int32_t count;
    uint32_t mask;
    int expectRegs;
  };
  for (const Case k : {Case{17, 0xFFFFFFFFu, 16}, Case{-1, 0xFFFFu, 0}, Case{3, 0x8001u, 2}}) {
    SCOPED_TRACE(k.count);
    pb::ControlRecords rec;
    rec.display = true;
    rec.regOffsets = pb::encodeRegOffset(k.count, k.mask, regs17);
    openWith(pb::controlBlock(at, rec));
    VRegOffset r;
    ASSERT_TRUE(r.init(static_cast<int>(at + 8)));
    EXPECT_LE(r.count, 16);
    CtrlCmp c;
    EXPECT_EQ(c.initRegOffsInf(static_cast<int>(at + 4)), 1);
    int n = 0;
    for (int g = 0; g < VCmpMessage::kGroups; ++g)
      if (c.regs[g].offsetReg != nullptr) {
        EXPECT_EQ(c.regs[g].offsetReg->addr.address, 100u + static_cast<uint32_t>(n));
        ++n;
      }
    EXPECT_EQ(n, k.expectRegs);
  }
}

TEST_F(Ctrl, OperationLogLines) {
  const uint32_t at = freeOffset();
  pb::ControlRecords rec;
  pb::ExCtrlDesc ex;
  ex.flags = VCmpExCtrl::kOperLog;
  rec.extended = ex;
  rec.logText = u"text";
  openWith(pb::controlBlock(at, rec));
  CtrlCmp c;
  c.initExCtrInf(static_cast<int>(at + 8));
  ASSERT_NE(c.exCtrl, nullptr);

  // No settings (or an old format): no writer, nothing logged, the detail stays empty.
  VRecOper::init(0, 1);
  EXPECT_EQ(c.recDetail("(ON)"), 0);
  EXPECT_EQ(c.recOper(), 0);
  EXPECT_EQ(c.opDetail[0], 0);
  VRecOper::openLog = [](int, int) -> VRecOper::Writer { return recordLine; };
  glob_start_area.words[2] = 25;
  VRecOper::init(100, 1);
  EXPECT_FALSE(VRecOper::Instance().hasLog()) << "format 25 has no log";
  glob_start_area.words[2] = 26;
  VRecOper::init(100, 1);
  VRecOper::openLog = nullptr;
  ASSERT_TRUE(VRecOper::Instance().hasLog());

  // Nobody logged in: the line starts with the TAB behind the empty user name.
  EXPECT_EQ(c.recDetail("(ON)"), 1);
  EXPECT_EQ(c.recOper(), 1);
  EXPECT_EQ(c.opDetail[0], 0);
  // A later line without a detail carries only the log text.
  EXPECT_EQ(c.recOper(), 1);
  // A detail of 50 characters is cut to 39.
  const std::string fifty(50, 'x');
  c.recDetail(fifty.c_str());
  EXPECT_EQ(std::string(c.opDetail), std::string(39, 'x'));
  c.recOper();
  EXPECT_EQ(drainLog(),
            (std::vector<std::u16string>{u"\ttext(ON)", u"\ttext", u"\ttext" + std::u16string(39, u'x')}));

  // A secret value keeps only its brackets.
  struct Secret : CtrlCmp {
    bool isSecretValue() const override { return true; }
  } s;
  s.exCtrl = new VCmpExCtrl();
  s.exCtrl->flags = VCmpExCtrl::kOperLog;
  s.recDetail("(1234)");
  EXPECT_STREQ(s.opDetail, "(****)");
  s.recOper();
  EXPECT_EQ(drainLog(), (std::vector<std::u16string>{u"\t(****)"}));

  // A full ring drops the line and frees its text.
  for (int i = 0; i < kOperCsvSlots + 8; ++i) c.recOper();
  EXPECT_EQ(drainLog().size(), static_cast<size_t>(kOperCsvSlots - 1));
}

}  // namespace
}  // namespace cmp_test
