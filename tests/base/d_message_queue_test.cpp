/*
 * Exercises DMessageQueue and DMessageQueueTpl: posting, ordering, capacity, stopping, restarting
 * and destruction. A posted message goes onto a list, a worker thread takes it off and passes it
 * to OnMessage, and references decide when it dies. The handlers are held at gates or counters so
 * that a test can act while the worker is known to be busy, and results are polled with WaitFor
 * under a mutex or through atomics. Several tests rely on GetQueueSize leaving out the message
 * being handled, which makes size 0 the sign that the worker has picked it up.
 */
#include "base/d_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/d_message_queue_tpl.h"
#include "platform/thread.h"
#include "test_util.h"

namespace {

using base_test::Gate;
using base_test::WaitFor;

// A message that reports its own death. The destructor is protected, so tests let it go through
// references instead of deleting it.
class TestMsg : public orb::DMessage {
 public:
  explicit TestMsg(int32_t value, std::atomic<int>* deaths = nullptr, int32_t id = 1)
      : orb::DMessage(id), m_value(value), m_deaths(deaths) {}
  int32_t m_value;
  std::function<void()> m_onDestroy;

 protected:
  ~TestMsg() override {
    // The callback runs before the counter goes up, so a test that sees the expected number of
    // deaths knows the callbacks have finished.
    if (m_onDestroy) m_onDestroy();
    if (m_deaths != nullptr) ++*m_deaths;
  }

 private:
  std::atomic<int>* m_deaths;
};

// A queue whose handler is a function set by the test. It stops its worker
// in its destructor, before the function goes.
class FuncQueue : public orb::DMessageQueue {
 public:
  using Fn = std::function<void(FuncQueue*, TestMsg*)>;
  // Without a function the handler does nothing and messages are simply consumed.
  explicit FuncQueue(int32_t maxLength, Fn fn = nullptr)
      : orb::DMessageQueue(maxLength), m_fn(std::move(fn)) {}
  int32_t OnMessage(orb::DMessage* msg) override {
    // The cast is unchecked, so whatever is posted to this queue must be a TestMsg.
    if (m_fn) m_fn(this, static_cast<TestMsg*>(msg));
    return 0;
  }
  std::atomic<bool>* m_destroyed = nullptr;

 protected:
  ~FuncQueue() override {
    StopWorkers();
    // The flag is set before m_fn and the base class are destroyed. Messages still listed may
    // therefore be released after a test has seen it.
    if (m_destroyed != nullptr) *m_destroyed = true;
  }

