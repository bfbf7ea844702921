#include "gui/media/audio.h"

#include <fcntl.h>
#include <sys/soundcard.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/board.h"
#include "platform/oss_formats.h"

int sfd = -1;
AudioPcmFn audio_pcm = nullptr;
AudioDither left_dither{};
AudioDither right_dither{};

namespace {

constexpr int64_t kSampleMin = -0x10000000;
constexpr int64_t kSampleMax = 0x0FFFFFFF;

// INIT, FINISH and STOP come from different threads (STOP from the main thread while the sound
// thread writes): the descriptor is opened, closed, reset and read under this lock, so a reset never
// reaches a closed or reused descriptor. Writes run outside it, so a reset still cuts one short.
std::mutex deviceLock;
std::string devicePath;  // the device name for the requests

int64_t clip(int64_t v) { return std::clamp(v, kSampleMin, kSampleMax); }

// Mode 0: to `bits` bits by rounding.
int32_t roundSample(mad_fixed_t sample, int bits) {
  const int64_t x = clip(int64_t(sample) + (int64_t(1) << (28 - bits)));
  return int32_t(x >> (29 - bits));
}

// Mode 1: shaped error feedback of the last three samples and triangular dither from two successive
// values of the channel's random sequence.
int32_t ditherSample(mad_fixed_t sample, int bits, AudioDither& d) {
  const int s = 29 - bits;
  const uint32_t mask = (uint32_t(1) << s) - 1;
  const uint32_t random = d.random * 1664525u + 1013904223u;

  int64_t out = int64_t(sample) + d.error[0] - d.error[1] + d.error[2];
  d.error[2] = d.error[1];
  d.error[1] = d.error[0] / 2;

  int64_t v = out + (int64_t(1) << (28 - bits)) + int64_t(random & mask) - int64_t(d.random & mask);
  if (v > kSampleMax) {
    v = kSampleMax;
    out = std::min(out, kSampleMax);
  } else if (v < kSampleMin) {
    v = kSampleMin;
    out = std::max(out, kSampleMin);
  }
  const int64_t q = v & ~int64_t(mask);
  d.error[0] = mad_fixed_t(out - q);
  d.random = random;
  return int32_t(q >> s);
}

int32_t reduce(mad_fixed_t sample, int bits, int mode, AudioDither& d) {
  return mode == 1 ? ditherSample(sample, bits, d) : roundSample(sample, bits);
}

// Both channels of `n` samples through `put`, which stores one reduced sample in `width` bytes.
template <typename Put>
unsigned encode(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right, int mode,
                int bits, int width, Put put) {
  unsigned char* p = data;
  for (unsigned i = 0; i < n; ++i) {
    put(p, reduce(left[i], bits, mode, left_dither));
    p += width;
    if (right != nullptr) {
      put(p, reduce(right[i], bits, mode, right_dither));
      p += width;
    }
  }
  return unsigned(p - data);
}

// G.711 mu-law of one sample; mode 1 feeds the previous sample's quantisation error forward.
uint8_t mulawSample(mad_fixed_t sample, int mode, AudioDither& d) {
  int64_t x = sample;
  if (mode == 1) x += d.error[0];
  x = clip(x);
  uint8_t signMask = 0xFF;
  int64_t magnitude = x;
  if (x < 0) {
    magnitude = -x;
    signMask = 0x7F;
  }
  magnitude += 0x108000;  // 33 at the 14-bit scale
  int segment = 7;
  int mantissa = 15;
  if (magnitude < 0x10000000) {
    segment = std::bit_width(uint32_t(magnitude)) - 1 - 20;
    mantissa = int(magnitude >> (segment + 16)) & 0xF;
  }
  if (mode == 1) {
    int64_t decoded = ((int64_t(mantissa) * 2 + 0x21) << segment) - 0x21;
    if (signMask == 0x7F) decoded = -decoded;
    d.error[0] = mad_fixed_t(x - decoded * 0x8000);
  }
  return uint8_t((segment * 16 + mantissa) ^ signMask);
}

// The device's answer to SETFMT -> the encoder and the precision.
struct Encoding {
  int format;
  AudioPcmFn encoder;
  unsigned precision;
};
constexpr Encoding kEncodings[] = {
    {AFMT_S16_LE, audio_pcm_s16le, 16}, {AFMT_S16_BE, audio_pcm_s16be, 16}, {kAfmtS32Le, audio_pcm_s32le, 32},
    {kAfmtS32Be, audio_pcm_s32be, 32},  {AFMT_MU_LAW, audio_pcm_mulaw, 8},  {AFMT_U8, audio_pcm_u8, 8},
};

int currentFd() {
  std::lock_guard lock(deviceLock);
  return sfd;
}

int request(int fd, unsigned long number, void* arg) {
  std::string name;
  {
    std::lock_guard lock(deviceLock);
    name = devicePath;
  }
  return board::device_ioctl(fd, name, number, arg);
}

int init(const AudioInit& c) {
  std::lock_guard lock(deviceLock);
  if (sfd >= 0) board::close_device(sfd);  // a second INIT does not leak the first device
  sfd = -1;
  const char* const defaults[] = {"/dev/sound/dsp", "/dev/dsp"};
  for (const char* path : defaults) {
    const char* p = c.path != nullptr ? c.path : path;
    sfd = board::open_device(p, O_WRONLY);
    if (sfd >= 0) {
      devicePath = p;
      return 0;
    }
    if (c.path != nullptr) break;
  }
  return -1;
}

int config(AudioConfig& c) {
  const int fd = currentFd();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  // Bits: the precision rounded down to a multiple of 8 in 8-32, else 32.
  unsigned bits = c.precision / 8 * 8;
  if (bits < 8 || bits > 32) bits = 32;
  // Let the device play out what it holds.
  if (request(fd, SNDCTL_DSP_SYNC, nullptr) == -1) return -1;
  // The format asked for.
  int format = AFMT_U8;
  if (bits == 16) {
    format = AFMT_S16_LE;
  } else if (bits > 16) {
    format = kAfmtS32Le;
    bits = 32;
  }
  // Fall back to what the device offers; 8 bits are always taken.
  int offered = 0;
  if (request(fd, SNDCTL_DSP_GETFMTS, &offered) != -1) {
    while ((offered & format) == 0) {
      if (format == kAfmtS32Le || format == kAfmtS32Be) {
        format = AFMT_S16_LE;
        bits = 16;
      } else if (format == AFMT_S16_BE || format == AFMT_S16_LE) {
        format = AFMT_U8;
        bits = 8;
      } else {
        break;
      }
    }
  }
  // Set it; 32 bits get one retry at 16. The device's answer picks the encoder.
  int answer = format;
  if (request(fd, SNDCTL_DSP_SETFMT, &answer) == -1) {
    if (bits != 32) return -1;
    answer = AFMT_S16_LE;
    if (request(fd, SNDCTL_DSP_SETFMT, &answer) == -1) return -1;
  }
  const Encoding* chosen = nullptr;
  for (const Encoding& e : kEncodings) {
    if (e.format == answer) chosen = &e;
  }
  if (chosen == nullptr) return -1;
  // The record and the module take them.
  c.precision = chosen->precision;
  audio_pcm = chosen->encoder;
  // Channels and rate as the device accepts them.
  int channels = int(c.channels);
  if (request(fd, SNDCTL_DSP_CHANNELS, &channels) == -1) return -1;
  c.channels = unsigned(channels);
  int speed = int(c.speed);
  if (request(fd, SNDCTL_DSP_SPEED, &speed) == -1) return -1;
  c.speed = unsigned(speed);
  return 0;
}

// All of it, continuing after partial writes and interruptions.
int writeAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = board::device_write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (w == 0) return -1;  // a device that takes nothing would be asked for ever
    p += w;
    n -= size_t(w);
  }
  return 0;
}

