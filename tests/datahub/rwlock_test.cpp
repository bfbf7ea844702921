#include "datahub/rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace datahub {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the lock has the given number of waiting writers.
bool wait_for_writers(dh_rwlock_t* rw, int n) {
  for (int i = 0; i < 500; ++i) {
    pthread_mutex_lock(&rw->rw_mutex);
    int w = rw->rw_nwaitwriters;
    pthread_mutex_unlock(&rw->rw_mutex);
    if (w == n) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(RwLock, WriterWaitingKeepsNewReadersOut) {
  dh_rwlock_t rw = DH_RWLOCK_INITIALIZER;
  ASSERT_EQ(dh_rwlock_rdlock(&rw), 0);
  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    EXPECT_EQ(dh_rwlock_wrlock(&rw), 0);
    writer_in = true;
    EXPECT_EQ(rw.rw_refcount, -1);
    EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  });
  ASSERT_TRUE(wait_for_writers(&rw, 1));
  // A second reader would be let in by a lock without writer priority.
  EXPECT_EQ(dh_rwlock_tryrdlock(&rw), 16);
  std::atomic<bool> reader_in{false};
  std::thread reader([&] {
    EXPECT_EQ(dh_rwlock_rdlock(&rw), 0);
    reader_in = true;
    // Readers come after the writer that waited before them.
    EXPECT_TRUE(writer_in.load());
    EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(writer_in.load());
  EXPECT_FALSE(reader_in.load());
  EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  writer.join();
  reader.join();
  EXPECT_EQ(rw.rw_refcount, 0);
  EXPECT_EQ(dh_rwlock_destroy(&rw), 0);
}

TEST(RwLock, TryLocksAndReaderCount) {
  dh_rwlock_t rw = DH_RWLOCK_INITIALIZER;
  EXPECT_EQ(dh_rwlock_tryrdlock(&rw), 0);
  EXPECT_EQ(dh_rwlock_tryrdlock(&rw), 0);
  EXPECT_EQ(rw.rw_refcount, 2);
  EXPECT_EQ(dh_rwlock_trywrlock(&rw), 16);
  EXPECT_EQ(dh_rwlock_destroy(&rw), 16);  // held
  EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  EXPECT_EQ(dh_rwlock_trywrlock(&rw), 0);
  EXPECT_EQ(dh_rwlock_tryrdlock(&rw), 16);
  EXPECT_EQ(dh_rwlock_trywrlock(&rw), 16);
  EXPECT_EQ(dh_rwlock_unlock(&rw), 0);
  EXPECT_EQ(rw.rw_refcount, 0);
}

TEST(RwLock, InvalidMarkAndAttributes) {
  dh_rwlock_t rw;
  int attr = 0;
  EXPECT_EQ(dh_rwlock_init(&rw, &attr), 22);
  ASSERT_EQ(dh_rwlock_init(&rw, nullptr), 0);
  EXPECT_EQ(rw.rw_magic, kRwMagic);
  ASSERT_EQ(dh_rwlock_destroy(&rw), 0);
  // Destroyed: the mark is gone and every operation refuses.
  EXPECT_EQ(dh_rwlock_rdlock(&rw), 22);
  EXPECT_EQ(dh_rwlock_wrlock(&rw), 22);
  EXPECT_EQ(dh_rwlock_tryrdlock(&rw), 22);
  EXPECT_EQ(dh_rwlock_trywrlock(&rw), 22);
  EXPECT_EQ(dh_rwlock_unlock(&rw), 22);
  EXPECT_EQ(dh_rwlock_destroy(&rw), 22);
}

// Death tests fork; under the ARM emulator with the sanitizers fork itself crashes, so these run on
// the host only.
#if defined(__arm__)
#define SKIP_DEATH_TESTS_UNDER_EMULATOR() GTEST_SKIP() << "fork crashes under the emulator"
#else
#define SKIP_DEATH_TESTS_UNDER_EMULATOR() (void)0
#endif

TEST(RwLockDeathTest, UnlockingAFreeLockAborts) {
  SKIP_DEATH_TESTS_UNDER_EMULATOR();
  dh_rwlock_t rw = DH_RWLOCK_INITIALIZER;
  EXPECT_DEATH(dh_rwlock_unlock(&rw), "rw_refcount = 0");
}

TEST(RwLockDeathTest, WrapperEndsTheProcessOnAnInvalidLock) {
  SKIP_DEATH_TESTS_UNDER_EMULATOR();
  dh_rwlock_t rw = DH_RWLOCK_INITIALIZER;
  rw.rw_magic = 0;
  EXPECT_EXIT(Pthread_rwlock_rdlock(&rw), ::testing::ExitedWithCode(1), "pthread_rwlock_rdlock error");
}

}  // namespace
}  // namespace datahub
