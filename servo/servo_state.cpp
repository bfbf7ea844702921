#include "servo/servo_state.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/coprocessor.h"
#include "platform/spawn.h"
#include "shared/panel_models.h"

namespace servo {

ModelConstants model_constants(int model) {
  ModelConstants c;
  c.max_logo_size = panel::maxLogoSize(model);
  if (model >= 90 && model <= 109) {
    c.start_key_a = 93;
    c.start_key_b = 94;
  } else if (model == 112 || model == 113) {
    c.start_key_a = 54;
    c.start_key_b = 55;
    c.cleared_at_start = {34, 35};
  } else if (model >= 110 && model <= 229) {
    c.start_key_a = 15;
    c.start_key_b = 16;
  } else if (model == 233 || model == 234) {
    c.start_key_a = 98;
    c.start_key_b = 99;
  }
  c.gpio_i2c_busy = board::coprocessor::busyLine(model);
  return c;
}

namespace {

volatile sig_atomic_t g_stop = 0;

void sleep_interruptible(uint64_t usec) {
  timespec ts{time_t(usec / 1000000), long(usec % 1000000) * 1000};
  // A noted signal ends the pause, so that the loop sees it at once.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR && !g_stop) {
  }
}

uint32_t wait_for_input(const std::vector<int>& fds, uint64_t usec) {
  constexpr size_t kMost = 8;
  if (fds.size() > kMost) {
    sleep_interruptible(usec);
    return ~0u;
  }
  std::array<pollfd, kMost> p{};
  for (size_t i = 0; i < fds.size(); ++i) p[i] = pollfd{fds[i], POLLIN, 0};
  timespec ts{time_t(usec / 1000000), long(usec % 1000000) * 1000};
  const int n = ::ppoll(p.data(), fds.size(), &ts, nullptr);
  if (n < 0) return ~0u;  // a signal: nothing known
  uint32_t ready = 0;
  for (size_t i = 0; i < fds.size(); ++i)
    if (p[i].revents != 0) ready |= 1u << i;  // a hang-up or an error is read too
  // A descriptor that only reports a hang-up (a terminal nobody holds) would end every pause at once.
  if (n > 0 && std::none_of(p.begin(), p.begin() + std::ptrdiff_t(fds.size()),
                            [](const pollfd& q) { return (q.revents & POLLIN) != 0; }))
    sleep_interruptible(usec);
  return ready;
}

int64_t monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec);
}

}  // namespace

ProcessOps real_process_ops() {
  ProcessOps o;
  o.spawn = [](const std::vector<std::string>& argv) { return board::spawn(argv); };
  o.signal = [](pid_t pid, int sig) { return ::kill(pid, sig); };
  o.wait = [](pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); };
  // Lambdas rather than the functions themselves: a Thumb function's address is odd, and a
  // std::function bound to a function reference trips the alignment check on the panel's build.
  o.sleep_us = [](uint64_t usec) { sleep_interruptible(usec); };
  o.wait_input = [](const std::vector<int>& fds, uint64_t usec) { return wait_for_input(fds, usec); };
  o.monotonic_seconds = [] { return monotonic_now(); };
  return o;
}

bool stop_requested() { return g_stop != 0; }
void request_stop() { g_stop = 1; }
void clear_stop() { g_stop = 0; }

void set_panel_model(ServoState& st, int model) {
  st.model = model;
  st.consts = model_constants(model);
}

namespace {
bool g_held = false;
int64_t g_held_since_ms = 0;
uint64_t g_held_lines = 0;

}  // namespace

void console(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
  g_held = false;
}

void console_held(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  if (!g_held) g_held_since_ms = monotonic_ms();
  g_held = true;
  ++g_held_lines;
}

void flush_console() {
  if (!g_held) return;
  std::fflush(stdout);
  g_held = false;
}

uint64_t console_held_lines() { return g_held_lines; }

bool console_held_too_long() { return g_held && monotonic_ms() - g_held_since_ms >= kConsoleHoldMs; }

void console_error(const char* prefix) {
  std::fflush(stdout);
  g_held = false;
  std::perror(prefix);
}

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace servo
