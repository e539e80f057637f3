/*
 * Exercises the recursive lock, the event and the thread wrapper, mostly by running a second
 * thread against the test's own. Events hold a thread body at a known point, so the checks don't
 * depend on scheduling. Lambdas capture locals by reference, so a test joins its thread, or waits
 * for a flag, before those locals go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

TEST(CriticalSection, OwnerMayEnterAgain) {
  platform::CriticalSection cs;
  platform::ScopedLock outer(cs);
  platform::ScopedLock inner(cs);
  std::atomic<bool> other_got_it{false};
  platform::Thread t;
  // TryEnter has to run on another thread: the owner may enter again, so a try from here would
  // prove nothing.
  ASSERT_EQ(0, t.Start([&] { other_got_it = cs.TryEnter(); if (other_got_it) cs.Leave(); }));
  t.Join();
  EXPECT_FALSE(other_got_it);
}

TEST(Event, SignalBeforeWaitStaysSetAndAutoResetConsumesIt) {
  platform::Event ev;
  ev.Set();
  ev.Set();  // two signals count as one
  EXPECT_EQ(platform::Event::kSignalled, ev.Wait(0));
  // The first wait used up the signal, and the second Set left no extra one, so this wait runs out
  // its 10 ms.
  EXPECT_EQ(platform::Event::kTimedOut, ev.Wait(10));
}

TEST(Event, ManualResetWakesEveryWaiterUntilReset) {
  platform::Event ev(true);
  std::atomic<int> woken{0};
  platform::Thread a, b;
  a.Start([&] { if (ev.Wait(-1) == platform::Event::kSignalled) ++woken; });
  b.Start([&] { if (ev.Wait(-1) == platform::Event::kSignalled) ++woken; });
  // Set may run before either thread has reached Wait. The event stays set until Reset, so both
  // joins finish in either order.
  ev.Set();
  a.Join();
  b.Join();
  EXPECT_EQ(2, woken.load());
  EXPECT_EQ(platform::Event::kSignalled, ev.Wait(0));
  ev.Reset();
  EXPECT_EQ(platform::Event::kTimedOut, ev.Wait(0));
}

TEST(Event, InfiniteWaitReturnsOnlyWhenSignalled) {
  platform::Event ev;
  std::atomic<bool> done{false};
  platform::Thread t;
  t.Start([&] { ev.Wait(-1); done = true; });
  // Holds even if the thread hasn't run yet, because nothing has set the event.
  EXPECT_FALSE(done.load());
  ev.Set();
  t.Join();
  EXPECT_TRUE(done.load());
}

TEST(Thread, NamesAreCutToFifteenCharactersAndEmptyChangesNothing) {
  char seen[32] = {0};
  char after_empty[32] = {0};
  platform::Thread t;
  t.Start([&] {
    platform::SetCurrentThreadName("transitMdl_0_and_more");
    platform::GetCurrentThreadName(seen, sizeof(seen));
    platform::SetCurrentThreadName("");
    platform::GetCurrentThreadName(after_empty, sizeof(after_empty));
  });
  t.Join();
  EXPECT_STREQ("transitMdl_0_an", seen);
  EXPECT_STREQ("transitMdl_0_an", after_empty);
}

TEST(Thread, RefusesSecondStartAndSelfJoin) {
  platform::Thread t;
  platform::Event go;
  int self_join = 0;
  ASSERT_EQ(0, t.Start([&] { go.Wait(-1); self_join = t.Join(); }));
  // The first body is still blocked on go, so this start meets a running thread and is refused.
  EXPECT_EQ(-1, t.Start([] {}));
  go.Set();
  EXPECT_EQ(0, t.Join());
  EXPECT_EQ(-1, self_join);
  EXPECT_EQ(0, t.Join());  // joining again is harmless
  EXPECT_EQ(0, t.Start([] {}));  // a joined thread may start again
  t.Join();
}

// A thread that destroys its own Thread object leaves nothing of it behind
// to touch; the flag of an ended body outlives the object.
TEST(Thread, ReportsABodyThatEndedAlsoWhenItDestroyedItsOwnObject) {
  platform::Thread t;
  platform::Event go;
  EXPECT_FALSE(t.HasEnded());
  ASSERT_EQ(0, t.Start([&] { go.Wait(-1); }));
  EXPECT_FALSE(t.HasEnded());
  go.Set();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!t.HasEnded() && std::chrono::steady_clock::now() < until) platform::SleepMs(1);
  EXPECT_TRUE(t.HasEnded());
  EXPECT_EQ(0, t.Join());
  // Join puts the flag back, so HasEnded has to be polled before joining.
  EXPECT_FALSE(t.HasEnded());

  // The closure dies with the object, so it is read before the delete.
  auto* own = new platform::Thread;
  std::atomic<bool> done{false};
  ASSERT_EQ(0, own->Start([&own, &done] {
    std::atomic<bool>* flag = &done;
    delete own;
    flag->store(true);
  }));
  // The object is gone, so there is nothing left to join; the flag is the only sign that the body
  // got past the delete.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done.load() && std::chrono::steady_clock::now() < bound) platform::SleepMs(1);
  EXPECT_TRUE(done.load());
}

}  // namespace
