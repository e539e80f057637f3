// Message queue and timer figures, each beside a plain baseline doing the
// same work in the same binary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "base/d_message_queue.h"
#include "base/d_timer_mgr.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kModuleQueueLength = 65536;
constexpr int kBatch = 200000;
constexpr int kRoundTrips = 2000;

using Handler = std::function<void(orb::DMessage*)>;

// The queue under test, with the handler as a function.
class FuncQueue : public orb::DMessageQueue {
 public:
  // The base gets the same length that the baseline checks by hand, so both queues refuse posts at
  // 65,536 waiting messages.
  explicit FuncQueue(Handler fn) : orb::DMessageQueue(kModuleQueueLength), m_fn(std::move(fn)) {}
  int32_t OnMessage(orb::DMessage* msg) override {
    m_fn(msg);
    return 0;
  }

 protected:
  // Stops the workers here and not in the base, because m_fn is destroyed right after this body
  // and a worker still inside OnMessage would call through it. Protected, so the object ends
  // through Release and not through a plain delete.
  ~FuncQueue() override { StopWorkers(); }

 private:
  Handler m_fn;
};

// The baseline: std::mutex + std::condition_variable + std::deque, one
// worker, the same bound and the same counted messages.
class MutexDequeQueue {
 public:
  explicit MutexDequeQueue(Handler fn) : m_fn(std::move(fn)), m_worker([this] { Loop(); }) {}
  ~MutexDequeQueue() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the mutex so that the worker cannot test its predicate, miss the change and then
      // sleep through the notify, which would leave join waiting for ever.
      m_stop = true;
    }
    m_cond.notify_one();
    m_worker.join();
  }
  int32_t PostMessage(orb::DMessage* msg) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A full list leaves the message untaken and the nonzero result makes PostUntilTaken try
      // again.
      if (m_list.size() >= static_cast<size_t>(kModuleQueueLength)) return -2;
      m_list.emplace_back(msg);
    }
    m_cond.notify_one();
    return 0;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_cond.wait(lock, [this] { return m_stop || !m_list.empty(); });
      // Stop wins over waiting messages: whatever is still listed is dropped unhandled with the
      // deque, so callers wait for their own count before they destroy the queue.
      if (m_stop) return;
      orb::DRef<orb::DMessage> msg(std::move(m_list.front()));
      m_list.pop_front();
      // The handler runs unlocked so that posters are not held up by it. The message reference is
      // also given up before the lock is taken again, which keeps that cost out of the critical
      // section.
      lock.unlock();
      m_fn(msg.Get());
      msg.Release();
      lock.lock();
    }
  }

  Handler m_fn;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<orb::DRef<orb::DMessage>> m_list;
  bool m_stop = false;
  // Declared last because members are initialised in this order: Loop starts at once and uses the
  // mutex, condition, list and stop flag, which must exist by then.
  std::thread m_worker;
};

// A post refused for a full list is retried: the poster waits for room.
template <class Queue>
void PostUntilTaken(Queue* q, orb::DMessage* msg) {
  while (q->PostMessage(msg) != 0) std::this_thread::yield();
}

template <class Queue>
Queue* MakeQueue(Handler fn);
template <>
FuncQueue* MakeQueue<FuncQueue>(Handler fn) {
  auto* q = new FuncQueue(std::move(fn));
  // This reference belongs to the raw pointer handed out; DropQueue gives it back with Release.
  q->AddRef();
  q->Start();
  return q;
}
template <>
MutexDequeQueue* MakeQueue<MutexDequeQueue>(Handler fn) {
  return new MutexDequeQueue(std::move(fn));
}
void DropQueue(FuncQueue* q) {
  // Stop comes before Release because the handlers capture locals of the benchmark by reference,
  // and none may run once that function returns.
  q->Stop();
  q->Release();
}
void DropQueue(MutexDequeQueue* q) { delete q; }

