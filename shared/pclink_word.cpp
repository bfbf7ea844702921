/*
 * Fetches the expected digest, then has the candidate bytes checked against it; a null pointer
 * never matches.
 */
#include "shared/pclink_word.h"

#include "shared/secret_digest.h"

bool pclink_word_matches(const uint8_t* word) {
  if (word == nullptr) return false;
  uint8_t expected[kMd5DigestSize];
  setting_digest(kPcLinkWordSetting, kDefaultPcLinkWord, expected);
  return digest_matches(expected, word, int(kPcLinkWordSize));
}