 private:
  Fn m_fn;
};

// Records handled values in order.
struct Log {
  // Values are added on the worker thread while the test thread polls, so both sides take the
  // lock.
  void Add(int32_t v) {
    std::lock_guard<std::mutex> lock(m);
    values.push_back(v);
  }
  std::vector<int32_t> Get() {
    std::lock_guard<std::mutex> lock(m);
    return values;
  }
  size_t Size() { return Get().size(); }
  std::mutex m;
  std::vector<int32_t> values;
};

int32_t Post(orb::DMessageQueue* q, int32_t value, std::atomic<int>* deaths = nullptr) {
  // The local reference ends with this function. If the post is accepted, the queue's own
  // reference keeps the message alive; deaths then shows when that one is gone too.
  orb::DRef<TestMsg> msg(new TestMsg(value, deaths));
  return q->PostMessage(msg.Get());  // a refused message dies with msg here
}

TEST(DMessageQueue, RefusesPostWhenNotRunningAndTheCallerKeepsTheMessage) {
  std::atomic<int> deaths{0};
  orb::DRef<FuncQueue> q(new FuncQueue(8));
  orb::DRef<TestMsg> msg(new TestMsg(1, &deaths));
  EXPECT_EQ(orb::DMessageQueue::kNotRunning, q->PostMessage(msg.Get()));
  // A count of 1 shows that the refused post left no reference behind in the queue, so the release
  // below must destroy the message.
  EXPECT_EQ(1, msg->GetRefCount());
  EXPECT_EQ(0, q->GetQueueSize());
  msg.Release();
  EXPECT_EQ(1, deaths.load());
}

TEST(DMessageQueue, RefusesPostWhenFullAndAcceptsOnceTheWorkerTookOne) {
  // The worker handles message k only when allowed >= k.
  std::atomic<int> taken{0}, allowed{0};
  class Queue : public orb::DMessageQueueTpl<Queue> {
   public:
    Queue(std::atomic<int>* taken, std::atomic<int>* allowed) : m_taken(taken), m_allowed(allowed) {
      AddHandler(1, &Queue::Handle);
    }
    ~Queue() override { StopWorkers(); }
    int32_t Handle(orb::DMessage*) {
      // k is the position of the message in handling order, starting at 1, and not the posted
      // value. Raising allowed to k lets exactly the first k handlers return.
      const int k = ++*m_taken;
      while (m_allowed->load() < k) std::this_thread::yield();
      return 0;
    }
    std::atomic<int>* m_taken;
    std::atomic<int>* m_allowed;
  };
  orb::DRef<Queue> q(new Queue(&taken, &allowed));
  // The constructor passes no length, so this is the default of the template class.
  EXPECT_EQ(1024, q->GetMaxLength());
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 0));
  // Waiting until message 0 is in its handler empties the list first. The 1024 posts that follow
  // then fill it exactly, because the message in progress takes no place.
  ASSERT_TRUE(WaitFor([&] { return taken.load() == 1; }));
  for (int i = 1; i <= 1024; ++i) ASSERT_EQ(0, Post(q.Get(), i)) << i;
  EXPECT_EQ(1024, q->GetQueueSize());
  EXPECT_EQ(orb::DMessageQueue::kFull, Post(q.Get(), 1025));
  allowed = 1;
  // Once the second handler has been entered, one place is free even if the worker took many
  // messages off the list at once. One post fits and the next is refused again.
  ASSERT_TRUE(WaitFor([&] { return taken.load() == 2; }));
  EXPECT_EQ(0, Post(q.Get(), 1026));
  EXPECT_EQ(orb::DMessageQueue::kFull, Post(q.Get(), 1027));
  // Larger than the number of messages, so no remaining handler has to wait; Stop would otherwise
  // block on one that is still spinning.
  allowed = 1 << 30;
  ASSERT_TRUE(WaitFor([&] { return q->GetQueueSize() == 0; }));
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, DeliversEachProducersMessagesInPostingOrder) {
  constexpr int kProducers = 4, kPerProducer = 2000;
  Log log;
  // The capacity is far above the 8000 messages posted, so no post can fail because the list is
  // full.
  orb::DRef<FuncQueue> q(new FuncQueue(1 << 20, [&](FuncQueue*, TestMsg* m) { log.Add(m->m_value); }));
  ASSERT_EQ(0, q->Start());
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(0, Post(q.Get(), p * kPerProducer + i));
    });
  for (auto& t : producers) t.join();
  ASSERT_TRUE(WaitFor([&] { return log.Size() == kProducers * kPerProducer; }));
  std::vector<int> next(kProducers, 0);
  for (int32_t v : log.Get()) {
    // The value encodes the producer and its own counter: 4003 is message 3 of producer 2.
    // Producers may interleave freely; what must hold is that the counter of each one rises by one
    // at a time.
    const int p = v / kPerProducer;
    EXPECT_EQ(next[p]++, v % kPerProducer);
  }
  EXPECT_EQ(0, q->Stop());
}

