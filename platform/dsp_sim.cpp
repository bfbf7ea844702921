/*
 * Imitates an OSS sound device on top of a plain file: a write appends its bytes, then blocks for
 * as long as they would take to play. dsp_open enters a Dsp in a table under the descriptor,
 * requests and writes look it up there, and dsp_close takes it out. The negotiated format,
 * channels and rate set by dsp_ioctl determine how long dsp_write waits. The table has one mutex
 * and each Dsp its own, and the two are not held together. Shared ownership keeps a Dsp alive for
 * a write that is still waiting when another thread closes the descriptor.
 */
#include "platform/dsp_sim.h"

#include <fcntl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/board.h"
#include "platform/oss_formats.h"

namespace board::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The device and inode numbers and the name are set once at open. The mutex guards the rest: the
// byte count, the negotiated values, the reset count and busyUntil.
struct Dsp {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;      // the panel path it was opened by, for the close line
  uint64_t written = 0;  // PCM bytes taken since the open
  std::mutex m;
  std::condition_variable cv;
  // What the device runs at: OSS's defaults until a program negotiates.
  int format = AFMT_U8;
  int channels = 1;
  int rate = 8000;
  // A count and not a flag: a waiting write compares it with the value it started from, so several
  // can be released at once and nobody has to clear it.
  uint64_t resets = 0;
  Clock::time_point busyUntil{};  // end of the sound accepted so far
};

std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}
std::map<int, std::shared_ptr<Dsp>>& table() {
  static std::map<int, std::shared_ptr<Dsp>> t;
  return t;
}

// The device behind fd; a stale entry (descriptor closed with close(2), number reused) is dropped.
std::shared_ptr<Dsp> find(int fd) {
  std::lock_guard lock(table_mutex());
  auto it = table().find(fd);
  if (it == table().end()) return nullptr;
  struct stat st {};
  // The kernel hands out closed numbers again, so the number alone proves nothing; device and
  // inode must still be those of the file opened.
  if (::fstat(fd, &st) != 0 || st.st_dev != it->second->dev || st.st_ino != it->second->ino) {
    table().erase(it);
    return nullptr;
  }
  return it->second;
}

int bytes_per_sample(int format) {
  switch (format) {
    case AFMT_S16_LE:
    case AFMT_S16_BE:
    case AFMT_U16_LE:
    case AFMT_U16_BE:
      return 2;
    case kAfmtS32Le:
    case kAfmtS32Be:
      return 4;
    // AFMT_U8 lands here, as does any format not listed above, so the playing time is then
    // reckoned at one byte a sample.
    default:
      return 1;
  }
}

// The name is the part after SNDCTL_DSP_, used for both the log and the dsp_fail setting. Without
// takesValue the argument is neither read nor written, so it may be null.
struct Request {
  unsigned long number;
  const char* name;
  bool takesValue;  // an int at the argument, read and answered
  bool hexValue;
};
// A request absent from this table is left to the caller. A new row needs its case in dsp_ioctl as
// well, or a request with a value would be answered 0.
constexpr Request kRequests[] = {
    {SNDCTL_DSP_RESET, "RESET", false, false},      {SNDCTL_DSP_SYNC, "SYNC", false, false},
    {SNDCTL_DSP_GETFMTS, "GETFMTS", true, true},    {SNDCTL_DSP_SETFMT, "SETFMT", true, true},
    {SNDCTL_DSP_CHANNELS, "CHANNELS", true, false}, {SNDCTL_DSP_SPEED, "SPEED", true, false},
};

std::optional<long long> parse_number(const std::string& s) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  // The whole string has to be a number: "0x10" gives 16, "8k" gives nothing. The empty string
  // needs its own test because the parse ends at its terminator at once.
  if (s.empty() || *end != '\0') return std::nullopt;
  return v;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  // Blanks around items and empty items are dropped: "8000, ,44100" gives two. At the end i
  // becomes size + 1, which ends the loop even after a trailing comma.
  while (i <= s.size()) {
    size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) out.push_back(part);
    i = j + 1;
  }
  return out;
}

