/*
 * Checks the signal event, the thread's start and stop states, and the runner that calls a
 * Worker's method on its own thread. The body reports through atomic fields that the test polls
 * with WaitFor, since Start may return before the body has run. A negative loop step leaves the
 * thread in stop-requested, and Stop brings it back to idle. A test calls Stop before its Worker
 * goes out of scope, so no body runs on a dead one.
 */
#include "base/d_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/d_event.h"
#include "base/d_runner.h"
#include "platform/thread.h"
#include "test_util.h"

namespace {

using base_test::WaitFor;

TEST(DEvent, SignalBeforeWaitIsKeptAndTwoSignalsCountAsOne) {
  orb::DEvent ev;
  ev.Signal();
  ev.Signal();
  // The first Wait uses up the signal, so the second runs into its timeout; Reset drops a pending
  // signal the same way.
  EXPECT_EQ(1, ev.Wait(0));
  EXPECT_EQ(0, ev.Wait(20));
  ev.Signal();
  EXPECT_EQ(0, ev.Reset());
  EXPECT_EQ(0, ev.Wait(0));
}

TEST(DEvent, InfiniteWaitReturnsOnlyWhenSignalled) {
  orb::DEvent ev;
  // -5 is neither the 1 of a signalled wait nor the 0 of a timeout, so it shows that Wait has not
  // returned yet.
  std::atomic<int32_t> result{-5};
  std::thread waiter([&] { result = ev.Wait(orb::DEvent::kInfinite); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(-5, result.load());
  ev.Signal();
  waiter.join();
  EXPECT_EQ(1, result.load());
}

// Owner of runners in the tests: counts calls and decides each result.
class Worker {
 public:
  // Holds the thread until the state leaves kRunning, which is how Stop gets this body to return.
  // The call is counted before the name is stored, so a test may read m_seenName only after Stop.
  int32_t Once(orb::DThread* runner) {
    ++m_calls;
    char name[32];
    platform::GetCurrentThreadName(name, sizeof name);
    m_seenName = name;
    while (runner->GetState() == orb::DThread::kRunning)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  int32_t Step(orb::DThread*) {
    const int calls = ++m_calls;
    return calls >= m_stopAfter ? -7 : m_stepResult;
  }
  int32_t Count(orb::DThread*) {
    ++m_calls;
    return 0;
  }
  int32_t StopSelf(orb::DThread* runner) {
    m_selfStop = runner->Stop();
    return 0;
  }

  std::atomic<int> m_calls{0};
  int m_stopAfter = 1 << 30;
  int32_t m_stepResult = 1;
  std::string m_seenName;
  std::atomic<int32_t> m_selfStop{99};
};

TEST(DThread, StopIsIdempotentAndAThreadRestarts) {
  Worker w;
  orb::DRunner<Worker> r(&w, &Worker::Once);
  EXPECT_EQ(orb::DThread::kIdle, r.GetState());
  EXPECT_EQ(0, r.Stop());  // idle: at once
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(0, r.Start());
    EXPECT_EQ(orb::DThread::kRunning, r.GetState());
    ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() == round; }));
    EXPECT_EQ(0, r.Stop());
    EXPECT_EQ(orb::DThread::kIdle, r.GetState());
    EXPECT_EQ(0, r.Stop());
  }
}

TEST(DThread, StartWhileRunningMakesNoSecondThread) {
  Worker w;
  orb::DRunner<Worker> r(&w, &Worker::Once);
  ASSERT_EQ(0, r.Start());
  EXPECT_EQ(-1, r.Start());
  ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(1, w.m_calls.load());
  EXPECT_EQ(0, r.Stop());
}

// A Stop from the body would have to wait for the thread it runs on, so it gets -1; the later Stop
// from outside still works.
TEST(DThread, StopFromTheThreadItselfIsRefused) {
  Worker w;
  orb::DRunner<Worker> r(&w, &Worker::StopSelf);
  ASSERT_EQ(0, r.Start());
  ASSERT_TRUE(WaitFor([&] { return w.m_selfStop.load() != 99; }));
  EXPECT_EQ(-1, w.m_selfStop.load());
  EXPECT_EQ(0, r.Stop());
}

