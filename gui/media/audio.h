// PCM output: decoded samples (fixed point, 28 fraction bits, one = 0x10000000) to the OSS sound
// device, through one command function and a command record so that another output could take its
// place. CONFIG negotiates the sample format with the device and picks the matching encoder; the
// encoders round or dither (with noise shaping) and clip what lies outside -1.0 .. 1.0.
#pragma once

#include <mad.h>

#include <cstdint>

enum AudioCommand {
  AUDIO_COMMAND_INIT = 0,
  AUDIO_COMMAND_CONFIG = 1,
  AUDIO_COMMAND_PLAY = 2,
  AUDIO_COMMAND_STOP = 3,
  AUDIO_COMMAND_FINISH = 4,
};

// Playback statistics; nothing gathers them (the player passes null).
struct AudioStats;

struct AudioInit {
  const char* path;  // null: "/dev/sound/dsp", else "/dev/dsp"
};
// Each field is the request on entry and what the device accepted on return.
struct AudioConfig {
  unsigned channels;
  unsigned speed;      // samples per second
  unsigned precision;  // bits
};
struct AudioPlay {
  unsigned nsamples;
  const mad_fixed_t* samples[2];  // second null for mono
  int mode;                       // 0 rounding, 1 dithering
  AudioStats* stats;
};
struct AudioStop {
  int flush;
};

struct AudioControl {
  int command;
  union {
    AudioInit init;
    AudioConfig config;
    AudioPlay play;
    AudioStop stop;
  };
};

void audio_control_init(AudioControl* control, int command);

using AudioCommandFn = int (*)(AudioControl*);
AudioCommandFn audio_output(int);
// One command: 0 done, -1 failed; a number outside the five commands does nothing and gives 0.
int audio_oss(AudioControl* control);

// Bytes of one PLAY's encoding: 6,912 samples of two channels at 4 bytes. A PLAY of more samples
// is encoded and written in pieces of this many samples.
inline constexpr unsigned kPlaySamples = 6912;
inline constexpr unsigned kPlayBufferBytes = kPlaySamples * 2 * 4;

// Encoders: (bytes, count, first channel, second or null, mode, statistics) -> bytes produced,
// count x bytes per sample x channels, two channels interleaved first, second.
using AudioPcmFn = unsigned (*)(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int,
                                AudioStats*);
unsigned audio_pcm_u8(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);
unsigned audio_pcm_s16le(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);
unsigned audio_pcm_s16be(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);
unsigned audio_pcm_s32le(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);
unsigned audio_pcm_s32be(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);
unsigned audio_pcm_mulaw(unsigned char*, unsigned, const mad_fixed_t*, const mad_fixed_t*, int, AudioStats*);

// The error of the last three samples (shaped into the next) and the random state of one channel.
struct AudioDither {
  mad_fixed_t error[3];
  uint32_t random;
};

// Module state: the open device (-1 closed), the encoder of the last CONFIG, the dither states.
extern int sfd;
extern AudioPcmFn audio_pcm;
extern AudioDither left_dither;
extern AudioDither right_dither;
