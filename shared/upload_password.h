// The project's upload password as gui and servo check it: the project carries only the MD5 digest
// of the password, scrambled into a 64-byte block at byte 32 of its settings block. Sixteen block
// positions (store_index) hold the digest bytes, each masked with a filler byte of the block
// (get_key_index):
//   block[store_index[i]] = digest[i] + i x block[get_key_index[i]]   (modulo 256)
// Both programs and the project builder use these tables, so a block written by one is read by all.
//
// A project without a password of its own carries the digest of the panel's default upload
// password. That default is a panel setting: upload_password_md5 in panel.conf (32 hex digits, the
// digest, so the password itself is stored nowhere in clear); without it, the digest of the built-in
// text kDefaultUploadPassword.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/md5.h"
#include "shared/secret_digest.h"

inline constexpr size_t kUploadBlockSize = 64;
inline constexpr size_t kUploadBlockOffset = 32;   // in the project's settings block
inline constexpr size_t kUploadPasswordSize = 10;  // what the PC link sends

extern const std::array<uint8_t, kMd5DigestSize> store_index;
extern const std::array<uint8_t, kMd5DigestSize> get_key_index;

// digest[i] = block[store_index[i]] - i x block[get_key_index[i]]
void decrypt_hash(unsigned char* digest, const unsigned char* block);
// The inverse: writes the 16 masked digest bytes into a block whose filler bytes are already set.
void encrypt_hash(const unsigned char* digest, unsigned char* block);

// The built-in default upload password (10 characters) and the setting that replaces it.
inline constexpr std::string_view kDefaultUploadPassword = "Tq4m8Zr2Lw";
inline constexpr const char* kUploadPasswordSetting = "upload_password_md5";
static_assert(kDefaultUploadPassword.size() == kUploadPasswordSize);

// The digest that stands for "no password of its own": the setting when it holds a well-formed
// digest, else the digest of the built-in text.
void default_upload_digest(uint8_t* digest);
// Whether the scrambled block carries the default digest.
bool upload_block_is_default(const uint8_t* block);
// Whether the MD5 digest of n password bytes equals expected (compared in constant time).
bool upload_password_matches(const uint8_t* expected, const uint8_t* password, int n);