TEST(DRunner, LoopModeEndsWithStopRequestedOnANegativeStep) {
  Worker w;
  // Steps one to four return 1 and the fifth returns -7, so exactly five calls are made.
  w.m_stopAfter = 5;
  orb::DRunner<Worker> r(&w, &Worker::Step, orb::DRunner<Worker>::kModeLoop);
  ASSERT_EQ(0, r.Start());
  ASSERT_TRUE(WaitFor([&] { return r.GetState() == orb::DThread::kStopRequested; }));
  EXPECT_EQ(5, w.m_calls.load());
  EXPECT_EQ(0, r.Stop());
  EXPECT_EQ(orb::DThread::kIdle, r.GetState());
  // A thread that ended by itself is started again.
  w.m_calls = 0;
  // With the counter back at 0 this run takes five steps again; left at 5, its first step would
  // already be negative.
  ASSERT_EQ(0, r.Start());
  ASSERT_TRUE(WaitFor([&] { return r.GetState() == orb::DThread::kStopRequested; }));
  EXPECT_EQ(0, r.Stop());
}

// A mode-1 body may return without being asked to: the thread is not
// running any more and starts again, once per Start.
TEST(DRunner, ABodyThatReturnedOnItsOwnStartsAgain) {
  Worker w;
  orb::DRunner<Worker> r(&w, &Worker::Count);
  ASSERT_EQ(0, r.Start());
  ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() == 1; }));
  for (int round = 2; round <= 3; ++round) {
    // Refused only until the OS thread has finished returning.
    ASSERT_TRUE(WaitFor([&] { return r.Start() == 0; })) << round;
    ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() == round; })) << round;
  }
  EXPECT_EQ(0, r.Stop());
  EXPECT_EQ(3, w.m_calls.load());
  EXPECT_EQ(orb::DThread::kIdle, r.GetState());
}

TEST(DRunner, LoopModeRunsUntilStopped) {
  for (int32_t step : {0, 1}) {  // 0 sleeps between steps, 1 loops at once
    Worker w;
    w.m_stepResult = step;
    orb::DRunner<Worker> r(&w, &Worker::Step, orb::DRunner<Worker>::kModeLoop);
    ASSERT_EQ(0, r.Start());
    ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() >= 3; }));
    EXPECT_EQ(orb::DThread::kRunning, r.GetState());
    EXPECT_EQ(0, r.Stop());
  }
}

TEST(DRunner, UnboundOrUnknownModeEndsAtOnce) {
  orb::DRunner<Worker> unbound;
  // Run is called on the test's own thread to see its result; through Start the failure only ends
  // the new thread, and Start still gives 0.
  EXPECT_EQ(-1, unbound.Run());
  Worker w;
  orb::DRunner<Worker> odd(&w, &Worker::Step, 9);
  EXPECT_EQ(-1, odd.Run());
  EXPECT_EQ(0, w.m_calls.load());
  ASSERT_EQ(0, unbound.Start());
  EXPECT_EQ(0, unbound.Stop());
}

TEST(DThread, NameReachesTheOsThreadAndAnEmptyNameSetsNothing) {
  char inherited[32];
  platform::GetCurrentThreadName(inherited, sizeof inherited);
  // The 20-letter name is cut to 15 both in GetName and on the thread. With an empty name the
  // thread keeps the one inherited from the thread that started it.
  const struct {
    const char* name;
    std::string expect;
  } cases[] = {
      {"transitMdl_0", "transitMdl_0"},
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},
      {"", inherited},
  };
  for (const auto& c : cases) {
    Worker w;
    orb::DRunner<Worker> r(&w, &Worker::Once);
    r.SetName(c.name);
    EXPECT_EQ(std::string(c.name).substr(0, 15), r.GetName());
    ASSERT_EQ(0, r.Start());
    ASSERT_TRUE(WaitFor([&] { return w.m_calls.load() == 1; }));
    EXPECT_EQ(0, r.Stop());
    EXPECT_EQ(c.expect, w.m_seenName) << c.name;
  }
}

}  // namespace
