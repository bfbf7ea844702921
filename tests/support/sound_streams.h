// MP3 streams and PCM for the sound tests: streams of exact length built from Layer III frames of a
// valid header followed by zero bytes (libmad decodes each as a frame of silence), the lame-encoded
// sines that the build makes (TEST_SOUND_DIR), the playbacks of a sound device's log, and the
// frequency of a sine in 16-bit PCM by its zero crossings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sound_test {

// One kind of frame: its four header bytes, its length and what libmad makes of it.
struct FrameKind {
  uint8_t head[4];
  size_t bytes;
  unsigned samples;  // per channel
  unsigned channels;
};
// MPEG-1 Layer III at 44.1 kHz without CRC: 128 kbit/s is 144 x 128000 / 44100 = 417 bytes; 32
// kbit/s is 104 bytes, 105 with the padding bit.
inline constexpr FrameKind kStereo128 = {{0xFF, 0xFB, 0x90, 0x00}, 417, 1152, 2};
inline constexpr FrameKind kMono128 = {{0xFF, 0xFB, 0x90, 0xC0}, 417, 1152, 1};
inline constexpr FrameKind kStereo32 = {{0xFF, 0xFB, 0x10, 0x00}, 104, 1152, 2};
inline constexpr FrameKind kStereo32Padded = {{0xFF, 0xFB, 0x12, 0x00}, 105, 1152, 2};

inline void appendFrames(std::vector<uint8_t>& out, const FrameKind& k, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.insert(out.end(), k.head, k.head + 4);
    out.resize(out.size() + k.bytes - 4, 0);
  }
}
inline std::vector<uint8_t> silentFrames(const FrameKind& k, size_t count) {
  std::vector<uint8_t> out;
  appendFrames(out, k, count);
  return out;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void putFile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

#ifdef TEST_SOUND_DIR
// A sine the build made: sine_<rate>_<mono|stereo|dual>_<seconds>s.mp3.
inline std::string sinePath(unsigned rate, const std::string& mode, int seconds) {
  return std::string(TEST_SOUND_DIR) + "/sine_" + std::to_string(rate) + "_" + mode + "_" +
         std::to_string(seconds) + "s.mp3";
}
inline std::vector<uint8_t> sine(unsigned rate, const std::string& mode, int seconds) {
  return fileBytes(sinePath(rate, mode, seconds));
}
#endif

// The lines of a text file (a sound device's log), and how many of them hold `what`.
inline std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
inline size_t linesWith(const std::vector<std::string>& lines, const std::string& what) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
}

// The PCM bytes of each playback in a sound device's log/ioctl.log, in order: what each close line
// ("<device> close -> ok, N bytes written") counted.
inline std::vector<size_t> playbackBytes(const std::vector<std::string>& log) {
  std::vector<size_t> out;
  for (const std::string& l : log) {
    const size_t at = l.find(" close -> ");
    if (at == std::string::npos) continue;
    const size_t comma = l.find(", ", at);
    if (comma != std::string::npos) out.push_back(std::strtoull(l.c_str() + comma + 2, nullptr, 10));
  }
  return out;
}

// One channel of interleaved 16-bit little-endian PCM.
inline std::vector<int16_t> channelOf(const std::vector<uint8_t>& pcm, unsigned channels, unsigned which,
                                      size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<int16_t> out;
  const size_t frame = 2 * static_cast<size_t>(channels);
  to = std::min(to, pcm.size());
  for (size_t f = from; f + frame <= to; f += frame) {
    const size_t i = f + 2 * static_cast<size_t>(which);
    out.push_back(static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8));
  }
  return out;
}

// The frequency of the sine in s by its rising crossings through a band of +-threshold (so that
// the dither of silence around it counts for nothing): crossings between the first and the last one
// over the time between them. 0 with fewer than two.
inline double sineFrequency(const std::vector<int16_t>& s, unsigned rate, int threshold = 2000) {
  bool low = false;
  long first = -1, last = -1, rises = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] < -threshold) low = true;
    if (low && s[i] > threshold) {
      low = false;
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++rises;
    }
  }
  if (rises < 2 || last == first) return 0;
  return static_cast<double>(rises - 1) * rate / static_cast<double>(last - first);
}

}  // namespace sound_test
