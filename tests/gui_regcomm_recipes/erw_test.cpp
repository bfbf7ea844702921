// Recipe words in files: the ERW files on the disks, "frw0.frp" and their page maps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/registers/VErwObj.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"
#include "tests/support/file_bytes.h"

namespace recipe_test {
namespace {

namespace fs = std::filesystem;

// Writes and reads recipe registers through the file-backed objects and compares the results with
// the raw bytes on the disks. The register type selects the file, and for ERW files a map entry
// names the medium, whose presence bit decides whether the file may be used. Low addresses lie
// directly in the file, and higher ones go to 4096-byte pages that are added on demand and found
// through a page map. The fixture lends its own map to the globals pEmiMap and EmiMapLen and has
// to take it back before it is destroyed.
class ErwSpace : public RecipeBoard {
 protected:
  void SetUp() override {
    RecipeBoard::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function, so without this check
    // the folders would be made on a board that is not ready.
    if (HasFatalFailure()) return;
    for (const char* d : {"disk/sd/exmem", "disk/usb1/exmem", "disk/usb2/exmem"})
      fs::create_directories(board_.path(d));
    // Media 1, 2 and 3 are the SD card, USB 1 and USB 2, in the order of the presence bits.
    emi_[0].medium = 1;
    emi_[1].medium = 2;
    emi_[2].medium = 3;
    pEmiMap = emi_;
    EmiMapLen = 3;
    setPresence(0x7);
  }
  void TearDown() override {
    // emi_ is a member of the fixture and dies with it, so the global must not keep pointing at
    // it.
    pEmiMap = nullptr;
    EmiMapLen = 0;
    RecipeBoard::TearDown();
  }
  // LB 9153-9155.
  void setPresence(uint8_t bits) {
    uint8_t* lb = lbArea();
    for (int i = 0; i < 3; ++i) {
      // LB 9153 is bit 1 of byte 1144, as 1144 x 8 = 9152. The other bits of the byte belong to
      // other registers and are left alone.
      const int b = 9153 + i;
      if ((bits >> i) & 1)
        lb[b / 8] = static_cast<uint8_t>(lb[b / 8] | (1u << (b % 8)));
      else
        lb[b / 8] = static_cast<uint8_t>(lb[b / 8] & ~(1u << (b % 8)));
    }
  }
  std::vector<uint8_t> fileBytes(const std::string& rel, size_t off, size_t n) const {
    return test_support::readFileBytes(board_.path(rel), off, n);
  }
  uintmax_t fileSizeOf(const std::string& rel) const {
    std::error_code ec;
    const uintmax_t n = fs::file_size(board_.path(rel), ec);
    // A missing file gives 0, the same as an empty one.
    return ec ? 0 : n;
  }
  VEmiMapExd emi_[3];
};

TEST_F(ErwSpace, TypeNamesTheFileAndPresenceGatesIt) {
  VErwObj& erw = VErwObj::Instance();
  const uint8_t w[2] = {0x21, 0x43};
  ASSERT_EQ(erw.sendCommDat(regAddr(247, 2, 3, 1), w, 0, 0), 1);
  // Type 247 is file 1, and its map entry names medium 2, hence ERW1 on USB 1. Word 3 starts at
  // byte 6, so the file ends at 8 bytes.
  EXPECT_EQ(fileBytes("disk/usb1/exmem/ERW1.erp", 6, 2), (std::vector<uint8_t>{0x21, 0x43}));
  EXPECT_EQ(fileSizeOf("disk/usb1/exmem/ERW1.erp"), 8u);

  setPresence(0x5);  // USB 1 gone
  uint8_t r[2] = {0xAA, 0xAA};
  // Reading from an absent medium succeeds and overwrites the buffer with zeros, while a write to
  // it is refused.
  EXPECT_EQ(erw.recvCommDat(regAddr(247, 2, 3, 1), r, 0, 0), 1);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(erw.sendCommDat(regAddr(247, 2, 9, 1), w, 0, 0), 0);
  EXPECT_EQ(fileSizeOf("disk/usb1/exmem/ERW1.erp"), 8u);

  // A medium number outside 1-3 is a missing medium; a file number beyond the map is refused.
  emi_[0].medium = 7;
  EXPECT_EQ(erw.sendCommDat(regAddr(248, 2, 0, 1), w, 0, 0), 0);
  EXPECT_FALSE(fs::exists(board_.path("disk/sd/exmem/ERW0.erp")));
  EmiMapLen = 1;
  // Type 246 is file 2, which a map of one entry does not have. Here the read fails too, unlike
  // the read from an absent medium.
  EXPECT_EQ(erw.recvCommDat(regAddr(246, 2, 0, 1), r, 0, 0), 0);
}

TEST_F(ErwSpace, FarWordGrowsThePageMap) {
  VErwObj& erw = VErwObj::Instance();
  const uint8_t w[2] = {0xCD, 0xAB};
  ASSERT_EQ(erw.sendCommDat(regAddr(248, 2, 600000, 1), w, 0, 0), 1);
  // Word 600000 is byte 1200000, which is 151424 past the direct part of 1048576 bytes, or page 36
  // at offset 3968. The file grows by three pages, and the data is in the third: 1048576 + 2 x
  // 4096 + 3968 = 1060736.
  EXPECT_EQ(fileSizeOf("disk/sd/exmem/ERW0.erp"), 1060864u);
  EXPECT_EQ(fileBytes("disk/sd/exmem/ERW0.erp", 1060736, 2), (std::vector<uint8_t>{0xCD, 0xAB}));
  uint8_t r[2] = {};
  ASSERT_EQ(erw.recvCommDat(regAddr(248, 2, 600000, 1), r, 0, 0), 1);
  EXPECT_EQ(r[0], 0xCD);
  EXPECT_EQ(r[1], 0xAB);
  // A word across the end of the direct part: one byte in place, one in the map.
  ASSERT_EQ(erw.sendCommDat(regAddr(248, 2, 524287, 2), std::vector<uint8_t>{1, 2, 3, 4}.data(), 0, 0), 1);
  uint8_t r4[4] = {};
  ASSERT_EQ(erw.recvCommDat(regAddr(248, 2, 524287, 2), r4, 0, 0), 1);
  EXPECT_EQ((std::vector<uint8_t>(r4, r4 + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(fileBytes("disk/sd/exmem/ERW0.erp", 1048574, 2), (std::vector<uint8_t>{1, 2}));
}

TEST_F(ErwSpace, FlashFileWordsAndOffsetLimits) {
  VFrwObj& frw = VFrwObj::Instance();
  const uint8_t w[2] = {0x78, 0x56};
  ASSERT_EQ(frw.sendCommDat(regAddr(242, 2, 40000, 1), w, 0, 0), 1);
  // The direct part is only 65536 bytes here. Word 40000 is byte 80000, which is 14464 past it, or
  // page 3 at offset 2176, again stored in the third added page.
  EXPECT_EQ(fileSizeOf("work/frw0.frp"), 65536u + 3 * 4096u);
  EXPECT_EQ(fileBytes("work/frw0.frp", 65536 + 2 * 4096 + 2176, 2), (std::vector<uint8_t>{0x78, 0x56}));
  struct Case {
    uint32_t address;
    int result;
  };
  // A word address is doubled into a byte offset that must stay below 4 GiB. 2^31 - 1 gives the
  // last word that fits. 2^31 would become 0 in 32-bit arithmetic and hit the start of the file,
  // so it has to be refused.
  for (const Case& c :
       std::vector<Case>{{1u << 30, 1}, {(1u << 31) - 1, 1}, {1u << 31, 0}, {0xFFFFFFFFu, 0}}) {
    const uint8_t v[2] = {0x5A, 0xA5};
    EXPECT_EQ(frw.sendCommDat(regAddr(242, 2, c.address, 1), v, 0, 0), c.result) << c.address;
    uint8_t r[2] = {};
    EXPECT_EQ(frw.recvCommDat(regAddr(242, 2, c.address, 1), r, 0, 0), c.result) << c.address;
    if (c.result) {
      EXPECT_EQ(r[0], 0x5A) << c.address;
      EXPECT_EQ(r[1], 0xA5) << c.address;
    }
  }
  // A missing file reads zeros with 1.
  ASSERT_EQ(::unlink(board_.path("work/frw0.frp").c_str()), 0);
  uint8_t r[2] = {9, 9};
  EXPECT_EQ(frw.recvCommDat(regAddr(241, 2, 7, 1), r, 0, 0), 1);
  EXPECT_EQ(r[0] | r[1], 0);
}

TEST_F(ErwSpace, UnalignedBitsIntoAnExactBuffer) {
  VErwObj& erw = VErwObj::Instance();
  const std::vector<uint8_t> ones(8, 0xFF);
  ASSERT_EQ(erw.sendCommDat(regAddr(248, 2, 0, 4), ones.data(), 0, 0), 1);
  const uint8_t bits[3] = {0x00, 0x00, 0x00};  // 20 cleared bits at bit 5
  ASSERT_EQ(erw.sendCommDat(regAddr(248, 0, 5, 20), bits, 0, 0), 1);
  // Bits 5 to 24 are cleared. Byte 0 keeps its low five bits, 0x1F, and byte 3 loses only bit 0,
  // giving 0xFE.
  EXPECT_EQ(fileBytes("disk/sd/exmem/ERW0.erp", 0, 4), (std::vector<uint8_t>{0x1F, 0x00, 0x00, 0xFE}));
  const uint8_t pat[3] = {0xA5, 0x3C, 0x0F};
  ASSERT_EQ(erw.sendCommDat(regAddr(248, 0, 5, 20), pat, 0, 0), 1);
  auto* exact = new uint8_t[3];  // getBytes() bytes, no slack for the fourth span byte
  ASSERT_EQ(erw.recvCommDat(regAddr(248, 0, 5, 20), exact, 0, 0), 1);
  EXPECT_EQ(exact[0], 0xA5);
  EXPECT_EQ(exact[1], 0x3C);
  // 20 bits fill two bytes and half of the third, whose upper four bits come back as zero.
  EXPECT_EQ(exact[2], 0x0F);
  delete[] exact;

  // ERWI bits move by the index itself.
  setIndex(5);
  const uint8_t one = 1;
  ASSERT_EQ(VErwiObj::Instance().sendCommDat(regAddr(245, 0, 10, 1), &one, 0, 0), 1);
  uint8_t b = 0;
  ASSERT_EQ(erw.recvCommDat(regAddr(248, 0, 15, 1), &b, 0, 0), 1);
  EXPECT_EQ(b, 1);
  // FRWI words by the index, bits by 16 x index.
  ASSERT_EQ(VFrwiObj::Instance().sendCommDat(regAddr(239, 0, 10, 1), &one, 0, 0), 1);
  // With index 5 the bit lies at 10 + 16 x 5 = 90. The same index moves the word address below by
  // 5 only, from 10 to 15.
  ASSERT_EQ(VFrwObj::Instance().recvCommDat(regAddr(241, 0, 90, 1), &b, 0, 0), 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(VFrwiObj::calRealAddr(regAddr(240, 2, 10, 1)).address, 15u);
  EXPECT_EQ(VFrwiObj::calRealAddr(regAddr(240, 2, 10, 1)).regType, 242);
}

TEST_F(ErwSpace, FolderLinkedOffTheDiskIsRefused) {
  const std::string outside = board_.path("outside");
  fs::create_directories(outside);
  fs::remove_all(board_.path("disk/sd/exmem"));
  fs::create_directory_symlink(outside, board_.path("disk/sd/exmem"));
  const uint8_t w[2] = {1, 2};
  EXPECT_EQ(VErwObj::Instance().sendCommDat(regAddr(248, 2, 0, 1), w, 0, 0), 0);
  // Refusing the write is not enough: nothing may have been created behind the link on the way.
  EXPECT_TRUE(fs::is_empty(outside));
  uint8_t r[2] = {7, 7};
  EXPECT_EQ(VErwObj::Instance().recvCommDat(regAddr(248, 2, 0, 1), r, 0, 0), 1);
  EXPECT_EQ(r[0] | r[1], 0);
  // A file that is itself a link is not followed either.
  fs::remove(board_.path("disk/sd/exmem"));
  fs::create_directories(board_.path("disk/sd/exmem"));
  // The target does not exist, so an open that followed the link and created the file would leave
  // it in the outside folder.
  fs::create_symlink(outside + "/target", board_.path("disk/sd/exmem/ERW0.erp"));
  EXPECT_EQ(VErwObj::Instance().sendCommDat(regAddr(248, 2, 0, 1), w, 0, 0), 0);
  EXPECT_FALSE(fs::exists(outside + "/target"));
}

}  // namespace
}  // namespace recipe_test
