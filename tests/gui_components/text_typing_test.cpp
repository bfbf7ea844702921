// Typing into a text entry over the caret: the field scrolls, double-byte characters leave and go
// in whole, UTF-16 text keeps to units, and no key touches a byte outside a short register.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/components/VCmpTextSet.h"
#include "gui/components/VCursorInfo.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace {

using text_entry::Typing;

constexpr int kH = 16;
constexpr int kPair = 0xA1B0;  // GB2312 bytes B0 A1
const std::string P = "\xB0\xA1";

class TextTyping : public regcomm_test::RegcommBoard {
 protected:
  void TearDown() override {
    cursor_info.resetCursorInfo();
    RegcommBoard::TearDown();
  }
  // Input starts on an entry of `length` bytes, as the press sets the caret up.
  Typing& start(int length, bool left, bool unicode = false, bool single = false) {
    t_ = Typing{};
    t_.setLength(length);
    t_.leftAligned = left;
    t_.unicode = unicode;
    t_.singleBytes = single;
    edited_ = 0;
    cursor_info.setCorsorInfo(nullptr, nullptr, t_.text, VFont(0, 0, kH), VRect(0, 0, 8, kH),
                              VRect(0, 0, 200, 24), 1, static_cast<unsigned>(t_.caretLength()), 1, 0, 0, 0);
    cursor_info.setTextMode(unicode, single);
    cursor_info.movToRight();
    t_.begin();
    return t_;
  }
  void keys(const std::string& s) {
    for (char ch : s) ASSERT_EQ(t_.typeByte(cursor_info, edited_, static_cast<uint8_t>(ch)), Typing::kTaken);
  }
  int pair(int ch = kPair) { return t_.typePair(cursor_info, edited_, ch); }
  int unit(int ch) { return t_.typeUnicode(cursor_info, edited_, ch); }
  std::string shown() const { return std::string(reinterpret_cast<const char*>(t_.text), t_.length); }

  Typing t_;
  int32_t edited_ = 0;
};

TEST_F(TextTyping, LeftAlignedTextScrollsOnceTheCaretIsAtTheEnd) {
  start(8, true);
  const char* want[] = {"A       ", "AB      ", "ABC     ", "ABCD    ", "ABCDE   ",
                        "ABCDEF  ", "ABCDEFG ", "ABCDEFGH", "BCDEFGHI", "CDEFGHIJ"};
  for (int i = 0; i < 10; ++i) {
    keys(std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(shown(), want[i]) << i;
  }
  EXPECT_EQ(edited_, 1);
  EXPECT_EQ(cursor_info.column, 7u);
  // Right aligned, characters shift in from the right from the first key on.
  start(8, false);
  keys("ABCDEFGHIJ");
  EXPECT_EQ(shown(), "CDEFGHIJ");
}

TEST_F(TextTyping, DoubleByteCharactersLeaveWhole) {
  struct Case {
    const char* what;
    bool left;
    std::vector<std::string> steps;  // "#" a pair, else byte keys
    std::string want;
  } cases[] = {
      // The pair leaves as a whole and the byte it frees takes the next key.
      {"left: pair, then bytes", true, {"#", "ABCDEF"}, P + "ABCDEF"},
      {"left: the pair leaves", true, {"#", "ABCDEFG"}, "ABCDEFG "},
      {"left: the freed byte is taken", true, {"#", "ABCDEFGH"}, "ABCDEFGH"},
      {"right: the pair leaves", false, {"#", "ABCDEFG"}, "ABCDEFG "},
      {"right: the freed byte is taken", false, {"#", "ABCDEFGH"}, "ABCDEFGH"},
      // A byte and the pair behind it leave together (three bytes) when a pair comes in.
      {"right: byte and pair leave", false, {"A", "#", "#", "#", "B"}, "A" + P + P + P + "B"},
      {"right: three bytes leave", false, {"A", "#", "#", "#", "B", "#"}, P + P + "B" + P + " "},
      {"right: after three, the freed byte",
       false,
       {"A", "#", "#", "#", "B", "#", "C"},
       P + P + "B" + P + "C"},
      // Bytes and pairs mixed inside a left-aligned field leave no gap and overwrite nothing.
      {"left: mixed", true, {"A", "#", "B"}, "A" + P + "B    "},
  };
  for (const Case& c : cases) {
    start(8, c.left);
    for (const std::string& s : c.steps) {
      if (s == "#")
        EXPECT_EQ(pair(), Typing::kTaken) << c.what;
      else
        keys(s);
    }
    EXPECT_EQ(shown(), c.want) << c.what;
  }
}

TEST_F(TextTyping, BackspaceAndClear) {
  // Left aligned: the character typed last goes, a pair as a whole; an empty text starts afresh.
  start(8, true);
  keys("A");
  pair();
  keys("B");
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(shown(), "A" + P + std::string("\0    ", 5));
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(shown(), std::string("A\0\0\0    ", 8));
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(edited_, 0);
  // Cleared, the next key goes to the front again.
  keys("XY");
  t_.clear(cursor_info, edited_);
  EXPECT_EQ(shown(), "        ");
  keys("Z");
  EXPECT_EQ(shown(), "Z       ");
  // Right aligned: the text moves towards the end.
  start(8, false);
  keys("ABC");
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(shown(), std::string("\0     AB", 8));
}

TEST_F(TextTyping, Utf16Units) {
  auto units = [&] {
    std::vector<int> u;
    for (int i = 0; i + 1 < t_.length; i += 2) u.push_back(t_.text[i] | (t_.text[i + 1] << 8));
    return u;
  };
  start(8, true, true);
  EXPECT_EQ(t_.typeByte(cursor_info, edited_, 'A'), Typing::kRefused);  // units only
  for (int ch : {0x41, 0x4E00, 0x42}) EXPECT_EQ(unit(ch), Typing::kTaken);
  EXPECT_EQ(units(), (std::vector<int>{0x41, 0x4E00, 0x42, 0}));
  t_.backSpace(cursor_info, edited_);  // two bytes
  EXPECT_EQ(units(), (std::vector<int>{0x41, 0x4E00, 0, 0}));
  t_.backSpace(cursor_info, edited_);
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(units(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(edited_, 0);
  // A unit whose low byte is 0 is not an empty text.
  unit(0x4E00);
  unit(0x41);
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(edited_, 1);
  for (int ch : {0x41, 0x42, 0x43, 0x44, 0x45}) unit(ch);  // the front units leave
  EXPECT_EQ(units(), (std::vector<int>{0x42, 0x43, 0x44, 0x45}));
  t_.clear(cursor_info, edited_);  // clear fills with 0
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t_.text), 32), std::string(32, '\0'));
  // Right aligned: units shift in from the right; backspace moves them two bytes towards the end.
  start(6, false, true);
  for (int ch : {0x41, 0x42, 0x43, 0x44}) unit(ch);
  EXPECT_EQ(units(), (std::vector<int>{0x42, 0x43, 0x44}));
  t_.backSpace(cursor_info, edited_);
  EXPECT_EQ(units(), (std::vector<int>{0, 0x42, 0x43}));
  t_.blank();  // what Enter leaves
  EXPECT_EQ(units(), (std::vector<int>{0x20, 0x20, 0x20}));
}

