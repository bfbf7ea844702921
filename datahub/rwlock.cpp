/*
 * Builds the reader-writer lock from one mutex, two condition variables and a signed holder count.
 * The mutex is held only while the counters are tested or changed, so ownership lives in
 * rw_refcount alone. A caller that cannot enter sleeps on the condition variable of its kind and
 * tests the counters again on waking, while unlock chooses which kind to wake. The plain functions
 * return error numbers, which the Pthread_ wrappers put in errno for err_sys.
 */
#include "datahub/rwlock.h"

#include <cerrno>

#include "datahub/err.h"

namespace datahub {

int dh_rwlock_init(dh_rwlock_t* rw, const void* attr) {
  if (attr != nullptr) return EINVAL;  // attributes are not supported
  int r = pthread_mutex_init(&rw->rw_mutex, nullptr);
  if (r != 0) return r;
  r = pthread_cond_init(&rw->rw_condreaders, nullptr);
  if (r != 0) {
    pthread_mutex_destroy(&rw->rw_mutex);
    return r;
  }
  r = pthread_cond_init(&rw->rw_condwriters, nullptr);
  if (r != 0) {
    pthread_cond_destroy(&rw->rw_condreaders);
    pthread_mutex_destroy(&rw->rw_mutex);
    return r;
  }
  rw->rw_nwaitreaders = 0;
  rw->rw_nwaitwriters = 0;
  rw->rw_refcount = 0;
  // Set last, so an init that fails halfway never marks the lock as valid.
  rw->rw_magic = kRwMagic;
  return 0;
}

int dh_rwlock_destroy(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  // The counters are read without the mutex, so the caller must already have kept all other
  // threads off the lock.
  if (rw->rw_refcount != 0 || rw->rw_nwaitreaders != 0 || rw->rw_nwaitwriters != 0) return EBUSY;
  pthread_mutex_destroy(&rw->rw_mutex);
  pthread_cond_destroy(&rw->rw_condreaders);
  pthread_cond_destroy(&rw->rw_condwriters);
  rw->rw_magic = 0;
  return 0;
}

// A thread must not ask for a second read lock while it holds one: if a writer starts waiting in
// between, each waits for the other.
int dh_rwlock_rdlock(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  int r = pthread_mutex_lock(&rw->rw_mutex);
  if (r != 0) return r;
  // Writers first: a reader also waits while any writer waits.
  while (rw->rw_refcount < 0 || rw->rw_nwaitwriters > 0) {
    rw->rw_nwaitreaders++;
    // The wait gives up the mutex and can also wake spuriously, hence the loop around it.
    r = pthread_cond_wait(&rw->rw_condreaders, &rw->rw_mutex);
    rw->rw_nwaitreaders--;
    if (r != 0) break;
  }
  if (r == 0) rw->rw_refcount++;
  pthread_mutex_unlock(&rw->rw_mutex);
  return r;
}

int dh_rwlock_tryrdlock(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  int r = pthread_mutex_lock(&rw->rw_mutex);
  if (r != 0) return r;
  if (rw->rw_refcount < 0 || rw->rw_nwaitwriters > 0)
    r = EBUSY;
  else
    rw->rw_refcount++;
  pthread_mutex_unlock(&rw->rw_mutex);
  return r;
}

int dh_rwlock_wrlock(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  int r = pthread_mutex_lock(&rw->rw_mutex);
  if (r != 0) return r;
  while (rw->rw_refcount != 0) {
    // This count holds new readers back, so with two readers inside rw_refcount can only fall, 2,
    // 1, 0, and the writer gets its turn.
    rw->rw_nwaitwriters++;
    r = pthread_cond_wait(&rw->rw_condwriters, &rw->rw_mutex);
    rw->rw_nwaitwriters--;
    if (r != 0) break;
  }
  if (r == 0) rw->rw_refcount = -1;
  pthread_mutex_unlock(&rw->rw_mutex);
  return r;
}

int dh_rwlock_trywrlock(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  int r = pthread_mutex_lock(&rw->rw_mutex);
  if (r != 0) return r;
  if (rw->rw_refcount != 0)
    r = EBUSY;
  else
    rw->rw_refcount = -1;
  pthread_mutex_unlock(&rw->rw_mutex);
  return r;
}

int dh_rwlock_unlock(dh_rwlock_t* rw) {
  if (rw->rw_magic != kRwMagic) return EINVAL;
  int r = pthread_mutex_lock(&rw->rw_mutex);
  if (r != 0) return r;
  if (rw->rw_refcount > 0)
    rw->rw_refcount--;
  else if (rw->rw_refcount == -1)
    rw->rw_refcount = 0;
  else
    err_dump("rw_refcount = %d", rw->rw_refcount);
  // One writer is signalled because only one can enter, while waiting readers are all woken since
  // they can share. With a writer waiting, going from 2 holders to 1 wakes nobody, and going from
  // 1 to 0 signals.
  if (rw->rw_nwaitwriters > 0) {
    if (rw->rw_refcount == 0) r = pthread_cond_signal(&rw->rw_condwriters);
  } else if (rw->rw_nwaitreaders > 0) {
    r = pthread_cond_broadcast(&rw->rw_condreaders);
  }
  pthread_mutex_unlock(&rw->rw_mutex);
  return r;
}

void Pthread_rwlock_init(dh_rwlock_t* rw, const void* attr) {
  int n = dh_rwlock_init(rw, attr);
  if (n == 0) return;
  errno = n;
  err_sys("pthread_rwlock_init error");
}

void Pthread_rwlock_destroy(dh_rwlock_t* rw) {
  int n = dh_rwlock_destroy(rw);
  if (n == 0) return;
  errno = n;
  err_sys("pthread_rwlock_destroy error");
}

void Pthread_rwlock_rdlock(dh_rwlock_t* rw) {
  int n = dh_rwlock_rdlock(rw);
  if (n == 0) return;
  errno = n;
  err_sys("pthread_rwlock_rdlock error");
}

void Pthread_rwlock_wrlock(dh_rwlock_t* rw) {
  int n = dh_rwlock_wrlock(rw);
  if (n == 0) return;
  errno = n;
  err_sys("pthread_rwlock_wrlock error");
}

void Pthread_rwlock_unlock(dh_rwlock_t* rw) {
  int n = dh_rwlock_unlock(rw);
  if (n == 0) return;
  errno = n;
  err_sys("pthread_rwlock_unlock error");
}

// EBUSY is an ordinary answer here and goes back to the caller.
int Pthread_rwlock_tryrdlock(dh_rwlock_t* rw) {
  int n = dh_rwlock_tryrdlock(rw);
  if (n != 0 && n != EBUSY) {
    errno = n;
    err_sys("pthread_rwlock_tryrdlock error");
  }
  return n;
}

int Pthread_rwlock_trywrlock(dh_rwlock_t* rw) {
  int n = dh_rwlock_trywrlock(rw);
  if (n != 0 && n != EBUSY) {
    errno = n;
    err_sys("pthread_rwlock_trywrlock error");
  }
  return n;
}

}  // namespace datahub