// kBatch messages from state.range(0) producers to one worker, until all
// are handled.
template <class Queue>
void PostHandle(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  std::atomic<int64_t> handled{0};
  Queue* q = MakeQueue<Queue>([&](orb::DMessage*) { handled.fetch_add(1, std::memory_order_relaxed); });
  // One message is posted over and over, so allocation is not measured. The same pointer can be
  // queued many times at once, so handlers must not change it.
  orb::DRef<orb::DMessage> msg(new orb::DMessage(1));
  int64_t expected = 0;
  for (auto _ : state) {
    // A running total, since handled is never reset: after the third batch the wait is for
    // 600,000.
    expected += kBatch;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
      threads.emplace_back([&] {
        // The producer count must divide kBatch. Four producers post 50,000 each, but three would
        // post 199,998 in all and the wait below would never end.
        for (int i = 0; i < kBatch / producers; ++i) PostUntilTaken(q, msg.Get());
      });
    for (auto& t : threads) t.join();
    while (handled.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  DropQueue(q);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_DMessageQueue_PostHandle(benchmark::State& state) { PostHandle<FuncQueue>(state); }
void BM_Baseline_MutexDeque_PostHandle(benchmark::State& state) {
  PostHandle<MutexDequeQueue>(state);
}
// Real time is used because the work happens on the producer and worker threads, which the
// benchmark thread's own CPU time does not show.
BENCHMARK(BM_DMessageQueue_PostHandle)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MutexDeque_PostHandle)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// A message to queue A whose handler posts back to B, whose handler posts
// to A again: kRoundTrips round trips per iteration.
template <class Queue>
void PingPong(benchmark::State& state) {
  std::atomic<int> left{0};
  std::atomic<bool> done{false};
  Queue* a = nullptr;
  Queue* b = nullptr;
  // Captures the variable a, which is still null here; that holds because nothing is posted until
  // both queues exist.
  b = MakeQueue<Queue>([&](orb::DMessage* m) { PostUntilTaken(a, m); });
  a = MakeQueue<Queue>([&](orb::DMessage* m) {
    // fetch_sub returns the value before the subtraction. With 2,000 to go, the first 1,999
    // messages here see 2,000 down to 2 and go back to b; the last sees 1 and ends the chain, so
    // this handler runs once per round trip.
    if (left.fetch_sub(1, std::memory_order_acq_rel) > 1)
      PostUntilTaken(b, m);
    else
      done.store(true, std::memory_order_release);
  });
  orb::DRef<orb::DMessage> msg(new orb::DMessage(1));
  for (auto _ : state) {
    // Both resets come before the post that starts the chain. The previous chain has ended by now,
    // as setting done was its last step.
    left.store(kRoundTrips);
    done.store(false);
    PostUntilTaken(b, msg.Get());
    while (!done.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  // The queues can go one after the other because no message is travelling once done was seen;
  // otherwise b's handler could post to a deleted queue.
  DropQueue(a);
  DropQueue(b);
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
  // The rate is trips per second and the inversion makes it seconds per trip: 2,000 trips in 10 ms
  // give 0.000005, shown with a micro suffix.
  state.counters["round_trip_us"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kRoundTrips),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void BM_DMessageQueue_PingPong(benchmark::State& state) { PingPong<FuncQueue>(state); }
void BM_Baseline_MutexDeque_PingPong(benchmark::State& state) { PingPong<MutexDequeQueue>(state); }
BENCHMARK(BM_DMessageQueue_PingPong)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MutexDeque_PingPong)->UseRealTime()->Unit(benchmark::kMillisecond);

// Timers: 10,000 periodic timers of mixed periods; how late each callback
// fires against its own schedule (a late timer restarts its period from the
// fire, as the manager does).
constexpr int kTimers = 10000;
constexpr int32_t kPeriodsMs[] = {10, 20, 50, 100, 250, 500};
constexpr int kFireSeconds = 3;

int64_t NowUs() { return platform::PerfCounter() / 1000; }

// Has no lock of its own: the timer thread alone calls Record, and Report runs after that thread
// was joined.
struct Lateness {
  std::vector<int64_t> dueUs;  // per timer
  std::vector<int32_t> periodMs;
  std::vector<int64_t> samplesUs;
  void Record(int index, int64_t firedUs) {
    samplesUs.push_back(firedUs - dueUs[index]);
    // With a 10 ms period and a due time of 10,000, a fire at 10,300 records 300 and the next is
    // due at 20,000. A fire at 25,000 has passed 20,000 too, so the next is due at 35,000 and the
    // missed one is not counted.
    int64_t next = dueUs[index] + periodMs[index] * 1000;
    if (next < firedUs) next = firedUs + periodMs[index] * 1000;
    dueUs[index] = next;
  }
  void Report(benchmark::State& state) {
    // With no samples the percentile indexes below would read past the end, so no counters are
    // set.
    if (samplesUs.empty()) return;
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["late_p50_us"] = static_cast<double>(samplesUs[samplesUs.size() / 2]);
    state.counters["late_p99_us"] = static_cast<double>(samplesUs[samplesUs.size() * 99 / 100]);
    state.counters["fires"] = static_cast<double>(samplesUs.size());
  }
};

class TimedOwner : public orb::DRefObj {
 public:
  explicit TimedOwner(Lateness* lateness) : m_handler(this, lateness) {}
  orb::DTimerHandler* Handler() { return &m_handler; }
  int m_indexBase = 0;

 private:
  class TimerHandler : public orb::DTimerHandler {
   public:
    TimerHandler(TimedOwner* owner, Lateness* lateness)
        : orb::DTimerHandler(owner), m_lateness(lateness) {}
    // Timer ids are 1..kTimers in registration order: id - 1 is the index.
    int32_t OnTimer(int32_t id) override {
      m_lateness->Record(id - 1, NowUs());
      return 0;
    }
    Lateness* m_lateness;
  };
  TimerHandler m_handler;
};

void BM_DTimerMgr_Fire(benchmark::State& state) {
  for (auto _ : state) {
    Lateness lateness;
    lateness.dueUs.resize(kTimers);
    lateness.periodMs.resize(kTimers);
    orb::DRef<TimedOwner> owner(new TimedOwner(&lateness));
    {
      // Inner scope, so the manager is gone before the owner and the samples its callbacks write
      // to, and before Report reads them.
      orb::DTimerMgr mgr;
      for (int i = 0; i < kTimers; ++i) {
        const int32_t period = kPeriodsMs[i % (sizeof kPeriodsMs / sizeof kPeriodsMs[0])];
        lateness.periodMs[i] = period;
        const int32_t id = mgr.RegisterHandler(owner->Handler());
        // Written before SetTimer, so that a callback finds its due time however soon it fires.
        lateness.dueUs[id - 1] = NowUs() + period * 1000;
        mgr.SetTimer(id, period);
      }
      std::this_thread::sleep_for(std::chrono::seconds(kFireSeconds));
    }  // the destructor joins the timer thread
    state.PauseTiming();
    lateness.Report(state);
    state.ResumeTiming();
  }
}
// One iteration already lasts over three seconds, and a second would overwrite the counters of the
// first.
BENCHMARK(BM_DTimerMgr_Fire)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline timer thread: a binary heap of due times and a condition
// variable waiting until the earliest, the same timers and the same rule.
void BM_Baseline_PriorityQueue_Fire(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Lateness lateness;
    lateness.dueUs.resize(kTimers);
    lateness.periodMs.resize(kTimers);
    struct Entry {
      Clock::time_point due;
      uint64_t seq;
      int index;
      // std::greater turns the queue into a min-heap on the due time; equal times fire in the
      // order they were pushed.
      bool operator>(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    uint64_t seq = 0;
    std::thread worker([&] {
      std::unique_lock<std::mutex> lock(m);
      while (!stop) {
        if (heap.empty()) {
          cv.wait(lock);
          continue;
        }
        const auto now = Clock::now();
        if (heap.top().due > now) {
          // Also wakes early on a notify or for no reason, so the loop starts over and tests stop,
          // the heap and the time again.
          cv.wait_until(lock, heap.top().due);
          continue;
        }
        Entry e = heap.top();
        heap.pop();
        const auto period = std::chrono::milliseconds(lateness.periodMs[e.index]);
        e.due = e.due + period < now ? now + period : e.due + period;
        e.seq = seq++;
        // Pushed back before the callback runs, so the heap holds each timer whenever the lock is
        // free.
        heap.push(e);
        lock.unlock();
        lateness.Record(e.index, NowUs());
        lock.lock();
      }
    });
    {
      // Held for the whole fill: the worker cannot fire, or read the lateness vectors, until the
      // last timer is in.
      std::lock_guard<std::mutex> lock(m);
      for (int i = 0; i < kTimers; ++i) {
        const int32_t period = kPeriodsMs[i % (sizeof kPeriodsMs / sizeof kPeriodsMs[0])];
        lateness.periodMs[i] = period;
        lateness.dueUs[i] = NowUs() + period * 1000;
        heap.push(Entry{Clock::now() + std::chrono::milliseconds(period), seq++, i});
      }
    }
    // Matters only if the worker already sleeps on the empty heap; one that starts later finds the
    // heap filled and does not wait for this.
    cv.notify_one();
    std::this_thread::sleep_for(std::chrono::seconds(kFireSeconds));
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    cv.notify_one();
    worker.join();
    state.PauseTiming();
    lateness.Report(state);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Baseline_PriorityQueue_Fire)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
