/*
 * Computes a 16-byte digest over data given in pieces. Call md5_init first, md5_append as often as
 * needed, then md5_finish; get_md5_hash does this for one block of memory. The bit count in the
 * state also tells how many bytes wait in buf, because md5_append transforms every full 64-byte
 * block at once.
 */
#include "shared/md5.h"

#include <cstring>

#include "shared/byteio.h"

namespace {

// n must be 1 to 31, since 0 would shift by 32, which is undefined; the shift table stays within 4
// to 23.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// T[i] = floor(2^32 x |sin(i + 1)|), the table of RFC 1321.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Shift amounts per round, four per round repeated.
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void md5_init(md5_state_t* pms) {
  pms->count[0] = pms->count[1] = 0;
  pms->abcd[0] = 0x67452301;
  pms->abcd[1] = 0xefcdab89;
  pms->abcd[2] = 0x98badcfe;
  pms->abcd[3] = 0x10325476;
  std::memset(pms->buf, 0, sizeof pms->buf);
}

void md5_process(md5_state_t* pms, const uint8_t* data) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = byteio::get_u32le(data + 4 * i);
  uint32_t a = pms->abcd[0], b = pms->abcd[1], c = pms->abcd[2], d = pms->abcd[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f = 0;
    int k = 0;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Each round reads all 16 words once in its own order: here i = 16, 17, 18, 19 give words
        // 1, 6, 11, 0.
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    const uint32_t next = b + rotl(a + f + x[k] + kT[i], kS[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  pms->abcd[0] += a;
  pms->abcd[1] += b;
  pms->abcd[2] += c;
  pms->abcd[3] += d;
}

void md5_append(md5_state_t* pms, const uint8_t* data, int nbytes) {
  if (data == nullptr || nbytes <= 0) return;
  size_t left = static_cast<size_t>(nbytes);
  // Taken before the count grows: the fill of buf is the old byte total modulo 64.
  size_t offset = (pms->count[0] >> 3) & 63;
  // The bit count is 64 bits wide in two words.
  const uint32_t bits_low = static_cast<uint32_t>(left << 3);
  pms->count[1] += static_cast<uint32_t>(static_cast<uint64_t>(left) >> 29);
  pms->count[0] += bits_low;
  // A sum that wrapped is smaller than what was added, so the carry goes to the high word.
  if (pms->count[0] < bits_low) ++pms->count[1];

  const uint8_t* p = data;
  if (offset != 0) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 go to the start
    // of buf at the end.
    const size_t copy = offset + left > 64 ? 64 - offset : left;
    std::memcpy(pms->buf + offset, p, copy);
    if (offset + copy < 64) return;
    p += copy;
    left -= copy;
    md5_process(pms, pms->buf);
  }
  for (; left >= 64; p += 64, left -= 64) md5_process(pms, p);
  if (left > 0) std::memcpy(pms->buf, p, left);
}

void md5_finish(md5_state_t* pms, uint8_t digest[kMd5DigestSize]) {
  static const uint8_t pad[64] = {0x80};
  uint8_t length[8];
  // The length is saved before padding, because md5_append counts the padding too.
  byteio::put_u32le(length, pms->count[0]);
  byteio::put_u32le(length + 4, pms->count[1]);
  // Pad to 56 bytes modulo 64, then the length in bits.
  const int used = static_cast<int>((pms->count[0] >> 3) & 63);
  // Adds 1 to 64 bytes: used = 55 gives 1, 56 gives 64, 0 gives 56. The 8 length bytes then fill
  // the block exactly, so its transform has run before the digest is written.
  md5_append(pms, pad, ((55 - used) & 63) + 1);
  md5_append(pms, length, 8);
  for (int i = 0; i < 4; ++i) byteio::put_u32le(digest + 4 * i, pms->abcd[i]);
}

void get_md5_hash(const unsigned char* data, int n, unsigned char* digest) {
  if (digest == nullptr) return;
  md5_state_t st;
  md5_init(&st);
  if (n > 0) md5_append(&st, data, n);
  md5_finish(&st, digest);
}