// Without busy-waiting the worker blocks as soon as the list is empty: a
// post to a blocked worker, and a burst from several threads, still get
// through, in each poster's order.
TEST(DMessageQueue, WithoutBusyWaitEveryPostStillWakesTheWorker) {
  constexpr int kSingles = 20, kProducers = 4, kPerProducer = 500;
  Log log;
  orb::DRef<FuncQueue> q(new FuncQueue(1 << 20, [&](FuncQueue*, TestMsg* m) { log.Add(m->m_value); }));
  q->SetBusyWait(false);
  ASSERT_EQ(0, q->Start());
  for (int i = 0; i < kSingles; ++i) {
    ASSERT_EQ(0, Post(q.Get(), i));
    // The next post waits until this one is handled, so the worker meets an empty list 20 times. A
    // lost wake-up would show here as a timeout.
    ASSERT_TRUE(WaitFor([&] { return log.Size() == static_cast<size_t>(i + 1); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the worker blocks meanwhile
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(0, Post(q.Get(), kSingles + p * kPerProducer + i));
    });
  for (auto& t : producers) t.join();
  ASSERT_TRUE(WaitFor([&] { return log.Size() == kSingles + kProducers * kPerProducer; }));
  const std::vector<int32_t> values = log.Get();
  for (int i = 0; i < kSingles; ++i) EXPECT_EQ(i, values[i]);
  std::vector<int> next(kProducers, 0);
  for (size_t i = kSingles; i < values.size(); ++i) {
    // The single posts use the values 0 to 19, so these are shifted by 20: value 1023 gives 1003,
    // which is message 3 of producer 2.
    const int p = (values[i] - kSingles) / kPerProducer;
    EXPECT_EQ(next[p]++, (values[i] - kSingles) % kPerProducer);
  }
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, StopFinishesTheCurrentMessageAndKeepsTheListedOnesForTheNextStart) {
  Gate gate;
  Log log;
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue*, TestMsg* m) {
    if (m->m_value == 4) gate.Pass();
    log.Add(m->m_value);
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 4));
  ASSERT_TRUE(WaitFor([&] { return q->GetQueueSize() == 0; }));  // 4 is being handled
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(0, Post(q.Get(), v));
  std::thread stopper([&] { EXPECT_EQ(0, q->Stop()); });
  // The stop request must be visible before the gate opens. Otherwise the worker could finish 4
  // and go on to 1, and the expected log of just 4 would fail.
  ASSERT_TRUE(WaitFor([&] { return !q->IsRunning(); }));
  EXPECT_EQ(orb::DMessageQueue::kNotRunning, Post(q.Get(), 9));
  gate.Open();
  stopper.join();
  EXPECT_EQ(std::vector<int32_t>({4}), log.Get());
  EXPECT_EQ(3, q->GetQueueSize());
  ASSERT_EQ(0, q->Start());
  // No new post is made after the restart; the worker has to find the three listed messages by
  // itself.
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 4; }));
  EXPECT_EQ(std::vector<int32_t>({4, 1, 2, 3}), log.Get());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, StopInTheMiddleOfATakenRunRelistsTheRestInOrder) {
  // 2, 3 and 4 are listed while 1 is handled, so the worker takes them off
  // the list together; it is stopped while handling 2.
  Gate first, second;
  Log log;
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue*, TestMsg* m) {
    if (m->m_value == 1) first.Pass();
    if (m->m_value == 2) second.Pass();
    log.Add(m->m_value);
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 1));
  ASSERT_TRUE(WaitFor([&] { return q->GetQueueSize() == 0; }));
  for (int v = 2; v <= 4; ++v) ASSERT_EQ(0, Post(q.Get(), v));
  first.Open();
  // 2 is being handled; 3 and 4, taken off the list with it, still count.
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 1 && q->GetQueueSize() == 2; }));
  std::thread stopper([&] { EXPECT_EQ(0, q->Stop()); });
  ASSERT_TRUE(WaitFor([&] { return !q->IsRunning(); }));
  second.Open();
  stopper.join();
  EXPECT_EQ(std::vector<int32_t>({1, 2}), log.Get());
  // Messages 3 and 4 had left the list with 2 but were not handled, so the stop must put them
  // back, neither lost nor doubled.
  EXPECT_EQ(2, q->GetQueueSize());
  ASSERT_EQ(0, q->Start());
  // Posted after the restart, 5 has to come behind the relisted 3 and 4.
  ASSERT_EQ(0, Post(q.Get(), 5));
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 5; }));
  EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 4, 5}), log.Get());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, SignalStopThenStartServesTheListWithANewWorker) {
  Log log;
  Gate gate;
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue*, TestMsg* m) {
    gate.Pass();
    log.Add(m->m_value);
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 1));
  ASSERT_TRUE(WaitFor([&] { return q->GetQueueSize() == 0; }));
  ASSERT_EQ(0, Post(q.Get(), 2));
  // Unlike Stop, this returns while the worker is still inside the handler: the gate is closed at
  // this point, so waiting here would deadlock.
  EXPECT_EQ(0, q->SignalStop());
  EXPECT_FALSE(q->IsRunning());
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 1; }));
  // Message 1 is logged before its handler returns, so the old worker may still be on its way out
  // when the new one is started. Message 2 must be handled once all the same.
  ASSERT_EQ(0, q->Start());
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 2; }));
  EXPECT_EQ(std::vector<int32_t>({1, 2}), log.Get());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, StartingARunningQueueMakesNoSecondWorker) {
  std::atomic<int> inside{0}, overlaps{0}, handled{0};
  std::mutex m;
  std::set<int32_t> threads;
  orb::DRef<FuncQueue> q(new FuncQueue(256, [&](FuncQueue*, TestMsg*) {
    // A second worker entering during the sleep below would raise inside to 2. The set of thread
    // ids also catches two workers that merely took turns.
    if (++inside > 1) ++overlaps;
    {
      std::lock_guard<std::mutex> lock(m);
      threads.insert(platform::CurrentThreadId());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    --inside;
    // Counted last, so when 100 is reached the thread ids are all stored and the set can be read
    // without the lock.
    ++handled;
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, q->Start());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, Post(q.Get(), i));
  ASSERT_TRUE(WaitFor([&] { return handled.load() == 100; }));
  EXPECT_EQ(0, overlaps.load());
  EXPECT_EQ(1u, threads.size());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, AHandlerSeesItsOwnPostAfterItReturns) {
  Log log;
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue* self, TestMsg* m) {
    if (m->m_value == 1) {
      EXPECT_EQ(0, Post(self, 2));
      // The pause leaves time for a wrong early delivery: if 2 were handled inside the post or on
      // another thread, it would be logged before -1.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      log.Add(-1);  // end of message 1
    } else {
      log.Add(m->m_value);
    }
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 1));
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 2; }));
  EXPECT_EQ(std::vector<int32_t>({-1, 2}), log.Get());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, WorkerCarriesTheQueueNameAlsoAfterARestart) {
  // The worker's name is the queue name plus "_0", cut to 15 characters, so the long name loses
  // its suffix as well as its own end.
  const struct {
    const char* name;
    const char* expect;
  } cases[] = {{"msgCallBack", "msgCallBack_0"}, {"abcdefghijklmnopqrst", "abcdefghijklmno"}};
  for (const auto& c : cases) {
    std::mutex m;
    std::vector<std::string> names;
    orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue*, TestMsg*) {
      char name[32];
      platform::GetCurrentThreadName(name, sizeof name);
      std::lock_guard<std::mutex> lock(m);
      names.push_back(name);
    }));
    q->SetThreadName(c.name);
    // The second round starts a new worker thread, which has to receive the name again.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(0, q->Start());
      ASSERT_EQ(0, Post(q.Get(), round));
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return names.size() == static_cast<size_t>(round + 1);
      }));
      EXPECT_EQ(0, q->Stop());
    }
    EXPECT_EQ(std::vector<std::string>({c.expect, c.expect}), names);
  }
}

