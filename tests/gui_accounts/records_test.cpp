// The account records byte by byte: one layout for the project file, memory and the flash file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/user_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(UserRecords, ItemLayout) {
  VUserItem u;
  u.flags = 0x01020301;
  u.setName("night shift operator with a long name");  // cut at 32
  u.password = 0xA1B2C3D4;
  u.rights = 0x80000001;
  u.logoutMinutes = 600;
  const auto b = u.encode();
  ASSERT_EQ(b.size(), 48u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x01, 0x03, 0x02, 0x01}));
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 36), "night shift operator with a long");
  EXPECT_EQ(Bytes(b.begin() + 36, b.end()),
            (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 0x01, 0, 0, 0x80, 0x58, 0x02, 0, 0}));
  EXPECT_EQ(VUserItem::decode(b.data()), u);
  EXPECT_TRUE(u.valid());
  EXPECT_EQ(u.nameText().size(), 32u);

  VUserItem s;
  s.setName("op");
  EXPECT_EQ(s.nameText(), "op");
  EXPECT_FALSE(s.valid());
  EXPECT_EQ(s.encode()[6], 0);
}

TEST(UserRecords, HeadLayout) {
  uint8_t b[32];
  std::fill(std::begin(b), std::end(b), 0xEE);
  VUserHead{32, 48}.encode(b);
  Bytes expect(32, 0);
  expect[0] = 32;
  expect[4] = 48;
  EXPECT_EQ(Bytes(std::begin(b), std::end(b)), expect);
  std::fill(std::begin(b) + 8, std::end(b), 0xEE);  // the zero bytes are not read
  EXPECT_EQ(VUserHead::decode(b), (VUserHead{32, 48}));
}

}  // namespace
