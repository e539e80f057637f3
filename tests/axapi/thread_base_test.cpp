#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "axapi/ax_os.h"
#include "axapi/thread_base.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

// Generous bound for conditions other threads bring about.
constexpr int kWaitMs = 10000;

bool WaitFor(const std::function<bool()>& condition) {
  for (int waited = 0; waited < kWaitMs; ++waited) {
    if (condition()) return true;
    platform::SleepMs(1);
  }
  return condition();
}

// Runs a step function; counts steps and the threads that ran them.
class StepThread : public ThreadBase {
 public:
  explicit StepThread(std::function<int(StepThread*)> step) : m_step(std::move(step)) {}
  ~StepThread() override { Stop(); }

  int Process() override {
    ++m_steps;
    const int32_t tid = platform::CurrentThreadId();
    int32_t expected = 0;
    if (!m_firstTid.compare_exchange_strong(expected, tid) && expected != tid) ++m_otherTids;
    return m_step(this);
  }

  std::atomic<int> m_steps{0};
  std::atomic<int32_t> m_firstTid{0};
  std::atomic<int> m_otherTids{0};
  std::atomic<int> m_stopResult{-1};

 private:
  std::function<int(StepThread*)> m_step;
};

int IdleStep(StepThread*) {
  platform::SleepMs(1);
  return 0;
}

TEST(ThreadBase, StopOnNeverStartedIsTrue) {
  StepThread t(IdleStep);
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(ThreadBase::kStopped, t.GetState());
}

TEST(ThreadBase, StartWhileRunningLeavesOneThread) {
  StepThread t(IdleStep);
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(ThreadBase::kRunning, t.GetState());
  ASSERT_TRUE(WaitFor([&] { return t.m_steps.load() > 0; }));
  EXPECT_TRUE(t.Start());
  ASSERT_TRUE(WaitFor([&] { return t.m_steps.load() > 20; }));
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(ThreadBase::kStopped, t.GetState());
  EXPECT_EQ(0, t.m_otherTids.load());
}

// A loop that ends itself stays "stopping" until the owner joins it; only
// then does Start make a new thread.
TEST(ThreadBase, NegativeStepEndsLoopAndOwnerJoinsBeforeRestart) {
  StepThread t([](StepThread*) { return -1; });
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(WaitFor([&] { return t.GetState() == ThreadBase::kStopping; }));
  EXPECT_EQ(1, t.m_steps.load());
  EXPECT_TRUE(t.Start());  // nothing started
  platform::SleepMs(10);
  EXPECT_EQ(1, t.m_steps.load());
  EXPECT_EQ(ThreadBase::kStopping, t.GetState());
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(ThreadBase::kStopped, t.GetState());
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(WaitFor([&] { return t.m_steps.load() == 2 && t.GetState() == ThreadBase::kStopping; }));
  EXPECT_TRUE(t.Stop());
}

TEST(ThreadBase, StopFromOwnThreadRefusesToJoinAndLoopEndsAfterThatStep) {
  StepThread t([](StepThread* self) {
    if (self->m_steps.load() == 3) self->m_stopResult = self->Stop() ? 1 : 0;
    return 0;
  });
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(WaitFor([&] { return t.m_stopResult.load() != -1; }));
  EXPECT_EQ(0, t.m_stopResult.load());
  platform::SleepMs(10);
  EXPECT_EQ(3, t.m_steps.load());
  EXPECT_EQ(ThreadBase::kStopping, t.GetState());
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(ThreadBase::kStopped, t.GetState());
}

// The destructor joins: the step may touch the object to the last moment.
TEST(ThreadBase, DestroyingRunningObjectJoinsFirst) {
  std::atomic<int> steps_after_delete{0};
  std::atomic<bool> deleted{false};
  auto* t = new StepThread([&](StepThread*) {
    if (deleted.load()) ++steps_after_delete;
    platform::SleepMs(1);
    return 0;
  });
  ASSERT_TRUE(t->Start());
  ASSERT_TRUE(WaitFor([&] { return t->m_steps.load() > 2; }));
  delete t;
  deleted = true;
  platform::SleepMs(10);
  EXPECT_EQ(0, steps_after_delete.load());
}

// The last owner may let go of the object inside a step, on its own thread:
// the destructor cannot join, and the loop must end without touching it.
TEST(ThreadBase, DestroyedInsideItsOwnStepEndsTheLoopWithoutTouchingIt) {
  std::atomic<bool> started{false};
  std::atomic<bool> destroyed{false};
  std::atomic<int> steps_after{0};
  auto* t = new StepThread([&](StepThread* self) {
    if (destroyed.load()) ++steps_after;
    if (started.load() && self->m_steps.load() >= 3) {
      // The closure dies with the object: nothing of it is used after.
      std::atomic<bool>* done = &destroyed;
      delete self;
      *done = true;
    }
    return 0;
  });
  ASSERT_TRUE(t->Start());
  started = true;  // Start has returned: the owner is done with the object
  ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
  platform::SleepMs(20);
  EXPECT_EQ(0, steps_after.load());
}

// With a null argument the thread body returns at once; what is left to see
// is the id and who joins.
TEST(AX_OS, ThreadCreateReportsNewThreadsIdJoinableOrDetached) {
  uint32_t id = 0;
  AX_OS::ThreadHandle handle;
  ASSERT_EQ(0, AX_OS::ThreadCreate(&id, 0, nullptr, &handle));
  ASSERT_TRUE(handle != nullptr);
  EXPECT_NE(0u, id);
  EXPECT_NE(static_cast<uint32_t>(platform::CurrentThreadId()), id);
  EXPECT_EQ(0, handle->Join());

  uint32_t detached_id = 0;
  ASSERT_EQ(0, AX_OS::ThreadCreate(&detached_id, 0, nullptr, nullptr));
  EXPECT_NE(0u, detached_id);
}

}  // namespace
