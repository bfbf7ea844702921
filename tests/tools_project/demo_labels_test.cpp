// The demo's screens explain themselves: read back from the built project file, every component of
// the base screen, the settings screen, the pop-up, the screens menu and the further screens that
// shows anything (more than one pixel) has
// a static text beside it; no label covers a component or another label, and each lies on its window
// (on the base screen above the task bar). The static-text record as the builder writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "shared/com_port_record.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/static_texts.h"
#include "tools/projectbuilder/timers.h"

namespace {

namespace pb = project_builder;

bool overlap(const pb::FileComponent& a, const pb::FileComponent& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
// Side by side: apart by at most `gap` pixels across one axis, overlapping along the other.
bool beside(const pb::FileComponent& a, const pb::FileComponent& b, int gap) {
  const int dx = std::max(b.left - a.right, a.left - b.right) - 1;
  const int dy = std::max(b.top - a.bottom, a.top - b.bottom) - 1;
  return (dx >= 0 && dx <= gap && dy < 0) || (dy >= 0 && dy <= gap && dx < 0);
}
std::string box(const pb::FileComponent& c) {
  return "(" + std::to_string(c.left) + ", " + std::to_string(c.top) + ")-(" + std::to_string(c.right) +
         ", " + std::to_string(c.bottom) + ")";
}

TEST(DemoLabels, EveryComponentOfTheScreensHasALabelBesideIt) {
  pb::Project p;
  p.addPort(ComPortRecord::launcherDefault(0));
  demo::addOperLog(p);
  const auto records = demo::addDemoPanel(p);
  const auto file = pb::buildWithRecords(p, records);
  ASSERT_TRUE(file);
  struct Screen {
    int window;
    int width, height;  // where its labels must stay
    std::vector<demo::Label> labels;
  };
  std::vector<Screen> screens = {
      {demo::kBaseWin, demo::kScreenW, demo::kScreenH - demo::kBarH, demo::baseLabels()},
      {demo::kSettingsWin, demo::kScreenW, demo::kScreenH - demo::kBarH, demo::settingsLabels()},
      {demo::kPopUpWin, demo::kPopUpW, demo::kPopUpH, demo::popUpLabels()},
      {demo::kMenuWin, demo::kScreenW, demo::kScreenH - demo::kBarH, demo::menuLabels()},
  };
  // The further screens, each with its BACK key's label last.
  for (const demo::MoreScreen& m : demo::moreScreens()) {
    std::vector<demo::Label> labels = m.labels();
    labels.push_back(demo::backLabel());
    screens.push_back({m.window, demo::kScreenW, demo::kScreenH - demo::kBarH, labels});
  }
  for (const Screen& s : screens) {
    SCOPED_TRACE("window " + std::to_string(s.window));
    const auto all = pb::readWindowComponents(*file, s.window);
    ASSERT_TRUE(all);
    std::vector<pb::FileComponent> texts, shown;
    for (const pb::FileComponent& c : *all) {
      // Timers have no rectangle: their record starts with a word and the offset of their timing.
      if (c.typeCode >= pb::kDataTranTimerCode && c.typeCode <= pb::kModeSetTimerCode) continue;
      if (c.typeCode == pb::kStaticTextCode)
        texts.push_back(c);
      else if (c.right > c.left && c.bottom > c.top)
        shown.push_back(c);
    }
    // The labels in the file are the demo's own, one for each component shown.
    ASSERT_EQ(texts.size(), s.labels.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const demo::Box& b = s.labels[i].at;
      EXPECT_EQ(box(texts[i]),
                box({0, 0, int16_t(b.left), int16_t(b.top), int16_t(b.right), int16_t(b.bottom)}));
      EXPECT_FALSE(s.labels[i].text.empty());
    }
    EXPECT_EQ(texts.size(), shown.size());
    for (const pb::FileComponent& c : shown) {
      const auto n = std::count_if(texts.begin(), texts.end(),
                                   [&](const auto& t) { return beside(c, t, demo::kLabelGap); });
      EXPECT_EQ(n, 1) << "labels beside the component at " << box(c);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      const pb::FileComponent& t = texts[i];
      EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right < s.width && t.bottom < s.height) << box(t);
      for (const pb::FileComponent& c : shown) EXPECT_FALSE(overlap(t, c)) << box(t) << " on " << box(c);
      for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_FALSE(overlap(t, texts[j])) << box(t);
    }
  }
}

// Kind 1 behind the rectangle, then the label record with the component's local rectangle, the font
// and the units.
TEST(DemoLabels, AStaticTextRecordCarriesItsLabelFittedToTheComponent) {
  pb::StaticTextDesc d;
  d.left = 10;
  d.top = 20;
  d.right = 109;
  d.bottom = 49;
  d.text = u"ab\rc";
  d.colourWord = 0x0841 | (1u << 24);
  d.height = 9;
  d.align = 1;
  const pb::WinComponent c = pb::staticTextComponent(d);
  EXPECT_EQ(c.typeCode, 0x109);
  const std::vector<uint8_t>& r = c.record;
  ASSERT_EQ(r.size(), 8u + 4u + 16u + 4u + 2u * 4u);
  const int16_t edges[] = {10, 20, 109, 49, 0, 0, 99, 29};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byteio::get_i16le(r.data() + 2 * i), edges[i]) << i;
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[9] | r[10] | r[11], 0);
  const uint8_t* label = r.data() + 12;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(byteio::get_i16le(label + 2 * i), edges[4 + i]) << i;
  EXPECT_EQ(byteio::get_u32le(label + 8), d.colourWord);
  EXPECT_EQ(byteio::get_i16le(label + 12), 9);
  EXPECT_EQ(label[14], 0);
  EXPECT_EQ(label[15], 1);
  EXPECT_EQ(byteio::get_u32le(label + 16), 4u);
  EXPECT_EQ(byteio::get_u16le(label + 20 + 2 * 2), u'\r');
}

}  // namespace
