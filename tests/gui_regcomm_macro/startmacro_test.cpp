// The project's start macro: the project reader reads the macro table and queues the macro that the
// settings block names (bytes 26-27), which then runs with its registers.
#include "gui/screen/VGlobData.h"
#include "tests/gui_regcomm_macro/macro_board.h"

namespace macro_test {
namespace {

class StartMacro : public MacroBoard {};

TEST_F(StartMacro, TheProjectsStartMacroRunsWhenTheProjectIsRead) {
  pb::Project p;
  p.network.serverId = kOwnId;  // the records name this panel's own registers
  p.setSetting16(pb::settings::kStartMacro, 2);
  pb::setMacroTable(p, {std::nullopt, addOneRecord(5), addOneRecord(7)});
  auto file = p.build();
  ASSERT_TRUE(file.has_value());
  const std::string path = board_.workDir() + "/HMI0.hmi";
  ASSERT_TRUE(pb::writeProjectBytes(*file, path));
  placeMacro(5);
  placeMacro(7);
  setLw(100, MACRO_SIM_ADD);
  setLw(101, 41);
  for (int i = 0; i < 2; ++i) setLw(200 + i, 0x1111);
  pfile = std::fopen(path.c_str(), "rb");
  ASSERT_NE(pfile, nullptr);

  ASSERT_EQ(readGlobalData(), 1);
  ASSERT_EQ(macro_tab_len, 3);
  EXPECT_EQ(pMacroCode[0].code, VMacroCodeSeg::kNoMacro);
  EXPECT_EQ(pMacroCode[1].code, 5u);
  EXPECT_EQ(pMacroCode[2].code, 7u);
  ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(lwFromOtherProcess(200, 2), (std::vector<uint16_t>{MACRO_SIM_ADD + 1, 42}));
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgMacroError), 0);
}

}  // namespace
}  // namespace macro_test
