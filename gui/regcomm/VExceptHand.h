// Crash handling: the handlers of the fatal signals (SIGABRT, SIGBUS, SIGFPE, SIGSEGV), their jump
// points and the screen memory that the crash screen is painted into.
//
// The handlers are installed for the whole process, but a signal jumps only to a buffer that the
// receiving thread itself has armed: RegExcepFuns(n) arms buffer n for the calling thread, which
// then sets its jump point with sigsetjmp(Instance(n), 1) and disarms (Disarm) when it leaves the
// protected code. A taken jump disarms the buffer too. A crash on a thread with no armed buffer is
// passed on to the thread that armed buffer 0 (the entry's main thread) and the faulting thread
// waits there for the end of the process; before buffer 0 is armed a crash takes the default
// action. The buffers are per thread, so no jump can land in the stack of a thread that has ended.
#pragma once

#include <setjmp.h>

#include <cstddef>
#include <cstdint>

class VMemory;

class VExcpSigInf {
 public:
  static constexpr int kBuffers = 3;  // 0 the entry, 1 the macro thread, 2 unused

  // Installs handler n (0-2) for the four signals (SA_RESTART, empty mask) and arms buffer n for
  // the calling thread; 0, or -1 for a bad n or a failed sigaction.
  static int RegExcepFuns(int n);
  // Jump buffer n (0-2, others are taken as 0) of the calling thread.
  static sigjmp_buf& Instance(int n);
  // The calling thread leaves its protected code: its buffer is disarmed.
  static void Disarm();
  // The buffer the calling thread has armed, or -1.
  static int armedBuffer();

  // Print "HandleExcpN:<sig>" (N the buffer jumped to) and jump back with the signal number.
  static void HandleExcp0(int sig);
  static void HandleExcp1(int sig);
  static void HandleExcp2(int sig);

  // The screen memory the crash screen goes to (the display device's composed screen); null while
  // none is set. syncBase/syncLen name a shared mapping flushed after painting (may be null/0).
  static VMemory* screenMemory();
  static void setScreenMemory(VMemory* m, void* syncBase = nullptr, size_t syncLen = 0);
  // Without a screen memory: opens the display device when it is not open and takes its mapped
  // frame as the screen memory. 1 when a screen memory is set afterwards, else 0. These two come
  // with the display device (VExceptHandDisp.cpp, on the screen floor).
  static int useDisplayFrame();
  // Undoes useDisplayFrame: the screen memory is unset and the device closed when it opened it.
  static void releaseDisplayFrame();
  // Flushes the shared mapping named by setScreenMemory.
  static void syncScreen();

  // The 16 units of the crash text: "(", sig % 256 as two digits, ")", "System Crash".
  static constexpr int kCrashTextUnits = 16;
  static void crashText(int sig, uint16_t* units);
  // The text's bitmap font height and its colour pair: glyphs, and the line behind them.
  static constexpr int kCrashTextHeight = 16;
  static constexpr uint32_t kCrashTextColour = 0xFFFF;
  static constexpr uint32_t kCrashTextBack = 0x0020;
};