// dsp_fail: "NAME" fails always, "NAME:v" only when asked with v; SNDCTL_DSP_ may prefix the name.
bool configured_to_fail(const Request& r, int asked) {
  auto cfg = board::setting("dsp_fail");
  if (!cfg) return false;
  for (std::string entry : split(*cfg)) {
    if (entry.starts_with("SNDCTL_DSP_")) entry.erase(0, 11);
    std::string name = entry;
    std::optional<long long> value;
    if (auto colon = entry.find(':'); colon != std::string::npos) {
      name = entry.substr(0, colon);
      value = parse_number(entry.substr(colon + 1));
      // An entry with an unreadable value is skipped; otherwise it would count as having no value
      // and fail the request every time.
      if (!value) continue;
    }
    if (name == r.name && (!value || (r.takesValue && *value == asked))) return true;
  }
  return false;
}

// The accepted value nearest to the one asked (the lower of two as near); any value without a list.
int nearest_accepted(const char* key, int asked) {
  auto cfg = board::setting(key);
  if (!cfg) return asked;
  std::optional<long long> best;
  for (const auto& item : split(*cfg)) {
    auto v = parse_number(item);
    if (!v) continue;
    auto dist = [&](long long x) { return x > asked ? x - asked : asked - x; };
    // With 22050 and 44100 in the list, 33075 is 11025 away from both and gets 22050, whichever is
    // listed first; 48000 gets 44100.
    if (!best || dist(*v) < dist(*best) || (dist(*v) == dist(*best) && *v < *best)) best = v;
  }
  // A list without a single readable number behaves like no list.
  return best ? int(*best) : asked;
}

// Builds lines such as "/dev/dsp 0x<request> SNDCTL_DSP_SPEED 48000 -> 44100". The asked value is
// left out where the argument only receives an answer, and masks and formats are shown in hex.
void log_request(std::string_view dev, const Request& r, bool hasAsked, int asked, int rc, int answer) {
  char buf[160];
  char askedText[24] = "";
  if (hasAsked) std::snprintf(askedText, sizeof askedText, r.hexValue ? " 0x%x" : " %d", asked);
  char answerText[24];
  if (rc != 0)
    std::snprintf(answerText, sizeof answerText, "failed");
  else
    std::snprintf(answerText, sizeof answerText, r.hexValue ? "0x%x" : "%d", answer);
  std::snprintf(buf, sizeof buf, "%.*s 0x%lx SNDCTL_DSP_%s%s -> %s", int(dev.size()), dev.data(), r.number,
                r.name, askedText, answerText);
  board::log_line("ioctl.log", buf);
}

}  // namespace

bool is_dsp_path(std::string_view p) { return p == "/dev/dsp" || p == "/dev/sound/dsp"; }

