/*
 * Turns a fatal signal into a jump to the receiving thread's own recovery point, a handover to the
 * main thread, or the default action. Registration fills the thread-local t_armed, and dispatch
 * chooses by it; g_mainState tells other threads whether the main thread can still take their
 * crash. The screen pointer and its sync range are separate shared state, set beforehand for the
 * code that paints after the jump.
 */
#include "gui/regcomm/VExceptHand.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "gui/graphics/VMemory.h"

namespace {

constexpr int kSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

// Read in the handlers: initial-exec TLS needs no allocation on first access.
#define EXCP_TLS thread_local __attribute__((tls_model("initial-exec")))
EXCP_TLS sigjmp_buf t_buffers[VExcpSigInf::kBuffers];
EXCP_TLS int t_armed = -1;

// Buffer 0 of the thread that armed it: 0 not armed, 1 armed, 2 its jump taken (painting).
enum : int { kMainIdle = 0, kMainArmed = 1, kMainCrashing = 2 };
std::atomic<int> g_mainState{kMainIdle};
// Not atomic: it may be read only after g_mainKnown was seen true, as isMainThread does.
pthread_t g_mainThread;
std::atomic<bool> g_mainKnown{false};

std::atomic<VMemory*> g_screen{nullptr};
std::atomic<void*> g_syncBase{nullptr};
std::atomic<size_t> g_syncLen{0};

bool isMainThread() {
  return g_mainKnown.load(std::memory_order_acquire) && pthread_equal(pthread_self(), g_mainThread) != 0;
}

// "HandleExcpN:<sig>\n" through write alone.
void printCaught(int n, int sig) {
  char line[32] = "HandleExcp0:";
  line[10] = static_cast<char>('0' + n);
  int len = 12;
  unsigned v = sig < 0 ? 0u : static_cast<unsigned>(sig);
  char digits[12];
  int k = 0;
  // Digits come out lowest first and are copied back reversed: signal 6 from buffer 0 gives
  // "HandleExcp0:6". At most 10 digits and the newline follow the 12 fixed characters, which fits
  // in 32.
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && k < 10);
  while (k > 0) line[len++] = digits[--k];
  line[len++] = '\n';
  ssize_t r = ::write(STDOUT_FILENO, line, static_cast<size_t>(len));
  (void)r;
}

[[noreturn]] void defaultAction(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  // The signal is blocked while its handler runs, so without unblocking, the raise would only
  // leave it pending.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // a default action that ignores the signal must still not go on
}

[[noreturn]] void waitForEnd() {
  for (;;) ::pause();
}

[[noreturn]] void dispatch(int sig) {
  const int n = t_armed;
  if (n >= 0 && n < VExcpSigInf::kBuffers) {
    // The jump consumes the arming: a fault on the way back takes the paths below.
    t_armed = -1;
    if (n == 0 && isMainThread()) g_mainState.store(kMainCrashing, std::memory_order_release);
    printCaught(n, sig);
    // sigsetjmp returns a second time with the signal number, which is never 0 and so differs from
    // the first return.
    siglongjmp(t_buffers[n], sig);
  }
  // The main thread receives the forwarded signal in its own dispatch, where its own t_armed
  // selects the jump.
  if (!isMainThread()) {
    const int state = g_mainState.load(std::memory_order_acquire);
    if (state == kMainArmed) {
      ::pthread_kill(g_mainThread, sig);
      waitForEnd();
    }
    if (state == kMainCrashing) waitForEnd();  // the crash screen is on its way
  }
  defaultAction(sig);
}

}  // namespace

int VExcpSigInf::RegExcepFuns(int n) {
  static void (*const handlers[kBuffers])(int) = {HandleExcp0, HandleExcp1, HandleExcp2};
  if (n < 0 || n >= kBuffers) return -1;
  struct sigaction sa {};
  sa.sa_handler = handlers[n];
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals)
    if (::sigaction(s, &sa, nullptr) != 0) return -1;
  // Armed only after all four handlers are in place; a failed sigaction leaves the previous arming
  // unchanged.
  t_armed = n;
  if (n == 0) {
    g_mainThread = pthread_self();
    g_mainKnown.store(true, std::memory_order_release);
    g_mainState.store(kMainArmed, std::memory_order_release);
  }
  return 0;
}

sigjmp_buf& VExcpSigInf::Instance(int n) { return t_buffers[n >= 0 && n < kBuffers ? n : 0]; }

void VExcpSigInf::Disarm() {
  // After a taken jump t_armed is already -1, so kMainCrashing stays and other faulting threads
  // keep waiting.
  if (t_armed == 0 && isMainThread()) g_mainState.store(kMainIdle, std::memory_order_release);
  t_armed = -1;
}

int VExcpSigInf::armedBuffer() { return t_armed; }

// All three handlers act alike: the buffer comes from t_armed, not from the handler installed
// last.
void VExcpSigInf::HandleExcp0(int sig) { dispatch(sig); }
void VExcpSigInf::HandleExcp1(int sig) { dispatch(sig); }
void VExcpSigInf::HandleExcp2(int sig) { dispatch(sig); }

VMemory* VExcpSigInf::screenMemory() { return g_screen.load(std::memory_order_acquire); }

void VExcpSigInf::setScreenMemory(VMemory* m, void* syncBase, size_t syncLen) {
  g_syncBase.store(syncBase, std::memory_order_relaxed);
  g_syncLen.store(syncLen, std::memory_order_relaxed);
  // Stored last with release, so whoever reads the new pointer through screenMemory also sees its
  // sync range.
  g_screen.store(m, std::memory_order_release);
}

void VExcpSigInf::syncScreen() {
  void* base = g_syncBase.load(std::memory_order_relaxed);
  const size_t len = g_syncLen.load(std::memory_order_relaxed);
  if (base != nullptr && len != 0) ::msync(base, len, MS_SYNC);
}

void VExcpSigInf::crashText(int sig, uint16_t* units) {
  static constexpr char kTail[] = "System Crash";
  // Signal 6 gives "(06)System Crash", and 134 would give "(34)"; no terminator is written after
  // the 16 units.
  const unsigned v = static_cast<unsigned>(sig) % 256u % 100u;  // two digits, as "%02d" of any signal
  units[0] = '(';
  units[1] = static_cast<uint16_t>('0' + v / 10);
  units[2] = static_cast<uint16_t>('0' + v % 10);
  units[3] = ')';
  for (int i = 0; i < 12; ++i) units[4 + i] = static_cast<uint8_t>(kTail[i]);
}
