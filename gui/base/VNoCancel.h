// gui code that a user macro's thread runs. That thread is cancelled asynchronously when the macro
// runs too long, but only while control is in the macro's own code: gui code takes locks (the
// shared-memory semaphore, the heap mutexes, the loader's lock) that a cancel landing inside would
// leave held for good. So every gui function the macro calls runs with cancellation disabled and
// gives the caller's state back when it is done; a cancel asked for meanwhile acts at that moment,
// once the locks are released.
#pragma once

#include <pthread.h>

// Runs f() with cancellation disabled and deferred, and gives its result. Disabled alone is not
// enough: a cancel signal already on its way when the state changes still acts on arrival while the
// type is asynchronous, so the type goes to deferred first. Both are restored in this frame, not in
// a destructor (the unwinding of a cancel that acts there must not pass a noexcept frame): the
// state first, then the type, whose return to asynchronous acts on a cancel asked for meanwhile.
template <class F>
auto callWithoutCancel(F&& f) -> decltype(f()) {
  int oldType = PTHREAD_CANCEL_DEFERRED;
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &oldType);
  int oldState = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
  auto r = f();
  pthread_setcancelstate(oldState, &oldState);
  pthread_setcanceltype(oldType, &oldType);
  return r;
}
