// The connection word of the PC link: five ASCII bytes that the configuration software sends with
// its handshake, reboot, setup and delete commands, and that the panel compares before it acts.
// The panel keeps only its digest: the setting pclink_word_md5 in panel.conf (32 hex digits), and
// without it the digest of the built-in word, which the project's own PC-side client sends by
// default as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kPcLinkWordSize = 5;
inline constexpr std::string_view kDefaultPcLinkWord = "Kp3Vw";
inline constexpr const char* kPcLinkWordSetting = "pclink_word_md5";
static_assert(kDefaultPcLinkWord.size() == kPcLinkWordSize);

// Whether the five bytes at word are the panel's connection word (digest compared in constant time).
bool pclink_word_matches(const uint8_t* word);
