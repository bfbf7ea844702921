// Sample formats of the OSS sound device beyond those <sys/soundcard.h> names: 24 significant bits in
// a 32-bit word, the low byte unused (0x00).
#pragma once

inline constexpr int kAfmtS32Le = 0x00008000;  // little-endian
inline constexpr int kAfmtS32Be = 0x00010000;  // big-endian
