// Threads in numbered slots, the process-local mutexes and the one semaphore that gui shares with
// servo and datahub.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// One POSIX mutex with default attributes. The constructor is constexpr so that the global
// mutexes are constant-initialised and usable from any static constructor.
class VMutex {
 public:
  constexpr VMutex() noexcept = default;
  ~VMutex();
  VMutex(const VMutex&) = delete;
  VMutex& operator=(const VMutex&) = delete;

  // The POSIX results, passed through (0 success).
  int lock();
  int unlock();
  int trylock();
  pthread_mutex_t* native() { return &m_; }

 private:
  pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
};

// Holds a VMutex for one scope.
class VMutexLock {
 public:
  explicit VMutexLock(VMutex& m) : m_(m) { m_.lock(); }
  ~VMutexLock() { m_.unlock(); }
  VMutexLock(const VMutexLock&) = delete;
  VMutexLock& operator=(const VMutexLock&) = delete;

 private:
  VMutex& m_;
};

// The global mutexes. They are never destroyed: a thread may still hold one while the process
// exits. Lock order: mutex_memalloc before mutex_sysheap.
extern VMutex& mutex_sysheap;
extern VMutex& mutex_memalloc;
extern VMutex& mutex_plcinfo;
extern VMutex& mutex_serial;

// The SysV semaphore ShareMemSem (semaphore 0 of the set), which guards every access of gui to the
// LW and LB areas of the shared segment. Both operations carry SEM_UNDO, so a gui killed while it
// holds the semaphore does not leave servo and datahub blocked.
class VSignal {
 public:
  constexpr explicit VSignal(int semid = -1) noexcept : id_(semid) {}

  int id() const { return id_; }
  void setId(int semid) { id_ = semid; }

  // Waits until the semaphore is taken; a signal caught meanwhile does not end the wait. 0 on
  // success, -1 (errno set) only when the semaphore set is invalid.
  int wait();
  // 0 on success, -1 with errno set.
  int release();

  // Whether the calling thread holds this semaphore through wait() now.
  bool heldByThisThread() const;
  // Semaphores taken through wait() by this process since it started, for the cost of a turn.
  static uint64_t takes();

 private:
  int id_;
};

// Holds a VSignal for one scope.
class VSignalLock {
 public:
  explicit VSignalLock(VSignal& s) : s_(s), held_(s.wait() == 0) {}
  ~VSignalLock() {
    if (held_) s_.release();
  }
  VSignalLock(const VSignalLock&) = delete;
  VSignalLock& operator=(const VSignalLock&) = delete;
  bool held() const { return held_; }

 private:
  VSignal& s_;
  bool held_;
};

// Thread slots. A slot holds the id of the thread started into it, 0 when free.
using ThreadSlot = std::atomic<unsigned long>;
static_assert(sizeof(pthread_t) == sizeof(unsigned long), "thread ids are stored in slots");

constexpr int kThreadSlots = 28;  // slot 0 is never used
extern ThreadSlot threadGroup[kThreadSlots];

// Fixed slots of the background threads.
enum ThreadSlotNo : int {
  kSlotBackCmp = 1,
  kSlotDataTran = 2,
  kSlotModeSet = 3,
  kSlotCtlMacro = 4,
  kSlotBlockCom = 5,
  kSlotDataTranEx = 6,
  kSlotWriteRegs = 7,
  kSlotExeMacro = 8,
  kSlotPrint = 9,
  kSlotTouch = 10,
  kSlotKey = 11,
  kSlotContrastLight = 12,
  kSlotTimer = 13,
  kSlotFileCopy = 14,
  kSlotMouse = 15,
  kSlotKeyboard = 16,
  kSlotPreReadUsb = 17,
  kSlotEventStore = 18,
  kSlotAudio = 19,
  kSlotSampHold = 20,
  kSlotSampCsv = 21,
  kSlotTtf = 22,
  kSlotCpMvFiles = 23,
  kSlotOperCsv = 24,
  kSlotWebServer = 25,
  kSlotSaveFile = 26,
  kSlotClrDisk = 27,
};

using ThreadFunc = void* (*)(void*);

// Starts start(arg) on a new thread and records its id in *id (id may be null). 1 when the thread
// was started, 0 when start is null or the system refused. Every thread is started detached:
// nothing in gui joins a thread, and an ended joinable thread would keep its stack. `detached`
// stays for the callers' sake. When the thread's function returns, the thread clears *id if it
// still holds its own id.
int createThread(ThreadSlot* id, ThreadFunc start, void* arg, int detached);

// For starters that must never run two workers of one slot: claims *id only while it is 0, then
// starts as createThread. 1 started, 2 a worker already holds the slot (nothing started), 0 start
// null or refused (the slot is given back).
int createThreadOnce(ThreadSlot* id, ThreadFunc start, void* arg, int detached);

// The same on a numbered slot of threadGroup; slot 0 or one outside the table gives 0.
int createSlotThread(int slot, ThreadFunc start, void* arg, int detached);
int createSlotThreadOnce(int slot, ThreadFunc start, void* arg, int detached);

// 1 while a thread is recorded (or being started) in the slot.
int isSlotBusy(int slot);
// For a thread's last acts before it posts its end: gives back the slot it was started into, when
// it still holds it, so that whoever waited for the end finds the slot free. 1 when it did.
int leaveSlot(int slot);
// The order in which threads were started into slots: the number (1, 2, ... since the program
// began) of the last thread started into the slot, 0 when none was.
uint32_t slotStartNumber(int slot);
// Ends the worker of a slot that watches a stop flag: raises the flag, waits (5 ms steps) until the
// slot is free, then lowers the flag again for the next worker. 1 when the slot is free, 0 at the
// time-out (the flag stays raised).
int stopSlotThread(int slot, std::atomic<bool>& stop, int timeoutMs);
