/*
 * Plays one MPEG audio stream from a descriptor through libmad to the sound device, synchronously
 * in the thread that calls PlayAudioFile. libmad pulls bytes through decode_input_read, asks
 * decode_header at each decoded header whether to go on, and hands the samples to decode_output,
 * which resamples them if needed and sends them on as a PLAY command. The state lies in the single
 * PlayObj and PlayDecoder, so only one playback may run at a time. A stop may come from another
 * thread and stays requested until PlayerClearStop.
 */
#include "gui/media/player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "gui/media/madops.h"

PlayerState PlayObj{};
mad_decoder PlayDecoder{};

namespace {

PlayerState& stateOf(void* data) { return *static_cast<PlayerState*>(data); }

bool stopRequested(const PlayerState& p) { return p.stopRequest.load(std::memory_order_acquire) != 0; }

int command(PlayerState& p, AudioControl& c) { return p.output.command(&c); }

int simpleCommand(PlayerState& p, int which) {
  AudioControl c;
  audio_control_init(&c, which);
  return command(p, c);
}

// A null buffer also tells decode_output to pass samples on unresampled, so freeing it switches
// resampling off.
void freeResampleBuffer(PlayerOutput& out) {
  delete[] out.resampled;
  out.resampled = nullptr;
}

void closeSecond(PlayerInput& in) {
  if (in.fdEx >= 0) ::close(in.fdEx);
  in.fdEx = -1;
}

// One read of the input request: fd, and the second descriptor when fd fails.
ssize_t readOnce(PlayerInput& in, unsigned char* to, size_t n) {
  ssize_t got = ::read(in.fd, to, n);
  if (got == -1 && in.fdEx >= 0) got = ::read(in.fdEx, to, n);
  return got;
}

int decode(PlayerState& p) {
  PlayerInput& in = p.input;
  in.length = 0;
  in.eof = 0;
  // &p comes back as the data argument of the three callbacks. The null slots are filter, error
  // and message; without an error function libmad applies its own default to damaged frames.
  madOpers.decoderInit(&PlayDecoder, &p, decode_input_read, decode_header, nullptr, decode_output, nullptr,
                       nullptr);
  std::printf("decode:start--%p\n", static_cast<void*>(&PlayDecoder));
  // Moving by 0 keeps the position and only probes the descriptor: it fails on a closed one or a
  // pipe. readOnce uses the second descriptor only after a read of fd fails.
  if (::lseek(in.fd, 0, SEEK_CUR) == -1) {
    in.fdEx = ::open(in.name, O_RDONLY | O_CLOEXEC);
    std::printf("player->input.fdEx:%d********\n", in.fdEx);
  }
  const int result = madOpers.decoderRun(&PlayDecoder, MAD_DECODER_MODE_SYNC);
  std::printf("decode:end--%p\n", static_cast<void*>(&PlayDecoder));
  madOpers.decoderFinish(&PlayDecoder);
  return result;
}

void play(PlayerState& p) {
  if (stopRequested(p)) return;
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_INIT);
  c.init.path = nullptr;
  if (command(p, c) == -1) {
    std::printf("audio error******AUDIO_COMMAND_INIT ");
    return;
  }
  decode(p);
  // Runs whatever decode returned, so a broken stream still releases the device.
  if (simpleCommand(p, AUDIO_COMMAND_FINISH) == -1) std::printf("audio error******AUDIO_COMMAND_FINISH");
}

// The frame's channels as the player plays them: a dual-channel stream's two independent
// channels as its first.
unsigned chosenChannels(const mad_header& header, const mad_pcm& pcm) {
  if (header.mode == MAD_MODE_DUAL_CHANNEL) return 1;
  return pcm.channels >= 2 ? 2 : 1;
}