TEST(DMessageQueue, StopOnItsOwnWorkerIsRefusedWithoutDeadlock) {
  // The value 99 marks a call not yet made. stopResult is written last, so once it has changed,
  // startResult is valid too.
  std::atomic<int32_t> startResult{99}, stopResult{99};
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue* self, TestMsg*) {
    startResult = self->Start();
    stopResult = self->Stop();
  }));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 1));
  ASSERT_TRUE(WaitFor([&] { return stopResult.load() != 99; }));
  EXPECT_EQ(orb::DMessageQueue::kOnOwnWorker, startResult.load());
  EXPECT_EQ(orb::DMessageQueue::kOnOwnWorker, stopResult.load());
  // The refused Stop must leave the queue running, which is why an ordinary Stop from this thread
  // is still needed afterwards.
  EXPECT_TRUE(q->IsRunning());
  EXPECT_EQ(0, q->Stop());
}

TEST(DMessageQueue, LastReferenceDroppedInItsOwnHandlerDestroysWithoutDeadlock) {
  std::atomic<bool> destroyed{false};
  std::atomic<int> deaths{0};
  Gate gate;
  orb::DRef<FuncQueue> holder;  // the only reference, dropped by the handler
  holder = new FuncQueue(16, [&](FuncQueue*, TestMsg*) {
    gate.Pass();
    holder.Release();
  });
  holder->m_destroyed = &destroyed;
  // The posts go through a plain pointer that holds no reference, so the handler's release really
  // is the last one. The closed gate keeps the queue alive until the three posts are done.
  orb::DMessageQueue* q = holder.Get();
  ASSERT_EQ(0, q->Start());
  // Two listed behind the first are released by the destructor, on the worker.
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(0, Post(q, v, &deaths));
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
  // A separate wait is needed because m_destroyed is set within the derived destructor, and
  // messages may still be released after that.
  ASSERT_TRUE(WaitFor([&] { return deaths.load() == 3; }));
}

// A queue class whose destructor does not stop the worker itself: the last
// release stops it before any part of the object goes, so a handler still
// running sees the derived state whole.
TEST(DMessageQueue, TheLastReleaseStopsTheWorkerBeforeTheDerivedPartGoes) {
  // Static because a local class can't use the automatic variables of the function around it. They
  // keep their values between runs in one process, so they are reset below.
  static std::atomic<bool> entered, bodyGone;
  entered = false;
  bodyGone = false;
  class Unstopped : public orb::DMessageQueue {
   public:
    explicit Unstopped(std::atomic<int32_t>* seen) : orb::DMessageQueue(16), m_seen(seen) {}
    int32_t OnMessage(orb::DMessage*) override {
      entered = true;
      // Until the queue is stopped, or (the fault) its derived part is gone.
      while (IsRunning() && !bodyGone.load()) std::this_thread::yield();
      // Reads 42 while the derived object is whole and 0 once the destructor body has run, so the
      // stored value tells which came first.
      m_seen->store(m_state);
      return 0;
    }

   protected:
    ~Unstopped() override {
      m_state = 0;
      bodyGone = true;
    }

   private:
    std::atomic<int32_t>* m_seen;
    int32_t m_state = 42;
  };
  std::atomic<int32_t> seen{-1};
  orb::DRef<Unstopped> q(new Unstopped(&seen));
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(q.Get(), 1));
  ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
  q.Release();  // the last reference, while the worker is in OnMessage
  // No wait is needed: the release has to stop the worker first, and that lets the handler finish
  // and store its value.
  EXPECT_EQ(42, seen.load());
  EXPECT_TRUE(bodyGone.load());
}

