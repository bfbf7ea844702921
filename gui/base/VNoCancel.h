// gui code that a user macro's thread runs. That thread is cancelled asynchronously when the macro
// runs too long, but only while control is in the macro's own code: gui code takes locks (the
// shared-memory semaphore, the heap mutexes, the loader's lock) that a cancel landing inside would
// leave held for good. So every gui function the macro calls runs with cancellation disabled and
// gives the caller's state back when it is done; a cancel asked for meanwhile acts at that moment,
// once the locks are released.
#pragma once

#include <pthread.h>

// Runs f() with cancellation disabled and gives its result. The state is restored in this frame,
// not in a destructor: the unwinding of a cancel that acts there must not pass a noexcept frame.
template <class F>
auto callWithoutCancel(F&& f) -> decltype(f()) {
  int old = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  auto r = f();
  pthread_setcancelstate(old, &old);
  return r;
}