// Negotiates the format for a new channel count or rate and sets up resampling if the device's
// rate is too far off. The input values are recorded only once the device has accepted, because
// decode_output compares each frame with them.
mad_flow configure(PlayerState& p, unsigned channels, unsigned rate) {
  PlayerOutput& out = p.output;
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_CONFIG);
  c.config.channels = channels;
  c.config.speed = out.speedRequest != 0 ? out.speedRequest : rate;
  c.config.precision = out.precisionIn;
  if (command(p, c) == -1) return MAD_FLOW_BREAK;
  out.channelsIn = channels;
  out.channelsOut = c.config.channels;
  out.precisionOut = c.config.precision;
  out.speedIn = rate;
  out.speedOut = c.config.speed;

  // Less than 2 % off is played as it is. At 44100 the limit is 882: a device answering 44000 (100
  // off) needs no resampling, one answering 48000 (3900 off) does.
  const unsigned diff = out.speedOut > rate ? out.speedOut - rate : rate - out.speedOut;
  if (diff < 2 * rate / 100) {
    freeResampleBuffer(out);
    return MAD_FLOW_CONTINUE;
  }
  if (out.resampled == nullptr) {
    // One block for both channels: the first half holds the first channel, the second half the
    // second.
    out.resampled = new (std::nothrow) mad_fixed_t[2 * kResampleCapacity];
    if (out.resampled == nullptr) {
      // No frame has rate 0, so a further frame would configure again instead of passing as
      // already set up.
      out.speedIn = 0;
      return MAD_FLOW_BREAK;
    }
  }
  if (resample_init(&out.resample[0], rate, out.speedOut) == -1 ||
      resample_init(&out.resample[1], rate, out.speedOut) == -1) {
    freeResampleBuffer(out);
    out.speedIn = 0;
    return MAD_FLOW_BREAK;
  }
  return MAD_FLOW_CONTINUE;
}

}  // namespace

void PlayerRequestStop() {
  // The flag goes up before the device is reset, so that when the interrupted write returns, the
  // next header check already sees it.
  PlayObj.stopRequest.store(1, std::memory_order_release);
  // Dropping what the device holds ends a write in progress; the output module refuses with EBADF
  // while no device is open, which is no failure here.
  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_STOP);
  if (audio_output(0)(&c) == -1 && errno != EBADF) std::printf("audio error ---AUDIO_COMMAND_STOP");
}

void PlayerClearStop() { PlayObj.stopRequest.store(0, std::memory_order_release); }

mad_flow decode_input_read(void* data, mad_stream* stream) {
  PlayerState& p = stateOf(data);
  PlayerInput& in = p.input;
  if (in.eof) return MAD_FLOW_STOP;
  if (stream->next_frame != nullptr) {
    // What the decoder left lies in our buffer; anything else is no stream of ours.
    const unsigned char* end = stream->bufend;
    if (stream->next_frame < in.data || end > in.data + kPlayerInputBytes || stream->next_frame > end)
      return MAD_FLOW_BREAK;
    const int left = static_cast<int>(end - stream->next_frame);
    // The undecoded rest moves to the front so that the next read continues it; source and target
    // may overlap.
    std::memmove(in.data, stream->next_frame, static_cast<size_t>(left));
    in.length = left;
  }
  std::printf("decode_input_read-- fd=%d, length=%d, leftBytes=%d\n", in.fd, in.length, in.remaining);

  // This is 0 when the rest fills the buffer or nothing remains; the read then gives 0 and counts
  // as the end of the stream.
  const int want = std::max(0, std::min(kPlayerInputBytes - in.length, in.remaining));
  unsigned char* const to = in.data + in.length;
  ssize_t got = -1;
  for (int attempt = 0; attempt < kPlayerReadAttempts && got == -1; ++attempt)
    got = readOnce(in, to, static_cast<size_t>(want));
  if (got == -1) return MAD_FLOW_BREAK;

  int len = static_cast<int>(got);
  if (len > 0) in.remaining -= len;
  if (len == 0 || in.remaining <= 0) {
    in.eof = 1;
    if (len < kPlayerGuardBytes) {
      // The guard bytes must fit behind what is buffered; a leftover that leaves no room for them
      // cannot end the stream as the decoder needs.
      if (in.length + kPlayerGuardBytes > kPlayerInputBytes) return MAD_FLOW_BREAK;
      // After a last read of 3 bytes, the zeros start at to + 3 and len grows to
      // kPlayerGuardBytes, while remaining has counted only the 3 real bytes.
      std::memset(to + len, 0, static_cast<size_t>(kPlayerGuardBytes - len));
      len = kPlayerGuardBytes;
    }
  }
  std::printf("leftBytes=%d, len=%d, length=%d\n", in.remaining, len, in.length);
  in.length += len;
  madOpers.streamBuffer(stream, in.data, static_cast<unsigned long>(in.length));
  return MAD_FLOW_CONTINUE;
}

