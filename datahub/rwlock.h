// The reader-writer lock of the block tables. A lock of the program's own rather than the system's:
// a writer that waits stops new readers from entering, so the port workers and the service thread are
// never starved by a stream of client reads.
#pragma once

#include <pthread.h>

namespace datahub {

inline constexpr int kRwMagic = 0x19283746;

struct dh_rwlock_t {
  pthread_mutex_t rw_mutex;
  pthread_cond_t rw_condreaders;
  pthread_cond_t rw_condwriters;
  int rw_magic;         // kRwMagic while the lock is valid
  int rw_nwaitreaders;  // readers waiting
  int rw_nwaitwriters;  // writers waiting
  int rw_refcount;      // readers holding it, -1 while a writer holds it, 0 when free
};

#define DH_RWLOCK_INITIALIZER                                                                              \
  {                                                                                                        \
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER, ::datahub::kRwMagic, 0, \
        0, 0                                                                                               \
  }

// Plain operations: 0, or an error number (16 busy, 22 invalid lock or attributes given).
int dh_rwlock_init(dh_rwlock_t* rw, const void* attr);
int dh_rwlock_destroy(dh_rwlock_t* rw);
int dh_rwlock_rdlock(dh_rwlock_t* rw);
int dh_rwlock_wrlock(dh_rwlock_t* rw);
int dh_rwlock_tryrdlock(dh_rwlock_t* rw);
int dh_rwlock_trywrlock(dh_rwlock_t* rw);
// Unlocking a lock that nobody holds aborts the process through err_dump ("rw_refcount = %d").
int dh_rwlock_unlock(dh_rwlock_t* rw);

// Wrappers that end the process through err_sys when the operation fails.
void Pthread_rwlock_init(dh_rwlock_t* rw, const void* attr);
void Pthread_rwlock_destroy(dh_rwlock_t* rw);
void Pthread_rwlock_rdlock(dh_rwlock_t* rw);
void Pthread_rwlock_wrlock(dh_rwlock_t* rw);
void Pthread_rwlock_unlock(dh_rwlock_t* rw);
int Pthread_rwlock_tryrdlock(dh_rwlock_t* rw);  // 0 taken, 16 busy
int Pthread_rwlock_trywrlock(dh_rwlock_t* rw);

}  // namespace datahub