int play(const AudioPlay& c) {
  if (c.nsamples == 0) return 0;
  if (audio_pcm == nullptr || c.samples[0] == nullptr) return -1;  // not configured
  const int fd = currentFd();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  unsigned char buffer[kPlayBufferBytes];
  for (unsigned done = 0; done < c.nsamples;) {
    const unsigned n = std::min(kPlaySamples, c.nsamples - done);
    const mad_fixed_t* right = c.samples[1] != nullptr ? c.samples[1] + done : nullptr;
    const unsigned bytes = audio_pcm(buffer, n, c.samples[0] + done, right, c.mode, c.stats);
    if (writeAll(fd, buffer, bytes) != 0) return -1;
    done += n;
  }
  return 0;
}

int stop() {
  std::lock_guard lock(deviceLock);
  if (sfd < 0) {
    errno = EBADF;
    return -1;
  }
  return board::device_ioctl(sfd, devicePath, SNDCTL_DSP_RESET, nullptr) == -1 ? -1 : 0;
}

int finish() {
  std::lock_guard lock(deviceLock);
  const int rc = board::close_device(sfd);
  sfd = -1;
  return rc == 0 ? 0 : -1;
}

}  // namespace

void audio_control_init(AudioControl* control, int command) {
  std::memset(control, 0, sizeof *control);
  control->command = command;
  if (command == AUDIO_COMMAND_PLAY) control->play.mode = 1;
}

AudioCommandFn audio_output(int) { return audio_oss; }

int audio_oss(AudioControl* control) {
  switch (control->command) {
    case AUDIO_COMMAND_INIT:
      return init(control->init);
    case AUDIO_COMMAND_CONFIG:
      return config(control->config);
    case AUDIO_COMMAND_PLAY:
      return play(control->play);
    case AUDIO_COMMAND_STOP:
      return stop();
    case AUDIO_COMMAND_FINISH:
      return finish();
    default:
      return 0;
  }
}

unsigned audio_pcm_u8(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                      int mode, AudioStats*) {
  return encode(data, n, left, right, mode, 8, 1,
                [](unsigned char* p, int32_t v) { p[0] = uint8_t(v ^ 0x80); });
}

unsigned audio_pcm_s16le(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                         int mode, AudioStats*) {
  return encode(data, n, left, right, mode, 16, 2, [](unsigned char* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  });
}

unsigned audio_pcm_s16be(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                         int mode, AudioStats*) {
  return encode(data, n, left, right, mode, 16, 2, [](unsigned char* p, int32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
  });
}

unsigned audio_pcm_s32le(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                         int mode, AudioStats*) {
  return encode(data, n, left, right, mode, 24, 4, [](unsigned char* p, int32_t v) {
    p[0] = 0;
    p[1] = uint8_t(v);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v >> 16);
  });
}

unsigned audio_pcm_s32be(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                         int mode, AudioStats*) {
  return encode(data, n, left, right, mode, 24, 4, [](unsigned char* p, int32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
    p[3] = 0;
  });
}

unsigned audio_pcm_mulaw(unsigned char* data, unsigned n, const mad_fixed_t* left, const mad_fixed_t* right,
                         int mode, AudioStats*) {
  unsigned char* p = data;
  for (unsigned i = 0; i < n; ++i) {
    *p++ = mulawSample(left[i], mode, left_dither);
    if (right != nullptr) *p++ = mulawSample(right[i], mode, right_dither);
  }
  return unsigned(p - data);
}