mad_flow decode_header(void* data, const mad_header*) {
  return stopRequested(stateOf(data)) ? MAD_FLOW_STOP : MAD_FLOW_CONTINUE;
}

mad_flow decode_output(void* data, const mad_header* header, mad_pcm* pcm) {
  PlayerState& p = stateOf(data);
  PlayerOutput& out = p.output;
  const unsigned chosen = chosenChannels(*header, *pcm);
  if (chosen != out.channelsIn || pcm->samplerate != out.speedIn) {
    if (configure(p, chosen, pcm->samplerate) != MAD_FLOW_CONTINUE) return MAD_FLOW_BREAK;
  }

  const mad_fixed_t* left = pcm->samples[0];
  const mad_fixed_t* right = chosen == 2 ? pcm->samples[1] : nullptr;
  // What the device took instead: one channel gets the first alone, two get the first twice.
  if (out.channelsOut == 1)
    right = nullptr;
  else if (chosen == 1 && out.channelsOut == 2)
    right = left;

  unsigned n = pcm->length;
  if (out.resampled != nullptr) {
    mad_fixed_t* first = out.resampled;
    mad_fixed_t* second = out.resampled + kResampleCapacity;
    // Both channels must yield the same count, since PLAY takes a single nsamples for the two.
    const int made = resample_block(&out.resample[0], n, left, first, kResampleCapacity);
    if (made < 0) return MAD_FLOW_BREAK;
    // This compares the source pointers, so it must come before left is redirected to the
    // resampled data.
    if (right != nullptr && right != left) {
      if (resample_block(&out.resample[1], n, right, second, kResampleCapacity) != made)
        return MAD_FLOW_BREAK;
      right = second;
    } else if (right != nullptr) {
      right = first;  // the first channel twice
    }
    left = first;
    n = static_cast<unsigned>(made);
  }

  AudioControl c;
  audio_control_init(&c, AUDIO_COMMAND_PLAY);
  c.play.nsamples = n;
  c.play.samples[0] = left;
  c.play.samples[1] = right;
  c.play.mode = out.mode;
  c.play.stats = nullptr;
  return command(p, c) == -1 ? MAD_FLOW_BREAK : MAD_FLOW_CONTINUE;
}

// Gives 0 only when libmad is not usable; 1 means the playback was attempted, even if the device
// or the stream failed. The caller keeps ownership of fd, which is not closed here.
int PlayAudioFile(int fd, unsigned length, const char* name) {
  if (LoadMadOps(madOpers) != 1) return 0;
  PlayerState& p = PlayObj;
  // What an earlier playback may have left.
  if (sfd >= 0) {
    AudioControl c;
    audio_control_init(&c, AUDIO_COMMAND_FINISH);
    if (audio_output(0)(&c) == -1) std::printf("audio error ---AUDIO_COMMAND_FINISH");
  }
  // Must precede the reset of the output record below, which would otherwise lose the pointer.
  freeResampleBuffer(p.output);
  closeSecond(p.input);
  // All but the stop request.
  PlayerInput& in = p.input;
  // A length of 3,000,000,000 becomes 2,147,483,647 rather than a negative count, which would end
  // the input at once.
  in.remaining = static_cast<int>(std::min<unsigned>(length, INT_MAX));
  in.fd = fd;
  std::snprintf(in.name, sizeof in.name, "%s", name != nullptr ? name : "");
  in.fdEx = -1;
  in.length = 0;
  in.eof = 0;
  PlayerOutput& out = p.output;
  out = PlayerOutput{};
  out.command = audio_output(0);
  out.mode = 1;
  play(p);
  freeResampleBuffer(out);
  closeSecond(in);
  std::fflush(stdout);
  return 1;
}
