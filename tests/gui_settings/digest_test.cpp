// MD5 against RFC 1321, the scrambled digest block and the default upload password setting.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMd5.h"
#include "tests/support/board_dir.h"
#include "tools/projectbuilder/upload_password.h"

namespace {

// Checks the MD5 routines, the scrambled upload block and the question whether a project still
// carries the default upload password. The digest tests compare as lowercase hex text, and md5Hex,
// pinned to known digests by the RFC suite, then serves as the reference for the piecewise and
// password tests. The password cases build a settings block with the project builder, load it into
// AppendGlobInfo and ask isUpLdPasWdEmpty. Its answer depends on panel.conf in the working
// directory, so that fixture moves the whole process into a folder of its own and back again.
std::string hex(const uint8_t* d) {
  std::string s;
  // Room for two hex digits and the NUL that snprintf appends.
  char b[3];
  for (int i = 0; i < kMd5DigestSize; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

// Hashes by length and not up to a NUL, because the random texts of the piecewise test may contain
// zero bytes.
std::string md5Hex(const std::string& text) {
  uint8_t d[kMd5DigestSize];
  get_md5_hash(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), d);
  return hex(d);
}

TEST(Md5, Rfc1321Suite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, want] : suite) EXPECT_EQ(md5Hex(text), want) << '"' << text << '"';
  uint8_t d[kMd5DigestSize];
  // A null pointer with a negative length must count as empty input, so the digest equals that of
  // the first row.
  get_md5_hash(nullptr, -3, d);
  EXPECT_EQ(hex(d), "d41d8cd98f00b204e9800998ecf8427e");
}

// Pieces that straddle the 64-byte blocks and the 56-byte padding edge give the one-shot digest.
TEST(Md5, PiecewiseAppendMatchesOneShot) {
  // A fixed seed makes the same texts and cuts come up on each run, so a failure can be repeated.
  std::mt19937 gen(7);
  // Padding needs one marker byte and eight length bytes: 55 + 1 + 8 = 64 just fills a block,
  // while 56 spills into a second one. 119 and 120 are the same edge one block later.
  for (int len : {55, 56, 57, 63, 64, 65, 119, 120, 1000}) {
    std::string text(static_cast<size_t>(len), '\0');
    for (char& c : text) c = static_cast<char>(gen());
    md5_state_t st;
    md5_init(&st);
    for (size_t at = 0; at < text.size();) {
      // Pieces of 1 to 70 bytes, cut to what is left: some exceed a whole block, and the minimum
      // of 1 keeps the loop advancing.
      const size_t n = std::min<size_t>(1 + gen() % 70, text.size() - at);
      md5_append(&st, reinterpret_cast<const uint8_t*>(text.data() + at), static_cast<int>(n));
      at += n;
    }
    uint8_t d[kMd5DigestSize];
    md5_finish(&st, d);
    EXPECT_EQ(hex(d), md5Hex(text)) << len;
  }
}

TEST(UploadBlock, EncryptDecryptRoundTripOverAnyFiller) {
  std::mt19937 gen(11);
  for (int round = 0; round < 50; ++round) {
    uint8_t digest[kMd5DigestSize], back[kMd5DigestSize];
    for (uint8_t& b : digest) b = static_cast<uint8_t>(gen());
    uint8_t block[kUploadBlockSize];
    // The block starts with random filler, since the round trip must not depend on what was in it
    // before.
    for (uint8_t& b : block) b = static_cast<uint8_t>(gen());
    encrypt_hash(digest, block);
    decrypt_hash(back, block);
    // Stops at the first bad round, as the changed-mask check below means something only after a
    // good round trip.
    ASSERT_EQ(hex(back), hex(digest)) << round;
    uint8_t other[kUploadBlockSize];
    std::copy(block, block + kUploadBlockSize, other);
    other[get_key_index[5]] ^= 1;  // a mask byte is part of the digest's reading
    decrypt_hash(back, other);
    EXPECT_NE(hex(back), hex(digest));
  }
}

