/*
 * Checks reference counting, the two lock kinds, the scope guard and the tick clock. Destruction
 * is observed through a counter outside the object, and exclusion through an atomic that a second
 * thread sets once it gets past a lock. Short sleeps give that thread time to pass wrongly before
 * the value is checked.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "axapi/ax_i_add_ref_able.h"
#include "axapi/ax_mutex.h"
#include "axapi/ax_os.h"
#include "axapi/c_new_mutex.h"
#include "platform/thread.h"

namespace {

class Counted : public AX_IAddRefAble {
 public:
  explicit Counted(int* destroyed) : m_destroyed(destroyed) {}

 private:
  // Being private, it rules out stack objects and a direct delete by the tests, so destruction has
  // to go through Release.
  ~Counted() override { ++*m_destroyed; }
  int* m_destroyed;
};

TEST(AX_IAddRefAble, FirstReferenceIsOneAndLastReleaseDestroys) {
  int destroyed = 0;
  auto* obj = new Counted(&destroyed);
  EXPECT_EQ(0, obj->GetRefCount());
  EXPECT_EQ(1, obj->AddRef());
  EXPECT_EQ(2, obj->AddRef());
  EXPECT_EQ(1, obj->Release());
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ(0, obj->Release());
  EXPECT_EQ(1, destroyed);
}

TEST(AX_IAddRefAble, ReleaseWithoutAddRefDestroys) {
  int destroyed = 0;
  EXPECT_EQ(0, (new Counted(&destroyed))->Release());
  EXPECT_EQ(1, destroyed);
}

TEST(AX_IAddRefAble, CountsFromManyThreadsMeet) {
  int destroyed = 0;
  auto* obj = new Counted(&destroyed);
  // This reference keeps the count at 1 or more during the 40000 concurrent pairs; a lost update
  // would show in the final count or as an early destruction.
  obj->AddRef();
  platform::Thread threads[4];
  for (auto& t : threads) {
    t.Start([obj] {
      for (int i = 0; i < 10000; ++i) {
        obj->AddRef();
        obj->Release();
      }
    });
  }
  for (auto& t : threads) t.Join();
  EXPECT_EQ(1, obj->GetRefCount());
  obj->Release();
  EXPECT_EQ(1, destroyed);
}

// Both lock kinds may be entered again by their holder; only the thread
// mutex keeps another thread out.
TEST(CNewMutex, ThreadMutexIsRecursiveAndExcludesOthersNullMutexDoesNot) {
  auto* real = new CThreadMutex;
  auto* none = new CNullMutex;
  real->AddRef();
  none->AddRef();
  EXPECT_EQ(0, real->Lock());
  EXPECT_EQ(0, real->Lock());
  EXPECT_EQ(0, none->Lock());
  std::atomic<int> other_passed{0};
  platform::Thread t;
  t.Start([&] {
    // The main thread holds both locks here. Passing the null mutex sets 1, which ends the wait
    // below; 2 can only follow once the real mutex is free.
    none->Lock();
    other_passed = 1;
    none->Unlock();
    real->Lock();
    other_passed = 2;
    real->Unlock();
  });
  while (other_passed.load() < 1) platform::YieldThread();
  platform::SleepMs(20);
  EXPECT_EQ(1, other_passed.load());
  real->Unlock();
  EXPECT_EQ(1, other_passed.load());  // still held once
  // Two Lock calls need two Unlock calls; only this second one lets the thread finish, so Join
  // must come after it.
  real->Unlock();
  t.Join();
  EXPECT_EQ(2, other_passed.load());
  none->Unlock();
  EXPECT_EQ(0, real->Release());
  EXPECT_EQ(0, none->Release());
}

TEST(AX_Guard, ReleasesOnceWhetherEarlyOrAtScopeEnd) {
  AX_Mutex mutex;
  std::atomic<bool> got{false};
  {
    AX_Guard<AX_Mutex> guard(mutex);
    guard.Release();
    guard.Release();  // a second release must not unlock again
    AX_Guard<AX_Mutex> again(mutex);
    platform::Thread t;
    t.Start([&] {
      AX_Guard<AX_Mutex> other(mutex);
      got = true;
    });
    platform::SleepMs(20);
    EXPECT_FALSE(got.load());
    again.Release();
    // Joined inside the scope, so the other guard is gone before the mutex is destroyed.
    t.Join();
  }
  EXPECT_TRUE(got.load());
  mutex.Destroy();
  mutex.Destroy();
  EXPECT_TRUE(mutex.IsDestroyed());
}

TEST(AX_OS, TickMsNeverDecreases) {
  int64_t last = AX_OS::GetTickMs();
  EXPECT_GE(last, 0);
  for (int i = 0; i < 100000; ++i) {
    const int64_t now = AX_OS::GetTickMs();
    // Equal readings are allowed, since many calls fall within one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
