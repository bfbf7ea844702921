// The LZW decoder of picture data: the stream rules and its bounds on invalid streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gui/graphics/VLzw.h"
#include "tools/projectbuilder/pictures.h"

namespace {

// Codes packed least significant bit first, each with its own width.
std::vector<uint8_t> pack(const std::vector<std::pair<unsigned, int>>& codes) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc |= static_cast<uint64_t>(code) << bits;
    bits += width;
    for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

std::vector<std::pair<unsigned, int>> nine(std::initializer_list<unsigned> codes) {
  std::vector<std::pair<unsigned, int>> v;
  for (unsigned c : codes) v.emplace_back(c, 9);
  return v;
}

struct Decoded {
  std::vector<uint8_t> bytes;
  VLzw::Stop stop;
  int width;
  unsigned next;
};

// Decodes into a heap buffer of exactly outLen bytes, so that any write past it is caught.
Decoded decode(const std::vector<uint8_t>& in, uint32_t outLen) {
  auto lzw = std::make_unique<VLzw>();
  std::unique_ptr<uint8_t[]> out(new uint8_t[outLen > 0 ? outLen : 1]);
  std::unique_ptr<uint8_t[]> input(new uint8_t[in.size() > 0 ? in.size() : 1]);
  std::copy(in.begin(), in.end(), input.get());
  const uint32_t n = lzw->LZW_Decode(input.get(), static_cast<uint32_t>(in.size()), out.get(), outLen);
  return {std::vector<uint8_t>(out.get(), out.get() + n), lzw->stop(), lzw->codeWidth, lzw->nextCode};
}

std::vector<uint8_t> bytesOf(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(VLzw, StreamsOfTheRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, int>> codes;
    const char* expect;
  } cases[] = {
      {"a string entry made from the next literal", nine({256, 'A', 'B', 258, 257}), "ABAB"},
      {"the code that is being defined", nine({256, 'A', 258, 257}), "AAA"},
      {"clear codes in a row count once", nine({256, 256, 256, 'X', 'Y', 258, 257}), "XYXY"},
      {"a clear in the middle resets the table", nine({256, 'A', 'B', 256, 'C', 'D', 258, 257}), "ABCDCD"},
      {"a stream without a leading clear", nine({'Q', 'R', 257}), "QR"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(pack(c.codes), 64);
    EXPECT_EQ(d.bytes, bytesOf(c.expect)) << c.what;
    EXPECT_EQ(d.stop, VLzw::StopEnd) << c.what;
  }
}

TEST(VLzw, CodesWidenAt512And2048) {
  // 255 literals after a clear add 254 entries: the next free code is 512 and the next code is
  // read 10 bits wide; 1,791 literals reach 2048 and 12 bits.
  for (auto [literals, width] : {std::pair{255, 10}, std::pair{1023, 11}, std::pair{1791, 12}}) {
    std::vector<std::pair<unsigned, int>> codes{{256, 9}};
    int w = 9;
    for (int i = 0; i < literals; ++i) {
      codes.emplace_back(static_cast<unsigned>(i % 251), w);
      const int entries = i;  // added before the next code is read
      const int next = 258 + entries;
      w = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
    ASSERT_EQ(w, width);
    codes.emplace_back('Z', width);
    codes.emplace_back(257, width);
    const Decoded d = decode(pack(codes), 4096);
    ASSERT_EQ(d.stop, VLzw::StopEnd) << literals;
    ASSERT_EQ(d.bytes.size(), static_cast<size_t>(literals + 1));
    EXPECT_EQ(d.bytes.back(), 'Z');
    EXPECT_EQ(d.width, width);
    EXPECT_EQ(d.next, 258u + literals);
  }
}

TEST(VLzw, RoundTripsThroughTheBuildersEncoder) {
  std::mt19937 rng(7);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {0x5A}});
  cases.push_back({"a long run", std::vector<uint8_t>(70000, 0x11)});
  std::vector<uint8_t> noise(60000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  cases.push_back({"noise: the table fills and is cleared many times", noise});
  std::vector<uint8_t> few(50000);
  for (auto& b : few) b = static_cast<uint8_t>(rng() % 3);
  cases.push_back({"three symbols", few});
  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = project_builder::lzwEncode(c.data);
    const Decoded d = decode(stream, static_cast<uint32_t>(c.data.size()));
    EXPECT_EQ(d.stop, VLzw::StopEnd) << c.what;
    EXPECT_TRUE(d.bytes == c.data) << c.what;
  }
}

TEST(VLzw, InvalidStreamsStopInsideTheBuffers) {
  std::vector<std::pair<unsigned, int>> tableFull{{256, 9}};
  {
    // Literals without a clear until every entry is used; the next data code finds no room.
    int w = 9;
    for (int i = 0; i < 3839; ++i) {
      tableFull.emplace_back(static_cast<unsigned>(i % 256), w);
      const int next = 258 + i;
      w = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
    tableFull.emplace_back('A', 12);
    tableFull.emplace_back(257, 12);
  }
  std::vector<uint8_t> truncated = pack(nine({256, 'A', 'B', 258, 257}));
  truncated.resize(4);  // ends inside the fourth code
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    uint32_t outLen;
    VLzw::Stop stop;
    size_t written;
  } cases[] = {
      {"truncated input", truncated, 64, VLzw::StopTruncated, 2},
      {"no end code", pack(nine({256, 'A', 'B'})), 64, VLzw::StopTruncated, 2},
      {"a code past the next free code", pack(nine({256, 'A', 'B', 300, 257})), 64, VLzw::StopBadCode, 2},
      // 258 right after a clear names nothing; taken, it would become its own prefix.
      {"a prefix cycle", pack(nine({256, 258, 'A', 258, 257})), 64, VLzw::StopBadCode, 0},
      {"end and clear codes as strings", pack(nine({256, 'A', 'B', 'C', 257})), 64, VLzw::StopEnd, 3},
      {"a full output", pack(nine({256, 'A', 'B', 258, 258, 257})), 5, VLzw::StopOutputFull, 5},
      {"an output of 0 bytes", pack(nine({256, 'A', 257})), 0, VLzw::StopOutputFull, 0},
      {"a full table", pack(tableFull), 8192, VLzw::StopTableFull, 3839},
      {"empty input", {}, 64, VLzw::StopTruncated, 0},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.stream, c.outLen);
    EXPECT_EQ(d.stop, c.stop) << c.what;
    EXPECT_EQ(d.bytes.size(), c.written) << c.what;
  }
  // The writer takes the leading bytes that fit: A B AB AB cut at 5.
  EXPECT_EQ(decode(pack(nine({256, 'A', 'B', 258, 258, 257})), 5).bytes, bytesOf("ABABA"));
}

TEST(VLzw, NullPointersLeaveTheOutputUntouched) {
  const std::vector<uint8_t> stream = pack(nine({256, 'A', 257}));
  uint8_t out[4] = {9, 9, 9, 9};
  VLzw lzw;
  EXPECT_EQ(lzw.LZW_Decode(nullptr, 3, out, 4), 0u);
  EXPECT_EQ(lzw.LZW_Decode(stream.data(), static_cast<uint32_t>(stream.size()), nullptr, 4), 0u);
  for (uint8_t b : out) EXPECT_EQ(b, 9);
}

}  // namespace