int dsp_open(std::string_view abs_path, int flags) {
  std::string p = board::path(abs_path);
  // The device is there or not: never created, never truncated.
  flags = (flags & ~(O_CREAT | O_TRUNC | O_EXCL)) | O_APPEND | O_CLOEXEC;
  int fd = p.empty() ? -1 : ::open(p.c_str(), flags);
  // Saved at once, because building and logging the line may change errno; it is restored before
  // returning.
  const int err = p.empty() ? ENOENT : errno;
  std::string line(abs_path);
  line += fd >= 0 ? " open -> ok" : std::string(" open -> failed (") + std::strerror(err) + ")";
  board::log_line("ioctl.log", line);
  if (fd < 0) {
    errno = err;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  auto d = std::make_shared<Dsp>();
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  d->name = abs_path;
  std::lock_guard lock(table_mutex());
  // Assignment replaces any stale entry left under a reused number.
  table()[fd] = d;
  return fd;
}

bool dsp_owns(int fd) { return find(fd) != nullptr; }

int dsp_ioctl(int fd, std::string_view dev_name, unsigned long request, void* arg, bool* handled) {
  *handled = false;
  auto d = find(fd);
  if (!d) return 0;
  const Request* r = nullptr;
  for (const auto& q : kRequests) {
    if (q.number == request) r = &q;
  }
  if (r == nullptr) return 0;  // recorded by the caller like any request of a plain file
  *handled = true;
  int asked = 0;
  if (r->takesValue) {
    if (arg == nullptr) {
      errno = EFAULT;
      return -1;
    }
    std::memcpy(&asked, arg, sizeof asked);
  }
  const bool hasAsked = r->takesValue && request != SNDCTL_DSP_GETFMTS;
  // Tested before any state changes, so a request set to fail leaves the device and the caller's
  // argument as they were.
  if (configured_to_fail(*r, asked)) {
    log_request(dev_name, *r, hasAsked, asked, -1, 0);
    errno = EINVAL;
    return -1;
  }
  int answer = 0;
  {
    std::lock_guard lock(d->m);
    switch (request) {
      case SNDCTL_DSP_RESET:
        // Drops what is queued: a write waiting for its sound to play returns now.
        ++d->resets;
        // Without this the next write would still queue behind the sound just dropped.
        d->busyUntil = Clock::now();
        d->cv.notify_all();
        break;
      case SNDCTL_DSP_SYNC:
        // Writes return once their sound has played, so nothing is left to wait for.
        break;
      case SNDCTL_DSP_GETFMTS:
        answer = int(board::setting_int("dsp_formats", AFMT_U8 | AFMT_S16_LE));
        break;
      case SNDCTL_DSP_SETFMT:
        // AFMT_QUERY only asks: the current format is the default answer and is stored back
        // unchanged unless dsp_setfmt overrides it.
        answer = int(board::setting_int("dsp_setfmt", asked == AFMT_QUERY ? d->format : asked));
        d->format = answer;
        break;
      case SNDCTL_DSP_CHANNELS:
        // The device keeps the value it answers, not the one asked, so pacing matches what the
        // program was told.
        answer = d->channels = nearest_accepted("dsp_channels", asked);
        break;
      case SNDCTL_DSP_SPEED:
        answer = d->rate = nearest_accepted("dsp_rates", asked);
        break;
    }
  }
  if (r->takesValue) std::memcpy(arg, &answer, sizeof answer);
  log_request(dev_name, *r, hasAsked, asked, 0, answer);
  return 0;
}

ssize_t dsp_write(int fd, const void* buf, size_t n) {
  // The bytes are in the file before the wait begins. After a short write only the bytes taken are
  // counted and paced.
  ssize_t written = ::write(fd, buf, n);
  auto d = find(fd);
  if (written <= 0 || !d) return written;
  std::unique_lock lock(d->m);
  d->written += uint64_t(written);
  if (board::setting_int("dsp_paced", 1) == 0) return written;
  const int64_t perSecond = int64_t(d->rate) * d->channels * bytes_per_sample(d->format);
  if (perSecond <= 0) return written;
  // At 48000 Hz, two channels and 16 bits, perSecond is 192000, so 19200 bytes last 100 ms.
  // Multiplying before dividing keeps the fraction of a second.
  const auto playing = std::chrono::nanoseconds(int64_t(written) * 1000000000 / perSecond);
  const auto now = Clock::now();
  // Sound still playing from another write comes first; after a pause the new sound starts now, so
  // idle time is not made up.
  const auto end = (d->busyUntil > now ? d->busyUntil : now) + playing;
  d->busyUntil = end;
  const uint64_t resets = d->resets;
  // The wait releases the mutex, so a request or a close can get in and end it. The full count is
  // returned even then, since the bytes were taken.
  d->cv.wait_until(lock, end, [&] { return d->resets != resets; });
  return written;
}

int dsp_close(int fd) {
  std::shared_ptr<Dsp> d;
  {
    std::lock_guard lock(table_mutex());
    auto it = table().find(fd);
    if (it != table().end()) {
      d = it->second;
      // The entry goes before the descriptor is closed. In the other order a concurrent dsp_open
      // could receive the same number and have its fresh entry erased here.
      table().erase(it);
    }
  }
  uint64_t written = 0;
  if (d) {
    std::lock_guard lock(d->m);
    ++d->resets;  // a write still waiting on another thread ends
    d->cv.notify_all();
    written = d->written;
  }
  const int rc = ::close(fd);
  if (d) {
    board::log_line("ioctl.log", d->name + (rc == 0 ? " close -> ok, " : " close -> failed, ") +
                                     std::to_string(written) + " bytes written");
  }
  return rc;
}

}  // namespace board::sim
