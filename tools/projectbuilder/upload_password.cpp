/*
 * Hashes a password with MD5, hides the digest among filler bytes and copies the block into the
 * project's settings. Callers that already have a digest can enter one step later.
 */
#include "tools/projectbuilder/upload_password.h"

#include <algorithm>
#include <random>

#include "shared/md5.h"

namespace project_builder {

std::array<uint8_t, kUploadBlockSize> uploadPasswordBlock(const uint8_t* digest, uint32_t seed) {
  std::array<uint8_t, kUploadBlockSize> block{};
  // The generator's sequence is fixed by the standard, so the same digest and seed give the same
  // block.
  std::mt19937 gen(seed);
  for (uint8_t& b : block) b = static_cast<uint8_t>(gen());
  // Must follow the filler, which would otherwise overwrite the digest.
  encrypt_hash(digest, block.data());
  return block;
}

void setUploadPasswordDigest(Project& project, const uint8_t* digest, uint32_t seed) {
  const auto block = uploadPasswordBlock(digest, seed);
  std::copy(block.begin(), block.end(), project.settingsBlock.begin() + settings::kUploadPassword);
}

void setUploadPassword(Project& project, std::string_view password, uint32_t seed) {
  uint8_t digest[kMd5DigestSize];
  get_md5_hash(reinterpret_cast<const unsigned char*>(password.data()), static_cast<int>(password.size()),
               digest);
  setUploadPasswordDigest(project, digest, seed);
}

}  // namespace project_builder
