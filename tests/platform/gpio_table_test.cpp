// The GPIO register addresses and bank rule the launcher and the panel program both drive lines by.
#include "platform/gpio.h"

#include <gtest/gtest.h>

namespace {

using namespace board::gpio;

TEST(GpioTables, EveryRegisterOfBothUnits) {
  const std::array<uint32_t, 8> level = {0x40E00000, 0x40E00004, 0x40E00008, 0x40E00100,
                                         0xD4019000, 0xD4019004, 0xD4019008, 0xD4019100};
  const std::array<uint32_t, 8> direction = {0x40E0000C, 0x40E00010, 0x40E00014, 0x40E0010C,
                                             0xD401900C, 0xD4019010, 0xD4019014, 0xD401910C};
  const std::array<uint32_t, 8> set = {0x40E00018, 0x40E0001C, 0x40E00020, 0x40E00118,
                                       0xD4019018, 0xD401901C, 0xD4019020, 0xD4019118};
  const std::array<uint32_t, 8> clear = {0x40E00024, 0x40E00028, 0x40E0002C, 0x40E00124,
                                         0xD4019024, 0xD4019028, 0xD401902C, 0xD4019124};
  EXPECT_EQ(kLevel, level);
  EXPECT_EQ(kDirection, direction);
  EXPECT_EQ(kSet, set);
  EXPECT_EQ(kClear, clear);
}

TEST(GpioTables, BankOfALineByModel) {
  struct Case {
    int model;
    int line;
    int bank;
    uint32_t setRegister;
  } cases[] = {
      {0, 36, 1, 0x40E0001C},   {100, 36, 1, 0x40E0001C},  {112, 36, 5, 0xD401901C},
      {113, 36, 5, 0xD401901C}, {233, 100, 3, 0x40E00118}, {112, 34, 5, 0xD401901C},
      {100, 0, 0, 0x40E00018},  {112, 127, 7, 0xD4019118}, {100, 95, 2, 0x40E00020},
      {114, 13, 0, 0x40E00018},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(bankIndex(c.model, c.line), c.bank) << c.model << "/" << c.line;
    EXPECT_EQ(kSet[size_t(c.bank)], c.setRegister) << c.model << "/" << c.line;
    EXPECT_EQ(unitForModel(c.model), c.bank / 4) << c.model;
  }
  for (int model : {0, 112}) {
    EXPECT_EQ(bankIndex(model, -1), -1);
    EXPECT_EQ(bankIndex(model, 128), -1);
  }
  EXPECT_EQ(lineBit(36), 0x10u);
  EXPECT_EQ(lineBit(95), 0x80000000u);
}

}  // namespace
