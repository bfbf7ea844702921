// The text entry's byte order between register and screen, the LB 9138 display filter, and the
// text published while typing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/components/VCmpTextSet.h"
#include "gui/registers/VRegAddr.h"

namespace {

std::string bytes(const uint8_t* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(TextEntry, LengthIsTheRegisterKeptTo32) {
  EXPECT_EQ(text_entry::textLength(16), 16);
  EXPECT_EQ(text_entry::textLength(40), 32);
  EXPECT_EQ(text_entry::textLength(1), 1);
}

TEST(TextEntry, ByteAndWordOrder) {
  EntryOptions swap;
  swap.text = EntryOptions::kRevsTxt;
  EntryOptions word;
  word.text = EntryOptions::kRevsWord;
  struct Case {
    const char* what;
    EntryOptions o;
    int elemBytes;
    bool lb9137;
    const char* shown;
  } cases[] = {
      {"as stored", EntryOptions{}, 2, false, "ABCDEFGH"},
      {"option 0x1 on words", swap, 2, false, "BADCFEHG"},
      {"LB 9137", EntryOptions{}, 2, true, "BADCFEHG"},
      {"option 0x1 on 4-byte elements", swap, 4, false, "DCBAHGFE"},
      {"option 0x8", word, 2, false, "CDABGHEF"},
  };
  for (const Case& c : cases) {
    uint8_t t[32] = {};
    std::memcpy(t, "ABCDEFGH", 8);
    text_entry::fromRegister(t, 8, c.o, c.elemBytes, c.lb9137, false);
    EXPECT_EQ(bytes(t, 8), c.shown) << c.what;
    // Before writing the same swaps bring the register's order back.
    text_entry::toRegister(t, 8, c.o, c.elemBytes, c.lb9137);
    EXPECT_EQ(bytes(t, 8), "ABCDEFGH") << c.what;
  }
}

TEST(TextEntry, LB9138FiltersTheDisplayOnly) {
  uint8_t t[32] = {'A', 0x07, 'B', 0xB0, 0xA1, ' ', 'C', 0};
  text_entry::fromRegister(t, 8, EntryOptions{}, 2, false, true);
  EXPECT_EQ(bytes(t, 8), "A B   C ");
  uint8_t w[32] = {'A', 0x07};
  text_entry::toRegister(w, 8, EntryOptions{}, 2, false);
  EXPECT_EQ(w[1], 0x07);
}

TEST(TextEntry, PublishedText) {
  const uint8_t t[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  uint8_t out[32];
  text_entry::editorText(t, 8, true, false, false, out);
  EXPECT_EQ(bytes(out + 24, 8), "ABCDEFGH");
  EXPECT_EQ(out[0], 0);
  text_entry::editorText(t, 8, true, false, true, out);  // LB 9161: to the front
  EXPECT_EQ(bytes(out, 8), "ABCDEFGH");
  EXPECT_EQ(out[8], 0);
  text_entry::editorText(t, 8, false, true, false, out);  // LB 9137
  EXPECT_EQ(bytes(out + 24, 8), "BADCFEHG");
}

TEST(TextEntry, WriteRunsOfEightElements) {
  uint8_t t[32];
  for (int i = 0; i < 32; ++i) t[i] = static_cast<uint8_t>('A' + i);
  VRegAddr lw = ownLwAddr(300, 8);  // 8 words: one order
  VRegAddr targets[text_entry::kMaxRuns];
  int data[text_entry::kMaxRuns][8];
  ASSERT_EQ(text_entry::writeRuns(lw, t, targets, data), 1);
  EXPECT_EQ(targets[0].count, 8);
  EXPECT_EQ(data[0][0], 'A' | ('B' << 8));
  EXPECT_EQ(data[0][7], 'O' | ('P' << 8));

  // 20 words: the first 16 (32 bytes) in two runs, the second from word 308.
  lw.count = 20;
  ASSERT_EQ(text_entry::writeRuns(lw, t, targets, data), 2);
  EXPECT_EQ(targets[1].address, 308u);
  EXPECT_EQ(targets[1].count, 8);
  EXPECT_EQ(data[1][7], '_' | ('`' << 8));

  // Double words of a PLC addressed in words: 3 elements, 12 bytes.
  VRegAddr d = lw;
  d.elemBytes = 4;
  d.addrUnit = 2;
  d.count = 3;
  ASSERT_EQ(text_entry::writeRuns(d, t, targets, data), 1);
  EXPECT_EQ(targets[0].count, 3);
  EXPECT_EQ(static_cast<uint32_t>(data[0][2]), 0x4C4B4A49u);
  EXPECT_EQ(data[0][3], 0);

  // A single byte register, and a bit register (nothing to write).
  d.elemBytes = 1, d.addrUnit = 1, d.count = 1;
  ASSERT_EQ(text_entry::writeRuns(d, t, targets, data), 1);
  EXPECT_EQ(data[0][0], 'A');
  EXPECT_EQ(text_entry::writeRuns(ownLbAddr(5, 16), t, targets, data), 0);
}

}  // namespace