TEST(DMessageQueue, DestroyingReleasesEachListedMessageOnceEvenWhenOnePostsBack) {
  std::atomic<int> deaths{0};
  std::atomic<int32_t> postBack{99};
  Gate gate;
  orb::DRef<FuncQueue> q(new FuncQueue(16, [&](FuncQueue*, TestMsg*) { gate.Pass(); }));
  orb::DMessageQueue* raw = q.Get();
  ASSERT_EQ(0, q->Start());
  ASSERT_EQ(0, Post(raw, 0, &deaths));
  ASSERT_TRUE(WaitFor([&] { return q->GetQueueSize() == 0; }));  // the worker holds 0
  orb::DRef<TestMsg> poster(new TestMsg(1, &deaths));
  // The callback holds a plain pointer, since a counted reference in a listed message would keep
  // the queue itself alive. It runs while the queue is being destroyed.
  poster->m_onDestroy = [&] { postBack = Post(raw, 7, &deaths); };
  ASSERT_EQ(0, q->PostMessage(poster.Get()));
  // The queue now holds the last reference to this message, so it dies, and posts back, when the
  // list is released.
  poster.Release();
  for (int v = 2; v <= 4; ++v) ASSERT_EQ(0, Post(raw, v, &deaths));
  std::thread stopper([&] { q->Stop(); });
  // As long as the gate is closed the worker can't reach message 1. Opening it after the stop is
  // visible leaves all four messages listed.
  ASSERT_TRUE(WaitFor([&] { return !raw->IsRunning(); }));
  gate.Open();
  stopper.join();
  EXPECT_EQ(1, deaths.load());
  EXPECT_EQ(4, q->GetQueueSize());
  q.Release();  // destroys the queue with four listed messages
  // The post from the dying message must be refused; accepting it would add to a list that is
  // being emptied.
  EXPECT_EQ(orb::DMessageQueue::kNotRunning, postBack.load());
  // Message 0 died at the stop, messages 1 to 4 with the queue, and the refused message 7 inside
  // Post, which makes 6.
  EXPECT_EQ(1 + 4 + 1, deaths.load());  // the refused post-back dies too
}

TEST(DMessageQueueTpl, DispatchesByIdAndHandsUnknownIdsToTheUnhandledHook) {
  class Queue : public orb::DMessageQueueTpl<Queue> {
   public:
    Queue() {
      AddHandler(10, &Queue::OnTen);
      AddHandler(20, &Queue::OnTwenty);
    }
    // The worker is stopped here, before m_mutex and m_seen are destroyed, because the handlers
    // use both.
    ~Queue() override { StopWorkers(); }
    int32_t OnTen(orb::DMessage* m) { return Record(m, "ten"); }
    int32_t OnTwenty(orb::DMessage* m) { return Record(m, "twenty"); }
    int32_t OnUnhandledMessage(orb::DMessage* m) override { return Record(m, "unhandled"); }
    int32_t Record(orb::DMessage* m, const char* what) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.push_back(std::string(what) + ":" + std::to_string(m->GetMsgId()));
      return 0;
    }
    std::vector<std::string> Seen() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_seen;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
  };
  orb::DRef<Queue> q(new Queue);
  ASSERT_EQ(0, q->Start());
  // The ids come in a different order from the registration, and 30 has no handler. The expected
  // list therefore checks both the lookup by id and the posting order, including the message that
  // goes to the hook.
  for (int32_t id : {20, 30, 10}) {
    orb::DRef<orb::DMessage> m(new orb::DMessage(id));
    ASSERT_EQ(0, q->PostMessage(m.Get()));
  }
  ASSERT_TRUE(WaitFor([&] { return q->Seen().size() == 3; }));
  EXPECT_EQ(std::vector<std::string>({"twenty:20", "unhandled:30", "ten:10"}), q->Seen());
  EXPECT_EQ(0, q->Stop());
}

}  // namespace
