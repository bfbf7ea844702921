// Secrets the panel checks (the upload password, the PC link's connection word) are kept only as
// MD5 digests: a setting of panel.conf holds the digest, and without it the digest of a built-in
// text stands. What is received is digested and compared in constant time, so neither the secret
// nor how much of it matched shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/md5.h"

// 32 hex digits (either case) into 16 bytes; false for anything else.
bool parse_md5_hex(std::string_view text, uint8_t* digest);
// The setting's digest when it holds a well-formed one, else the digest of the built-in text.
void setting_digest(std::string_view key, std::string_view builtin, uint8_t* digest);
// Whether two digests are equal, every byte compared.
bool digests_equal(const uint8_t* a, const uint8_t* b);
// Whether the digest of n bytes equals expected.
bool digest_matches(const uint8_t* expected, const uint8_t* data, int n);
