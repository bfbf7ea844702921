#include "shared/upload_password.h"

#include "shared/panel_conf.h"

namespace {

constexpr std::array<uint8_t, kMd5DigestSize> kStore = {3, 58, 17, 41, 9,  30, 52, 22,
                                                        1, 47, 36, 13, 61, 27, 6,  44};
constexpr std::array<uint8_t, kMd5DigestSize> kKey = {0,  12, 33, 50, 19, 8,  63, 25,
                                                      39, 55, 14, 2,  31, 48, 20, 11};

constexpr bool positionsValid() {
  for (size_t i = 0; i < kStore.size(); ++i) {
    if (kStore[i] >= kUploadBlockSize || kKey[i] >= kUploadBlockSize) return false;
    for (size_t j = i + 1; j < kStore.size(); ++j)
      if (kStore[i] == kStore[j]) return false;
    // A mask must be a filler byte: were it a digest position, unscrambling would depend on
    // the order in which the positions are written.
    for (uint8_t s : kStore)
      if (kKey[i] == s) return false;
  }
  return true;
}
static_assert(positionsValid(), "16 distinct digest positions, masks only among the filler bytes");

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::array<uint8_t, kMd5DigestSize> store_index = kStore;
const std::array<uint8_t, kMd5DigestSize> get_key_index = kKey;

void decrypt_hash(unsigned char* digest, const unsigned char* block) {
  if (digest == nullptr || block == nullptr) return;
  for (size_t i = 0; i < kMd5DigestSize; ++i)
    digest[i] = static_cast<uint8_t>(block[kStore[i]] - i * block[kKey[i]]);
}

void encrypt_hash(const unsigned char* digest, unsigned char* block) {
  if (digest == nullptr || block == nullptr) return;
  for (size_t i = 0; i < kMd5DigestSize; ++i)
    block[kStore[i]] = static_cast<uint8_t>(digest[i] + i * block[kKey[i]]);
}

bool parse_md5_hex(std::string_view text, uint8_t* digest) {
  if (digest == nullptr || text.size() != 2 * kMd5DigestSize) return false;
  uint8_t out[kMd5DigestSize];
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  for (size_t i = 0; i < kMd5DigestSize; ++i) digest[i] = out[i];
  return true;
}

void default_upload_digest(uint8_t* digest) {
  if (digest == nullptr) return;
  if (const auto v = panel_conf_value(kUploadPasswordSetting); v && parse_md5_hex(*v, digest)) return;
  get_md5_hash(reinterpret_cast<const unsigned char*>(kDefaultUploadPassword.data()),
               static_cast<int>(kDefaultUploadPassword.size()), digest);
}

bool upload_block_is_default(const uint8_t* block) {
  if (block == nullptr) return false;
  uint8_t stored[kMd5DigestSize], def[kMd5DigestSize];
  decrypt_hash(stored, block);
  default_upload_digest(def);
  uint8_t diff = 0;
  for (size_t i = 0; i < kMd5DigestSize; ++i) diff |= stored[i] ^ def[i];
  return diff == 0;
}

bool upload_password_matches(const uint8_t* expected, const uint8_t* password, int n) {
  if (expected == nullptr) return false;
  uint8_t got[kMd5DigestSize];
  get_md5_hash(password, n, got);
  uint8_t diff = 0;
  for (size_t i = 0; i < kMd5DigestSize; ++i) diff |= got[i] ^ expected[i];
  return diff == 0;
}
