// The run-time accounts in the flash recipe space as older or damaged files hold them: item sizes
// other than 48, counts above 32, a head that would reach past the space.
#include "accounts_board.h"

namespace accounts_test {
namespace {

class UserFile : public AccountsBoard {
 protected:
  VUserFile& file() { return VUserFile::Instance(); }
  // A stored head and `n` items of `size` bytes each (cut from, or padded behind, the 48-byte
  // layout with 0xAB), the way a file written with that item size holds them.
  void storeRaw(uint32_t count, uint32_t size, int n) {
    putFrw(VUserFile::kBase, [&] {
      const auto h = VUserHead{count, size}.encode();
      return std::vector<uint8_t>(h.begin(), h.end());
    }());
    for (int i = 0; i < n; ++i) {
      const auto item = storedUser(i).encode();
      std::vector<uint8_t> b(item.begin(), item.end());
      b.resize(size, 0xAB);
      putFrw(VUserFile::kBase + VUserFile::kHeadWords + static_cast<uint32_t>(i) * (size / 2), b);
    }
  }
  static VUserItem storedUser(int i) {
    return user("stored user number " + std::to_string(i) + " of many", 1000u + static_cast<uint32_t>(i),
                1u << (i % 32), static_cast<uint32_t>(i));
  }
};

TEST_F(UserFile, LoadsWhatTheStoredItemSizeAllows) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t size;
    int written;     // items stored
    int valid;       // loadInf's result
    size_t nameLen;  // of the loaded names
    bool fullItem;   // password, rights and minutes loaded
    VUserHead after;
  };
  const Case cases[] = {
      {"48 bytes, a count of 40: the first 32", 40, 48, 40, 32, 32, true, {40, 48}},
      {"24 bytes: flags and 20 name bytes", 3, 24, 3, 3, 20, false, {32, 48}},
      {"50 bytes: the first 48 of each", 2, 50, 2, 2, 32, true, {32, 48}},
      {"0 bytes", 5, 0, 0, 0, 0, false, {0, 48}},
      {"49 bytes", 5, 49, 0, 0, 0, false, {0, 48}},
      {"past the end of the space", 5, 0x40000000, 0, 0, 0, false, {0, 48}},
      {"no users", 0, 48, 2, 0, 0, false, {0, 48}},
  };
  for (const Case& c : cases) {
    storeRaw(c.count, c.size, c.written);
    VUserItem items[VUserFile::kItems];
    for (VUserItem& u : items) u = user("left over", 1, 1, 1);
    EXPECT_EQ(file().loadInf(items), c.valid) << c.what;
    for (int i = 0; i < VUserFile::kItems; ++i) {
      if (i >= c.valid) {
        EXPECT_EQ(items[i], VUserItem{}) << c.what << " slot " << i;
        continue;
      }
      const VUserItem want = storedUser(i);
      EXPECT_EQ(items[i].nameText(), want.nameText().substr(0, c.nameLen)) << c.what << " " << i;
      EXPECT_EQ(items[i].password, c.fullItem ? want.password : 0u) << c.what << " " << i;
      EXPECT_EQ(items[i].rights, c.fullItem ? want.rights : 0u) << c.what << " " << i;
      EXPECT_EQ(items[i].logoutMinutes, c.fullItem ? want.logoutMinutes : 0u) << c.what << " " << i;
    }
    EXPECT_EQ(file().getHead(), c.after) << c.what;
    // A rewritten file reads back the same in the 48-byte layout.
    if (c.size != 48 && c.valid > 0) {
      VUserItem again[VUserFile::kItems];
      EXPECT_EQ(file().loadInf(again), c.valid) << c.what;
      EXPECT_TRUE(std::equal(std::begin(items), std::end(items), std::begin(again))) << c.what;
      EXPECT_EQ(storedItem(0), items[0]) << c.what;
    }
    putFrw(VUserFile::kBase, std::vector<uint8_t>(VUserHead::kSize, 0));
  }
}

TEST_F(UserFile, ClearForgetsStoredUsers) {
  EXPECT_EQ(file().clearInf(), 0) << "no file yet";
  storeRaw(32, 48, 2);
  EXPECT_EQ(file().clearInf(), 1);
  EXPECT_EQ(file().getHead(), VUserHead{});
  EXPECT_EQ(file().clearInf(), 0);
  VUserItem items[VUserFile::kItems];
  EXPECT_EQ(file().loadInf(items), 0);
}

TEST_F(UserFile, StoreWritesTheHeadAndTheCountedItems) {
  VUserItem items[VUserFile::kItems];
  for (int i = 0; i < VUserFile::kItems; ++i) items[i] = storedUser(i);
  EXPECT_EQ(file().storeInf(VUserHead{2, 48}, items), 1);
  EXPECT_EQ(storedHead(), (VUserHead{2, 48}));
  EXPECT_EQ(storedItem(1), items[1]);
  EXPECT_EQ(storedItem(2), VUserItem{});
  // The head sits at word 0x20000000 of the space: byte 1 GiB of "frw0.frp"'s logical bytes.
  const VRegAddr a = VUserFile::wordAddr(VUserFile::kBase, 2);
  EXPECT_EQ(a.regType, 0xF2);
  EXPECT_EQ(a.serverId, regcomm_test::kOwnId);
  EXPECT_EQ(a.elemBytes, 2);
  EXPECT_EQ(a.addrUnit, 2);
  EXPECT_EQ(VComObj::routeOf(a), VComObj::Server::Frw);
}

}  // namespace
}  // namespace accounts_test
