// The co-processor's frames as the launcher, the panel program and the simulated board build and
// check them.
#include "platform/coprocessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace cop = board::coprocessor;

std::vector<uint8_t> frameOf(uint8_t code, std::vector<uint8_t> data) {
  std::vector<uint8_t> f(data.size() + 3, 0xEE);
  EXPECT_EQ(cop::makeFrame(code, data.data(), data.size(), f.data()), f.size());
  return f;
}

TEST(CoprocessorFrames, CommandsByteForByte) {
  struct Case {
    const char* what;
    uint8_t code;
    std::vector<uint8_t> data, frame;
  } cases[] = {
      {"status query", cop::kStatus, {}, {0x03, 0x00, 0x03}},
      {"read the upper half", cop::kEeRead, {0x80, 0x80}, {0x05, 0x01, 0x80, 0x80, 0x06}},
      {"read twelve bytes", cop::kEeRead, {0xA4, 0x0C}, {0x05, 0x01, 0xA4, 0x0C, 0xB6}},
      {"write the last byte", cop::kEeWrite, {0xFF, 0x01, 0xFE}, {0x06, 0x02, 0xFF, 0x01, 0xFE, 0x06}},
      {"write one byte", cop::kEeWrite, {77, 1, 0x99}, {0x06, 0x02, 77, 0x01, 0x99, 0xEF}},
      {"beeper on", cop::kBeeper, {1}, {0x04, 0x81, 0x01, 0x86}},
      {"contrast", cop::kContrast, {40}, {0x04, 0x82, 40, 0xAE}},
      {"brightness", cop::kBrightness, {255}, {0x04, 0x83, 0xFF, 0x86}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> f = frameOf(c.code, c.data);
    EXPECT_EQ(f, c.frame) << c.what;
    EXPECT_TRUE(cop::wholeFrame(f.data(), int(f.size()))) << c.what;
  }
}

TEST(CoprocessorFrames, WhichAnswersAreTaken) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
    bool whole, accepted;
  } cases[] = {
      {"write done", {0x03, 0x01, 0x04}, true, true},
      {"version", {0x04, 0x01, 0x10, 0x15}, true, true},
      {"refused: status 0", {0x03, 0x00, 0x03}, true, false},
      {"bad sum", {0x03, 0x01, 0x05}, false, false},
      {"length says more than came", {0x05, 0x01, 0x06}, false, false},
      {"length says less than came", {0x02, 0x01, 0x03}, false, false},
      {"one byte: its own sum only when 0", {0x01}, false, false},
      {"nothing", {}, false, false},
  };
  for (const Case& c : cases) {
    const int n = int(c.answer.size());
    EXPECT_EQ(cop::wholeFrame(c.answer.data(), n), c.whole) << c.what;
    EXPECT_EQ(cop::accepted(c.answer.data(), n), c.accepted) << c.what;
  }
  const uint8_t zero[1] = {0};
  EXPECT_TRUE(cop::sumRight(zero, 1));
  EXPECT_FALSE(cop::sumRight(nullptr, 3));
}

TEST(CoprocessorFrames, BusyLineByModel) {
  struct Case {
    int model, line;
  } cases[] = {{0, 8},    {25, 8},   {89, 8},   {90, 105}, {100, 105}, {109, 105}, {110, 13},  {111, 13},
               {112, 32}, {113, 32}, {114, 13}, {229, 13}, {230, 8},   {233, 105}, {234, 105}, {235, 8}};
  for (const Case& c : cases) EXPECT_EQ(cop::busyLine(c.model), c.line) << c.model;
}

}  // namespace
