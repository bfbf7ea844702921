// A table built into its window by the factory: the frame around it, the table narrowed for the
// bars, then the vertical bar with its arrows and the horizontal bar with its arrows.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/display/VBrowseArrow.h"
#include "gui/display/VBrowseBar.h"
#include "gui/display/VCmpFrame.h"
#include "gui/display/VCmpOperLogDisp.h"
#include "gui/screen/VCmpFactory.h"
#include "tests/gui_screen/window_env.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/tables.h"

namespace tables_test {
namespace {

namespace pb = project_builder;

class TableBuild : public screen_test::WindowEnv {};

TEST_F(TableBuild, FrameTableAndBothBarsJoinTheWindowInOrder) {
  pb::Project p;
  p.formatVersion = 26;
  pb::WinRecordDesc w;
  w.right = 319;
  w.bottom = 239;
  w.components = {pb::WinComponent{pb::kOperLogTableCode, {}, 0}};
  pb::setWindows(p, {std::nullopt, w});
  const uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
  pb::TableDesc d;
  d.left = 20;
  d.top = 30;
  d.right = 259;
  d.bottom = 209;
  d.reg = demo::lwWord(2200);
  d.frameWidth = 3;
  d.frameColour = 0x001F;
  d.background = 0xFFDF;
  d.content = pb::TableTitle{u"Operation", 80, 16};
  w.components[0].rawOffset = static_cast<int32_t>(at);
  pb::setWindows(p, {std::nullopt, w});
  const auto file = pb::buildWithRecords(p, pb::operLogTableRecords(at, d, 26));
  ASSERT_TRUE(file.has_value());
  loadBytes(*file);
  VManageWindow::cmpFactory = VCmpFactory::build;
  VManageWindow win;
  ASSERT_EQ(win.open(1), 1);
  std::vector<VCmpBase*> list;
  for (VListHead* n = win.cmpList.next; n != &win.cmpList; n = n->next) list.push_back(VCmpBase::fromNode(n));
  ASSERT_EQ(list.size(), 8u);
  auto* frame = dynamic_cast<VCmpFrame*>(list[0]);
  auto* table = dynamic_cast<VCmpOperLogDisp*>(list[1]);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(dynamic_cast<VBrowseVBar*>(list[2]), nullptr);
  EXPECT_NE(dynamic_cast<VBrowseUp*>(list[3]), nullptr);
  EXPECT_NE(dynamic_cast<VBrowseDown*>(list[4]), nullptr);
  EXPECT_NE(dynamic_cast<VBrowseHBar*>(list[5]), nullptr);
  EXPECT_NE(dynamic_cast<VBrowseLeft*>(list[6]), nullptr);
  EXPECT_NE(dynamic_cast<VBrowseRight*>(list[7]), nullptr);
  // The frame over the record's rectangle, its rings of the frame colour around the background.
  EXPECT_EQ(frame->frame, VRect::fromEdges(20, 30, 259, 209));
  EXPECT_EQ(frame->pen.width, 3);
  EXPECT_EQ(static_cast<uint32_t>(frame->pen.colour), 0x001Fu);
  EXPECT_EQ(static_cast<uint32_t>(frame->fill), 0xFFDFu);
  EXPECT_EQ(frame->owner, table);
  // The table inside the frame, narrowed by the bars' width at the right and the bottom.
  const int s = glob_append_info.loadSysScrBarWd();
  EXPECT_GE(s, 20);
  EXPECT_EQ(table->frame, VRect(23, 33, 234 - s, 174 - s));
  EXPECT_EQ(table->localRect, VRect(0, 0, 234 - s, 174 - s));
  win.close();
}

}  // namespace
}  // namespace tables_test
