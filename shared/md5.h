// The MD5 message digest of RFC 1321. gui and servo digest upload passwords with it; no library is
// linked for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct md5_state_t {
  uint32_t count[2];  // message length in bits, low word first
  uint32_t abcd[4];   // chaining values
  uint8_t buf[64];    // input not yet transformed
};

inline constexpr int kMd5DigestSize = 16;

void md5_init(md5_state_t* pms);
// Adds nbytes of data; nbytes <= 0 adds nothing.
void md5_append(md5_state_t* pms, const uint8_t* data, int nbytes);
// Pads, appends the length and writes the 16-byte digest.
void md5_finish(md5_state_t* pms, uint8_t digest[kMd5DigestSize]);
// Transforms one 64-byte block into the chaining values.
void md5_process(md5_state_t* pms, const uint8_t* data /*[64]*/);

// The digest of n bytes of data; n <= 0 (or no data) digests the empty message.
void get_md5_hash(const unsigned char* data, int n, unsigned char* digest);