TEST_F(TextTyping, ExtendedAsciiBytesAreSingleCharacters) {
  start(4, true, false, true);
  keys("\xE9\xE8\xE0\xF9\xE7");  // no byte leads a pair: one leaves at a time
  EXPECT_EQ(shown(), "\xE8\xE0\xF9\xE7");
}

TEST_F(TextTyping, ShortRegistersKeepEveryIndexInside) {
  // Every key on registers of 1-3 bytes: the bytes behind the register keep the first key's fill
  // and the caret stays inside; what does not fit is refused.
  for (int len = 1; len <= 3; ++len) {
    for (bool left : {true, false}) {
      for (bool unicode : {false, true}) {
        start(len, left, unicode);
        const uint8_t fill = unicode ? 0 : ' ';
        const std::string what =
            std::to_string(len) + (left ? " left" : " right") + (unicode ? " utf16" : "");
        for (int step = 0; step < 24; ++step) {
          int r = Typing::kTaken;
          switch (step % 6) {
            case 0:
            case 3:
              r = unicode ? unit(0x4E00 + step) : t_.typeByte(cursor_info, edited_, 'a' + step);
              break;
            case 1:
            case 4:
              r = unicode ? unit(0x30 + step) : pair();
              break;
            case 2:
              t_.backSpace(cursor_info, edited_);
              break;
            case 5:
              if (step % 12 == 11) t_.clear(cursor_info, edited_);
              break;
          }
          const bool fits = unicode ? len >= 2 : (step % 6 != 1 && step % 6 != 4) || len >= 2;
          if (step % 6 != 2 && step % 6 != 5) {
            EXPECT_EQ(r, fits ? Typing::kTaken : Typing::kRefused) << what << step;
          }
          for (int i = len; i < text_entry::kTextBytes; ++i)
            ASSERT_EQ(t_.text[i], fill) << what << " step " << step << " byte " << i;
          EXPECT_LE(cursor_info.caretIndex(), static_cast<unsigned>(len > 0 ? len - 1 : 0)) << what << step;
        }
      }
    }
  }
}

}  // namespace