TEST(UploadBlock, ParsesHexDigestsOnly) {
  uint8_t d[kMd5DigestSize];
  // Upper-case digits are accepted and give the same bytes; the refused texts have 31 digits, a g
  // as the last digit, or nothing.
  EXPECT_TRUE(parse_md5_hex("900150983CD24FB0D6963F7D28E17F72", d));
  EXPECT_EQ(hex(d), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(parse_md5_hex("900150983cd24fb0d6963f7d28e17f7", d));
  EXPECT_FALSE(parse_md5_hex("900150983cd24fb0d6963f7d28e17f7g", d));
  EXPECT_FALSE(parse_md5_hex("", d));
}

// isUpLdPasWdEmpty reads panel.conf of the working directory; each case gets a folder of its own.
class DefaultPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // The working directory belongs to the process, so without this later tests would run in this
  // folder.
  void TearDown() override { std::filesystem::current_path(old_); }
  // Takes the builder's route to a block; the tests pass several seeds, and the answer must depend
  // on the password alone.
  static AppendGlobInfo withPassword(const std::string& password, uint32_t seed) {
    project_builder::Project p;
    project_builder::setUploadPassword(p, password, seed);
    AppendGlobInfo s;
    s.load(p.settingsBlock.data());
    return s;
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next call reads it.
  static void writeConf(const std::string& text) { std::ofstream("panel.conf") << text; }

  test_support::BoardDir dir_{"gui_settings_digest"};
  std::filesystem::path old_;
};

TEST_F(DefaultPassword, BuiltInTextWithoutSetting) {
  // Despite the name, 1 means that the block holds the default password, not that it holds none.
  EXPECT_EQ(withPassword(std::string(kDefaultUploadPassword), 1).isUpLdPasWdEmpty(), 1);
  EXPECT_EQ(withPassword(std::string(kDefaultUploadPassword), 99).isUpLdPasWdEmpty(), 1);
  EXPECT_EQ(withPassword("1234567890", 1).isUpLdPasWdEmpty(), 0);
  // A block that was never given a password does not count as holding the default one.
  AppendGlobInfo zero;
  EXPECT_EQ(zero.isUpLdPasWdEmpty(), 0);
  // The builder's default is the built-in text too.
  project_builder::Project p;
  project_builder::setUploadPassword(p);
  AppendGlobInfo s;
  s.load(p.settingsBlock.data());
  EXPECT_EQ(s.isUpLdPasWdEmpty(), 1);
}

TEST_F(DefaultPassword, SettingReplacesTheBuiltInDigest) {
  // The comment line, the foreign key and the blanks around the name and the equals sign must not
  // hide the setting.
  writeConf("# panel settings\nother=1\n upload_password_md5 = " + md5Hex("Site-Pass1") + "\n");
  EXPECT_EQ(withPassword("Site-Pass1", 3).isUpLdPasWdEmpty(), 1);
  // The setting takes the place of the built-in text and is not a second default beside it.
  EXPECT_EQ(withPassword(std::string(kDefaultUploadPassword), 3).isUpLdPasWdEmpty(), 0);
  uint8_t d[kMd5DigestSize];
  default_upload_digest(d);
  EXPECT_EQ(hex(d), md5Hex("Site-Pass1"));
}

TEST_F(DefaultPassword, MalformedSettingCountsAsAbsent) {
  // The value is no 32-digit hex text, so the built-in password stays the default.
  writeConf("upload_password_md5=not-a-digest\n");
  EXPECT_EQ(withPassword(std::string(kDefaultUploadPassword), 1).isUpLdPasWdEmpty(), 1);
}

TEST(UploadPassword, MatchesOnlyTheDigestedBytes) {
  uint8_t d[kMd5DigestSize];
  get_md5_hash(reinterpret_cast<const unsigned char*>("0000001234"), 10, d);
  EXPECT_TRUE(upload_password_matches(d, reinterpret_cast<const uint8_t*>("0000001234"), 10));
  EXPECT_FALSE(upload_password_matches(d, reinterpret_cast<const uint8_t*>("0000001235"), 10));
  // Same bytes but a length of 9: the length passed in decides what is hashed.
  EXPECT_FALSE(upload_password_matches(d, reinterpret_cast<const uint8_t*>("0000001234"), 9));
}

}  // namespace
