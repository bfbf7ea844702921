// The kernel and the boot logo written raw to the flash partitions of the simulated board: erased in
// whole blocks, written (in whole pages on models 110-229) and read back; the kernel's marker words
// in all three copies of the EEPROM; the logo read back by an upload.
#include <sys/ioctl.h>

// After sys/ioctl.h, whose request macros it uses.
#include <mtd/mtd-user.h>

#include <fstream>

#include "platform/board.h"
#include "servo/flash.h"
#include "shared/sram_map.h"
#include "shared/upload_password.h"
#include "tests/servo_transfer/transfer_fixture.h"

namespace servo_transfer_test {
namespace {

using namespace servo;

// The same offset serves the EEPROM file, the SRAM and the EEPROM shadow. The image's size is the
// little-endian word here, its word sum the one 4 bytes further.
constexpr uint32_t kMarkerAt = SramMap::kDisplayBlock + SramMap::kDisplayKernelSize;

// The ioctl log is searched as text, so the request number has to be spelled as the log spells it:
// lower-case hex behind 0x. At most 2 + 16 digits and the terminator fit in the buffer.
std::string request(unsigned long r) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%lx", r);
  return b;
}

// Checks no bounds: four bytes from `at` must lie inside `b`.
uint32_t le32(const Bytes& b, size_t at) { return byteio::get_u32le(b.data() + at); }

// A logo header for width x height pixels at `bpp` bits per pixel, its check set.
Bytes logo(int width, int height, uint8_t bpp) {
  Bytes b(16, 0);
  byteio::put_u16le(b.data(), 0x4C47);
  byteio::put_u16le(b.data() + 2, 1);
  byteio::put_u16le(b.data() + 4, uint16_t(width));
  byteio::put_u16le(b.data() + 6, uint16_t(height));
  b[8] = 3;
  b[9] = bpp;
  byteio::put_u16le(b.data() + 10, 0);
  // The check is the plain sum of the fields before it; the one at 10 is zero and adds nothing.
  // For 20 x 10 at 16 bits: 19527 + 1 + 20 + 10 + 3 + 16 = 19577.
  byteio::put_u32le(b.data() + 12, uint32_t(0x4C47 + 1 + width + height + 3 + bpp));
  const Bytes pixels = pattern(size_t(width) * size_t(height) * (bpp == 8 ? 1 : 2), 5);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

class Flash : public Transfer {
 protected:
  // The setting is appended, so the ones already in board.conf stay. The stream is a temporary
  // that closes at the end of its statement, so the line is on disk before the settings are read
  // again.
  void failNext(const std::string& what) {
    std::ofstream(path("board.conf"), std::ios::app) << "mtd_fail=" << what << "\n";
    board::reload_settings();
  }
  // Goes through 23, 19, 20 and 21 in that order, since each step needs the one before. Any
  // unexpected answer gives empty data, which no comparison with a real logo can match.
  Bytes upload(const std::string& name) {
    EXPECT_EQ(run(nameFrame(name)), std::vector{standard(23, 1)});
    const auto pw = run(passwordFrame(std::string(kDefaultUploadPassword)));
    if (pw != std::vector{transfer(19, 7, 1)}) return {};
    const auto size = run(numbered(20, 0));
    if (size.size() != 1 || size[0].bytes.size() != 14) return {};
    const uint16_t count = byteio::get_u16be(size[0].bytes.data() + 11);
    Bytes data;
    // Data packets start at 2 and the last number belongs to the end frame: with a count of 5,
    // packets 2 and 3 carry data and 4 ends the upload.
    for (uint16_t p = 2; p + 1 < count; ++p) {
      const auto a = run(numbered(21, p));
      if (a.size() != 1) return {};
      // Seven bytes come before the data (the code at 4, the packet number at 5 and 6) and one
      // after it.
      data.insert(data.end(), a[0].bytes.begin() + 7, a[0].bytes.end() - 1);
    }
    // Asking for the end frame closes the upload, so the next one starts with nothing open. Its
    // sum is not compared here.
    run(numbered(21, uint16_t(count - 1)));
    return data;
  }
};

TEST_F(Flash, TheKernelGoesToItsPartitionWithItsMarkersInAllThreeCopies) {
  for (int model : {100, 110}) {
    SCOPED_TRACE(model);
    remakeFor(model);
    // 263,144 bytes: four full erase blocks and 1000 bytes of a fifth, hence 5/5 on the console
    // and a last erase at 262144.
    const Bytes image = pattern(4 * 65536 + 1000, 7);  // not a whole number of pages
    const Run r = download("zImage", image);
    ASSERT_EQ(r.start, std::vector{standard(16, 1)});
    // 66 data packets of up to 4000 bytes make the end frame number 67. Adding one to the answers
    // received gives that number only if each data packet was answered once.
    EXPECT_EQ(r.end, std::vector{transfer(18, uint16_t(r.data.size() + 1), 1)});
    EXPECT_NE(console_.find("Erasing blocks: 5/5 (100%)"), std::string::npos);
    const Bytes flash = file("dev/mtd2");
    ASSERT_EQ(flash.size(), 4u << 20);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // Models 110-229 write the last page whole, padded with zeros; the others the exact length.
    const size_t padded = model == 110 ? (image.size() + 2047) / 2048 * 2048 : image.size();
    // On model 110 the end rounds up to 129 pages, 264,192 bytes, so 1048 zeros follow the image.
    // On model 100 this range is empty and passes trivially.
    EXPECT_TRUE(std::all_of(flash.begin() + std::ptrdiff_t(image.size()),
                            flash.begin() + std::ptrdiff_t(padded), [](uint8_t b) { return b == 0; }));
    // Erased flash reads 0xFF, so this shows that nothing was written past the image or its
    // padding, not even in the rest of the fifth block.
    EXPECT_TRUE(std::all_of(flash.begin() + std::ptrdiff_t(padded), flash.end(),
                            [](uint8_t b) { return b == 0xFF; }));

    uint32_t sum = 0;
    // The sum wraps at 32 bits. The image is a multiple of 4 long, so no tail is left out here;
    // the partial word is tested on its own at the end.
    for (size_t i = 0; i + 4 <= image.size(); i += 4) sum += le32(image, i);
    const Bytes ee = file("dev/eeprom");
    const Bytes sram = this->sram(kMarkerAt, 8);
    EXPECT_EQ(le32(ee, kMarkerAt), image.size());
    EXPECT_EQ(le32(ee, kMarkerAt + 4), sum);
    EXPECT_EQ(sram, Bytes(ee.begin() + kMarkerAt, ee.begin() + kMarkerAt + 8));
    EXPECT_TRUE(std::equal(st_.eeprom_shadow.begin() + kMarkerAt, st_.eeprom_shadow.begin() + kMarkerAt + 8,
                           ee.begin() + kMarkerAt));
    const std::string ioctl = text("log/ioctl.log");
    EXPECT_NE(ioctl.find("/dev/mtd2 " + request(MEMGETINFO) + " size=4194304 erase=65536 page=2048"),
              std::string::npos)
        << ioctl;
    EXPECT_NE(ioctl.find("/dev/mtd2 " + request(MEMERASE) + " start=0 length=65536"), std::string::npos);
    EXPECT_NE(ioctl.find("start=262144 length=65536"), std::string::npos) << ioctl;
  }
  // The first word is 1; the tail 02 01 counts as 02 01 00 00, little-endian 0x0102, so the sum is
  // 259.
  EXPECT_EQ(kernel_word_sum(Bytes{1, 0, 0, 0, 2, 1}.data(), 6), 1u + 0x0102u)
      << "a partial word as if padded";
}

TEST_F(Flash, AFailedEraseWriteOrVerifyGives242AndClaimsNoImage) {
  struct Case {
    const char* fail;
    const char* line;
  } cases[] = {{"erase", "While erasing blocks 0x00000000-0x00010000 on /dev/mtd2"},
               {"write", "Write error on /dev/mtd2"},
               {"verify", "Verify Error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    remakeFor(100);
    // The console text grows over all the frames of a test, and a new board does not empty it.
    // Without this, the "fail" of an earlier case would satisfy the check of a later one.
    console_.clear();
    failNext(c.fail);
    // 70,000 bytes reach into a second erase block, while the erase case must already stop at the
    // first, 0x0 to 0x10000.
    const Run r = download("zImage", pattern(70000));
    EXPECT_EQ(r.end, std::vector{transfer(18, uint16_t(r.data.size() + 1), 242)});
    EXPECT_NE(console_.find(c.line), std::string::npos) << console_;
    EXPECT_NE(console_.find("fail\n"), std::string::npos);
    const Bytes ee = file("dev/eeprom");
    // Both words still read as erased, so neither a size nor a sum vouches for the broken image.
    EXPECT_EQ(le32(ee, kMarkerAt), 0xFFFFFFFFu);
    EXPECT_EQ(le32(ee, kMarkerAt + 4), 0xFFFFFFFFu);
  }
  remakeFor(100);
  // The logo the same way.
  failNext("write");
  const Bytes l = logo(20, 10, 16);
  EXPECT_EQ(download("logo", l).end.back().status, 242);
}

TEST_F(Flash, ALogoBelowTheLimitIsWrittenAndReadBackUnchanged) {
  const uint32_t most = st_.consts.max_logo_size;
  ASSERT_EQ(most, 262000u);
  // 262,000 bytes take 66 data packets, so the end frame is 67: 262000 / 4000 rounds down to 65,
  // plus 2. The refusal is looked for in the answer to 18, after all the data has been sent.
  EXPECT_EQ(download("logo", pattern(most)).end.back(), transfer(18, uint16_t(most / 4000 + 2), 242))
      << "a logo of the limit itself";
  EXPECT_NE(console_.find("write logo"), std::string::npos);
  // 16 + 400 x 327 x 2 = 261,616 bytes.
  const Bytes l = logo(400, 327, 16);
  ASSERT_LT(l.size(), most);
  const Run r = download("logo", l);
  EXPECT_EQ(r.end.back().status, 1);
  EXPECT_EQ(upload("logo"), l);
  // 8 bits per pixel: one byte each.
  const Bytes grey = logo(30, 20, 8);
  // Only 616 bytes, written after a far larger logo and under another name. Reading back exactly
  // these bytes shows that both names reach one partition and that the length sent follows the
  // logo, not the partition.
  ASSERT_EQ(download("logo.bin", grey).end.back().status, 1);
  EXPECT_EQ(upload("logo"), grey);
}

TEST_F(Flash, ALogoWithABadHeaderIsNotUploaded) {
  // The erased partition: no header.
  EXPECT_EQ(run(nameFrame("logo")), std::vector{standard(23, 1)});
  EXPECT_EQ(run(passwordFrame(std::string(kDefaultUploadPassword))), std::vector{transfer(19, 7, 241)});
  EXPECT_NE(console_.find("upload: logo data bad"), std::string::npos);
  // A right check whose length passes what was read (600 x 600 x 2 > 262,000).
  Bytes big = logo(600, 600, 16);
  // The header survives the cut and still claims 16 + 720,000 bytes, with a check that matches.
  big.resize(200000);
  // Opening for both reading and writing keeps the file's contents and length; opening for writing
  // alone would truncate the partition.
  std::fstream f(path("dev/mtd1"), std::ios::in | std::ios::out | std::ios::binary);
  f.write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
  // Closing flushes the bytes, which must be in the file before the next frame makes the server
  // read it.
  f.close();
  EXPECT_EQ(run(nameFrame("logo")), std::vector{standard(23, 1)});
  EXPECT_EQ(run(passwordFrame(std::string(kDefaultUploadPassword))), std::vector{transfer(19, 7, 241)});
  // A wrong check.
  Bytes bad = logo(20, 10, 16);
  // Flips the lowest bit of the stored check, 19577 to 19576, and leaves every other field right.
  bad[12] ^= 1;
  f.open(path("dev/mtd1"), std::ios::in | std::ios::out | std::ios::binary);
  f.write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  f.close();
  EXPECT_EQ(run(nameFrame("logo")), std::vector{standard(23, 1)});
  EXPECT_EQ(run(passwordFrame(std::string(kDefaultUploadPassword))), std::vector{transfer(19, 7, 241)});
  EXPECT_EQ(run(numbered(20, 0)), std::vector{standard(20, 241)}) << "nothing open";
}

TEST_F(Flash, AnImageLargerThanItsPartitionIsRefusedAtTheStart) {
  EXPECT_EQ(run(startFrame("zImage", (4u << 20) + 1, 2000)), std::vector{standard(16, 240)});
  // A file of exactly the partition's 4,194,304 bytes is accepted; one byte more is refused above.
  // Only the start frame is sent, so the announced size alone decides.
  EXPECT_EQ(run(startFrame("zImage", 4u << 20, 2000)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(startFrame("logo", 262144 + 1, 100)), std::vector{standard(16, 240)});
  std::filesystem::remove(path("dev/mtd1"));
  EXPECT_EQ(run(startFrame("logo", 100, 3)), std::vector{standard(16, 240)}) << "no partition";
  EXPECT_NE(console_.find("This doesn't seem to be a valid MTD flash device!"), std::string::npos);
}

}  // namespace
}  // namespace servo_transfer_test
