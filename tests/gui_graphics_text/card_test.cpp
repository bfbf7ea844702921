// The text card: the demo font loaded from its own project file and drawn at every height.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/base/VHmiFile.h"
#include "tests/gui_graphics_text/text_fixture.h"
#include "tools/testcard/testcard.h"

namespace text_test {
namespace {

class TextCard : public TextBoard {};

TEST_F(TextCard, DrawsEveryPartAndCleansUp) {
  VMemory m(800, 480, 16);
  std::string error;
  ASSERT_TRUE(testcard::drawTextCard(m, &error)) << error;
  const uint32_t background = m.getMemPixel(799, 479);
  auto ink = [&](int x, int y, int w, int h) {
    int n = 0;
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) n += m.getMemPixel(c, r) != background;
    return n;
  };
  // "CENTRED" in its 20-cell field starts (20 - 7) x 8 / 2 pixels in; the 'C' has its first ink
  // in its second column. The frame lies two pixels outside the field.
  int first = -1;
  for (int x = testcard::kFieldX; x < testcard::kFieldX + 160 && first < 0; ++x)
    if (ink(x, testcard::kFieldY, 1, 16) > 0) first = x;
  EXPECT_EQ(first, testcard::kFieldX + 52 + 1);
  EXPECT_GT(ink(testcard::kFieldX - 2, testcard::kFieldY - 2, 1, 20), 16);
  // Every height drew something: the 8-pixel line, the 144-pixel 'Z', GB2312 and UTF-16 lines.
  EXPECT_GT(ink(4, testcard::kTextTop, 480, 8), 100);
  EXPECT_GT(ink(testcard::kTextRightX, 4 + 96 + 8 + 120 + 8, 96, 144), 1000);
  EXPECT_GT(ink(4 + 11 * 8, testcard::kGbY, 8 * 16, 16), 50);
  EXPECT_GT(ink(4 + 8 * 32, testcard::kUtfY + 20, 8 * 32, 24), 100);
  // Nothing is left behind: no project open, no files in the working folder.
  EXPECT_EQ(pfile, nullptr);
  for (const auto& e : std::filesystem::directory_iterator(board_.workDir()))
    EXPECT_EQ(e.path().filename().string().rfind("textcard.", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace text_test
