// The MP3 player: one stream read from a descriptor, decoded by libmad (loaded at run time) on the
// sound thread, resampled when the device runs at another rate and written through the output
// module. One player for the process; a stop request from the main thread ends it before the next
// frame.
#pragma once

#include <mad.h>

#include <atomic>
#include <cstdint>

#include "gui/media/audio.h"
#include "gui/media/resample.h"

// The input buffer; the decoder needs MAD_BUFFER_GUARD zero bytes behind the stream's last frame.
inline constexpr int kPlayerInputBytes = 40000;
inline constexpr int kPlayerGuardBytes = MAD_BUFFER_GUARD;
static_assert(kPlayerGuardBytes == 8);
// Reads of one input request before the playback is given up.
inline constexpr int kPlayerReadAttempts = 8;
// Two channels of resampled output, each one resampler's capacity.
inline constexpr unsigned kResampleBufferBytes = 2 * kResampleCapacity * sizeof(mad_fixed_t);
static_assert(kResampleBufferBytes == 55296);
inline constexpr int kPlayerNameSize = 256;

struct PlayerInput {
  int remaining;  // bytes of the stream not read yet
  int fd;
  char name[kPlayerNameSize];  // may be empty
  int fdEx;                    // opened by name when fd cannot be positioned, -1 none
  unsigned char data[kPlayerInputBytes];
  int length;  // bytes buffered in data
  int eof;
};

struct PlayerOutput {
  AudioCommandFn command;
  int mode;               // sample conversion: 1 dithering
  unsigned channelsIn;    // the channel count last configured
  unsigned speedIn;       // the stream rate last configured, 0 none
  unsigned channelsOut;   // what the device accepted
  unsigned speedOut;      // the device's rate
  unsigned speedRequest;  // 0: the stream's own
  unsigned precisionIn;   // 0: the output module's choice
  unsigned precisionOut;
  ResampleState resample[2];
  mad_fixed_t* resampled;  // 2 x kResampleCapacity samples; null while none is needed
};

struct PlayerState {
  PlayerInput input;
  // Written by the main thread's stop request, read by the sound thread.
  std::atomic<int> stopRequest;
  PlayerOutput output;
};

extern PlayerState PlayObj;
// The decoder record of the synchronous run, used by the sound thread alone.
extern mad_decoder PlayDecoder;

// Plays `length` bytes from fd, positioned at the stream's first byte; `name` (may be empty) names
// the file for a second opening when fd cannot be positioned. 0 without playing when libmad does
// not load, else 1 (also when the playback failed). The sound thread's alone.
int PlayAudioFile(int fd, unsigned length, const char* name);

// From the main thread: the playback ends before its next frame (one not yet begun plays
// nothing), and what the open device still holds is dropped.
void PlayerRequestStop();
// Before a new playback's thread starts.
void PlayerClearStop();

// libmad's callbacks, with the player state as their data. The input callback reads the next
// block behind what the decoder left; the header callback honours a stop request; the output
// callback configures the device on a change of channels or rate and plays the frame.
mad_flow decode_input_read(void* data, mad_stream* stream);
mad_flow decode_header(void* data, const mad_header* header);
mad_flow decode_output(void* data, const mad_header* header, mad_pcm* pcm);
