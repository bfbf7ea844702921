// Pinyin input end to end: servo boots the real datahub and gui on a board with the demo project and
// the glyph files of tools/hzkfont. On the demo's pinyin screen the switch sets LB 9100; a tap on the
// text entry and "zhong" typed on the keyboard show the pinyin window with the first eight
// characters of the syllable, drawn from "hzk16" as the rules draw them; LW 9152 holds the
// letters; the word set buttons page them by 8 on LW 9150. A tap on the first candidate types its two bytes
// into the entry and clears the letters; Enter writes them to LW 600; with the switch off again the window
// hides.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/components/VPinyinIndex.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"
#include "tools/demo/demo_pinyin.h"

namespace gui_program_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;
namespace py = demo::pinyin;

// The pinyin window: spellWinRect, a frame of 4 whose outer line is white, and inside it the eight
// buttons of 24 x 24 on the white brush, each with its glyph 4 pixels in, in 0x8888.
constexpr int kSpellX = 10, kSpellY = 10, kSpellH = 32;
constexpr int kButtonsX = kSpellX + 4, kButtonsY = kSpellY + 4, kButtonsW = 8 * 24, kButtonsH = 24;
constexpr uint16_t kWhite = 0xFFFF, kGlyphInk = 0x8888;

class PinyinEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_.files = {{std::string(HZK_GLYPH_DIR) + "/hzk16", "hzk16"},
                   {std::string(HZK_GLYPH_DIR) + "/hzk24", "hzk24"}};
    std::ifstream in(std::string(HZK_GLYPH_DIR) + "/hzk16", std::ios::binary);
    hzk16_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(hzk16_.empty()) << "no glyph file from tools/hzkfont (unifont missing?)";
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
  }
  void TearDown() override { demo_.end(); }

  bool tapAt(int x, int y) {
    std::string error;
    const bool ok = board_tool::feedTouch(demo_.board.root(), board_tool::tapSamples(x, y, 1), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  void dump(const std::string& name) {
    EXPECT_TRUE(
        board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/" + name, nullptr));
  }
  // The bytes of n LW words from first, low byte first, up to the first 0.
  std::string lwText(int first, int n) {
    std::string s;
    for (uint16_t w : demo_.panel->lw(first, n))
      for (char c : {char(w & 0xFF), char(w >> 8)}) {
        if (c == 0) return s;
        s += c;
      }
    return s;
  }
  // The 16 x 16 glyph of a pair (first byte in the low half) from the glyph file: bit 15 of a row
  // the leftmost pixel.
  std::vector<uint16_t> glyph(uint16_t code) const {
    const int b1 = code & 0xFF, b2 = code >> 8;
    const size_t at = static_cast<size_t>(((b1 - 0xA1) * 94 + (b2 - 0xA1)) * 32);
    std::vector<uint16_t> rows(16, 0);
    for (int r = 0; r < 16 && at + 2 * r + 1 < hzk16_.size(); ++r)
      rows[static_cast<size_t>(r)] = static_cast<uint16_t>(static_cast<uint8_t>(hzk16_[at + 2 * r]) << 8 |
                                                           static_cast<uint8_t>(hzk16_[at + 2 * r + 1]));
    return rows;
  }
  // The buttons of the pinyin window as the rules draw them with these candidate codes.
  std::vector<uint16_t> buttonsFor(const std::vector<uint16_t>& codes) const {
    std::vector<uint16_t> want(static_cast<size_t>(kButtonsW * kButtonsH), kWhite);
    for (size_t i = 0; i < codes.size(); ++i) {
      const auto rows = glyph(codes[i]);
      const int x0 = 24 * static_cast<int>(i) + 4, y0 = 4;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if (rows[static_cast<size_t>(y)] >> (15 - x) & 1)
            want[static_cast<size_t>((y0 + y) * kButtonsW + x0 + x)] = kGlyphInk;
    }
    return want;
  }
  std::vector<uint16_t> buttonsShown() const {
    const auto s = demo_.screen();
    std::vector<uint16_t> out;
    if (s.empty()) return out;
    for (int y = kButtonsY; y < kButtonsY + kButtonsH; ++y)
      for (int x = kButtonsX; x < kButtonsX + kButtonsW; ++x)
        out.push_back(s[static_cast<size_t>(y * demo::kScreenW + x)]);
    return out;
  }
  // The outer line of the window's frame: white while the window is shown, else the screen.
  bool spellShown() const { return demo_.pixel(kSpellX, kSpellY + kSpellH / 2) == kWhite; }
  bool padShown() const { return demo_.pixel(py::kPadX + 4, py::kPadY + py::kPadH / 2) == py::kPadColour; }
  void tapPadKey(char c) {
    const py::KeyPlace k = py::padKey(c);
    tapAt(py::kPadX + k.x + k.w / 2, py::kPadY + k.y + py::kPadKeyH / 2);
  }
  // Ink of the font colour in the entry's edit area.
  int entryInk() const {
    const auto s = demo_.screen();
    int n = 0;
    for (int y = py::kEntryY + py::kEditInset; y < py::kEntryY + py::kEntryH - py::kEditInset; ++y)
      for (int x = py::kEntryX + py::kEditInset; x < py::kEntryX + py::kEntryW - py::kEditInset; ++x)
        n += !s.empty() && s[static_cast<size_t>(y * demo::kScreenW + x)] == py::kInk;
    return n;
  }

  DemoRun demo_;
  std::string hzk16_;
};

TEST_F(PinyinEndToEnd, ZhongTypedChosenAndWritten) {
  // To the pinyin screen through the screens menu.
  ASSERT_TRUE(waitFor(
      [&] { return demo_.pixel(demo::kKeyMore.x + 3, demo::kKeyMore.y + 3) == demo::kKeyColour; }, 20s))
      << demo_.console();
  ASSERT_TRUE(tapAt(demo::kKeyMore.cx(), demo::kKeyMore.cy()));
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(400, 470 - demo::kBarH) == demo::kMenuColour; }, 10s));
  const auto screens = demo::moreScreens();
  size_t i = 0;
  while (i < screens.size() && screens[i].window != py::kWin) ++i;
  ASSERT_LT(i, screens.size());
  const demo::MenuPlace key = demo::menuKeyPlace(i);
  ASSERT_TRUE(tapAt(key.x + demo::kMenuKeyW / 2, key.y + demo::kMenuKeyH / 2));
  ASSERT_TRUE(waitFor([&] { return demo_.pixel(400, 470 - demo::kBarH) == py::kColour; }, 10s));
  EXPECT_FALSE(spellShown());

  // The switch sets LB 9100; the entry's tap opens the letter keypad and the pinyin window.
  ASSERT_TRUE(tapAt(py::kSwitchX + py::kKeyW / 2, py::kSwitchY + py::kKeyH / 2));
  ASSERT_TRUE(waitFor([&] { return demo_.panel->lb(sysreg::kLbPinyin); }, 10s));
  ASSERT_TRUE(tapAt(py::kEntryX + py::kEntryW / 2, py::kEntryY + py::kEntryH / 2));
  ASSERT_TRUE(waitFor([&] { return padShown() && spellShown(); }, 10s)) << demo_.console();

  std::string error;
  ASSERT_TRUE(board_tool::feedKeyboard(demo_.board.root(), "zhong", &error)) << error;
  EXPECT_TRUE(waitFor([&] { return lwText(sysreg::kLwPinyinLetters, 16) == "zhong"; }, 10s))
      << lwText(sysreg::kLwPinyinLetters, 16);
  const uint8_t* list = FindHzkTab("zhong");
  ASSERT_NE(list, nullptr);
  std::vector<uint16_t> all;
  for (int k = 0; list[2 * k] != 0; ++k)
    all.push_back(static_cast<uint16_t>(list[2 * k] | list[2 * k + 1] << 8));
  ASSERT_GE(all.size(), 16u);
  const std::vector<uint16_t> codes(all.begin(), all.begin() + 8);
  EXPECT_TRUE(waitFor([&] { return buttonsShown() == buttonsFor(codes); }, 10s))
      << "eight candidates from hzk16";
  dump("demo_pinyin_candidates.png");
  // Paged by 8 through LW 9150 and back.
  ASSERT_TRUE(tapAt(py::kPageOnX + py::kKeyW / 2, py::kPageY + py::kKeyH / 2));
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(sysreg::kLwPinyinPage, 1)[0] == 8; }, 10s));
  const std::vector<uint16_t> next(all.begin() + 8, all.begin() + 16);
  EXPECT_TRUE(waitFor([&] { return buttonsShown() == buttonsFor(next); }, 10s)) << "candidates 9-16";
  dump("demo_pinyin_page.png");
  ASSERT_TRUE(tapAt(py::kPageBackX + py::kKeyW / 2, py::kPageY + py::kKeyH / 2));
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(sysreg::kLwPinyinPage, 1)[0] == 0; }, 10s));
  EXPECT_TRUE(waitFor([&] { return buttonsShown() == buttonsFor(codes); }, 10s));

  // The first candidate into the entry: its two bytes typed (published in LW 9060), drawn, the
  // letters used up.
  ASSERT_TRUE(tapAt(kSpellX + 4 + 12, kSpellY + 4 + 12));
  EXPECT_TRUE(waitFor([&] { return lwText(sysreg::kLwPinyinLetters, 16).empty(); }, 10s));
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(sysreg::kLwEntryText, 1)[0] == codes[0]; }, 10s));
  int bits = 0;
  for (uint16_t r : glyph(codes[0])) bits += __builtin_popcount(r);
  EXPECT_TRUE(waitFor([&] { return entryInk() == bits; }, 10s)) << entryInk() << " of " << bits;
  EXPECT_TRUE(waitFor([&] { return buttonsShown() == buttonsFor({}); }, 10s)) << "no letters left";
  dump("demo_pinyin_chosen.png");

  // The keypad's letter keys spell too, its backspace takes the last letter back.
  tapPadKey('a');
  EXPECT_TRUE(waitFor([&] { return lwText(sysreg::kLwPinyinLetters, 16) == "a"; }, 10s));
  tapPadKey('i');
  EXPECT_TRUE(waitFor([&] { return lwText(sysreg::kLwPinyinLetters, 16) == "ai"; }, 10s));
  tapPadKey('<');
  EXPECT_TRUE(waitFor([&] { return lwText(sysreg::kLwPinyinLetters, 16) == "a"; }, 10s));

  // Enter writes the entry's 16 words, the first holding the character; the input and pinyin
  // mode end.
  tapPadKey('\r');
  EXPECT_TRUE(waitFor([&] { return demo_.panel->lw(py::kTextLw, 1)[0] == codes[0]; }, 10s));
  EXPECT_EQ(demo_.panel->lw(py::kTextLw + 1, 1)[0] & 0xFF, 0x20u) << "the rest of the text blank";
  EXPECT_TRUE(waitFor([&] { return !padShown() && !spellShown(); }, 10s));

  // Input again shows the window again, without the candidates of the letter left at Enter; the
  // switch off hides it while the input goes on.
  ASSERT_TRUE(tapAt(py::kEntryX + py::kEntryW / 2, py::kEntryY + py::kEntryH / 2));
  ASSERT_TRUE(waitFor([&] { return padShown() && spellShown(); }, 10s));
  EXPECT_TRUE(waitFor([&] { return buttonsShown() == buttonsFor({}); }, 10s));
  ASSERT_TRUE(tapAt(py::kSwitchX + py::kKeyW / 2, py::kSwitchY + py::kKeyH / 2));
  ASSERT_TRUE(waitFor([&] { return !demo_.panel->lb(sysreg::kLbPinyin); }, 10s));
  EXPECT_TRUE(waitFor([&] { return !spellShown(); }, 10s));
  EXPECT_TRUE(padShown());
  dump("demo_pinyin_off.png");
}

}  // namespace
}  // namespace gui_program_test
