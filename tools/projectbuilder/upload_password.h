// The scrambled upload-password block of a project's settings block (bytes 32-95), as the
// configuration software writes it: the MD5 digest of the password at the positions of the shared
// tables, filler bytes everywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/upload_password.h"
#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

// A block carrying digest, its filler drawn from seed (different seeds, different filler).
std::array<uint8_t, kUploadBlockSize> uploadPasswordBlock(const uint8_t* digest, uint32_t seed);
// Puts the block of a password (the panel's built-in default when none is given) into the project.
void setUploadPassword(Project& project, std::string_view password = kDefaultUploadPassword,
                       uint32_t seed = 1);
void setUploadPasswordDigest(Project& project, const uint8_t* digest, uint32_t seed = 1);

}  // namespace project_builder
