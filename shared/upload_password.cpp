/*
 * Hides a 16-byte digest among the filler bytes of a 64-byte block, recovers it, and compares
 * digests for the upload password. The two position tables drive both directions, so changing
 * either makes existing blocks unreadable. To test for the default, the stored digest is
 * unscrambled and compared with the one default_upload_digest supplies.
 */
#include "shared/upload_password.h"

namespace {

constexpr std::array<uint8_t, kMd5DigestSize> kStore = {3, 58, 17, 41, 9,  30, 52, 22,
                                                        1, 47, 36, 13, 61, 27, 6,  44};
constexpr std::array<uint8_t, kMd5DigestSize> kKey = {0,  12, 33, 50, 19, 8,  63, 25,
                                                      39, 55, 14, 2,  31, 48, 20, 11};

// Evaluated at compile time: a bad table entry stops the build.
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

}  // namespace

const std::array<uint8_t, kMd5DigestSize> store_index = kStore;
const std::array<uint8_t, kMd5DigestSize> get_key_index = kKey;

void decrypt_hash(unsigned char* digest, const unsigned char* block) {
  if (digest == nullptr || block == nullptr) return;
  // The cast reduces modulo 256, which undoes the wrap in encrypt_hash. For i = 2, digest byte 16
  // and filler 200, the stored byte is 16 + 400 = 416, kept as 160; here 160 - 400 comes back to
  // 16. Byte 0 has factor 0 and is stored unmasked.
  for (size_t i = 0; i < kMd5DigestSize; ++i)
    digest[i] = static_cast<uint8_t>(block[kStore[i]] - i * block[kKey[i]]);
}

void encrypt_hash(const unsigned char* digest, unsigned char* block) {
  if (digest == nullptr || block == nullptr) return;
  // Reads the filler bytes but never changes them; altering one used as a mask afterwards would
  // spoil its digest byte, except for i = 0.
  for (size_t i = 0; i < kMd5DigestSize; ++i)
    block[kStore[i]] = static_cast<uint8_t>(digest[i] + i * block[kKey[i]]);
}

void default_upload_digest(uint8_t* digest) {
  setting_digest(kUploadPasswordSetting, kDefaultUploadPassword, digest);
}

bool upload_block_is_default(const uint8_t* block) {
  if (block == nullptr) return false;
  uint8_t stored[kMd5DigestSize], def[kMd5DigestSize];
  decrypt_hash(stored, block);
  default_upload_digest(def);
  return digests_equal(stored, def);
}

bool upload_password_matches(const uint8_t* expected, const uint8_t* password, int n) {
  return digest_matches(expected, password, n);
}
