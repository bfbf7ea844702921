/*
 * Turns a panel setting or a built-in text into a 16-byte digest and checks received bytes against
 * such a digest by hashing them and comparing the two results.
 */
#include "shared/secret_digest.h"

#include "shared/panel_conf.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_md5_hex(std::string_view text, uint8_t* digest) {
  if (digest == nullptr || text.size() != 2 * kMd5DigestSize) return false;
  uint8_t out[kMd5DigestSize];
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit of each pair is the high half: "a7" gives 10 << 4 | 7 = 167.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  // Copied only once all 32 digits have parsed, so a malformed setting leaves the caller's buffer
  // untouched.
  for (size_t i = 0; i < kMd5DigestSize; ++i) digest[i] = out[i];
  return true;
}

void setting_digest(std::string_view key, std::string_view builtin, uint8_t* digest) {
  if (digest == nullptr) return;
  if (const auto v = panel_conf_value(key); v && parse_md5_hex(*v, digest)) return;
  get_md5_hash(reinterpret_cast<const unsigned char*>(builtin.data()), static_cast<int>(builtin.size()),
               digest);
}

bool digests_equal(const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return false;
  uint8_t diff = 0;
  // Differences are collected rather than returned at once, so the loop runs equally long wherever
  // the digests differ.
  for (size_t i = 0; i < kMd5DigestSize; ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

bool digest_matches(const uint8_t* expected, const uint8_t* data, int n) {
  if (expected == nullptr) return false;
  uint8_t got[kMd5DigestSize];
  get_md5_hash(data, n, got);
  return digests_equal(got, expected);
}
