#include "base/d_timer_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "test_util.h"

namespace {

using base_test::Gate;
using base_test::ScopedFakeClock;
using base_test::WaitFor;

// Records (id, clock) of every fire, in order.
struct FireLog {
  void Add(int32_t id) {
    std::lock_guard<std::mutex> lock(m);
    fires.emplace_back(id, platform::TickCountMs());
  }
  std::vector<std::pair<int32_t, uint32_t>> Get() {
    std::lock_guard<std::mutex> lock(m);
    return fires;
  }
  size_t Count() { return Get().size(); }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const auto& f : Get()) ids.push_back(f.first);
    return ids;
  }
  std::mutex m;
  std::vector<std::pair<int32_t, uint32_t>> fires;
};

// A module-like owner with an embedded handler.
class Module : public orb::DRefObj {
 public:
  Module(FireLog* log, std::atomic<int>* deaths = nullptr) : m_handler(this, log), m_deaths(deaths) {}
  orb::DTimerHandler* Handler() { return &m_handler; }
  std::function<void(int32_t)> m_onTimer;  // runs after the fire is logged
  std::function<void()> m_onDestroy;

 protected:
  ~Module() override {
    if (m_onDestroy) m_onDestroy();
    if (m_deaths != nullptr) ++*m_deaths;
  }

 private:
  class TimerHandler : public orb::DTimerHandler {
   public:
    TimerHandler(Module* owner, FireLog* log) : orb::DTimerHandler(owner), m_module(owner), m_log(log) {}
    int32_t OnTimer(int32_t id) override {
      m_log->Add(id);
      if (m_module->m_onTimer) m_module->m_onTimer(id);
      return 0;
    }
    Module* m_module;
    FireLog* m_log;
  };
  TimerHandler m_handler;
  std::atomic<int>* m_deaths;
};

TEST(DTimerMgr, RegistrationArmingAndKillCodes) {
  ScopedFakeClock clock;
  FireLog log;
  orb::DRef<Module> module(new Module(&log));
  orb::DTimerMgr mgr;
  EXPECT_EQ(-1, mgr.RegisterHandler(nullptr));
  const int32_t a = mgr.RegisterHandler(module->Handler());
  const int32_t b = mgr.RegisterHandler(module->Handler());
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  EXPECT_EQ(3, module->GetRefCount());  // ours and one per registration

  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(a, 0));
  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(a, -5));
  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(99, 10));
  EXPECT_EQ(0, mgr.SetTimer(a, 30));  // still registered after the refusals
  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(a, 10));  // already armed

  EXPECT_EQ(-1, mgr.KillTimer(b));  // registered, never armed
  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(b, 10));
  EXPECT_EQ(2, module->GetRefCount());

  // The first period holds: fires at +30 and +60, not every 10.
  const uint32_t t0 = platform::TickCountMs();
  clock->Advance(30);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
  clock->Advance(30);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 2; }));
  const auto fires = log.Get();
  EXPECT_EQ(t0 + 30, fires[0].second);
  EXPECT_EQ(t0 + 60, fires[1].second);

  EXPECT_EQ(0, mgr.KillTimer(a));
  EXPECT_EQ(-1, mgr.KillTimer(a));
  EXPECT_EQ(orb::DTimerMgr::kBadTimer, mgr.SetTimer(a, 10));
  EXPECT_EQ(1, module->GetRefCount());
}

TEST(DTimerMgr, EqualDueTimesFireInArmingOrder) {
  ScopedFakeClock clock;
  FireLog log;
  orb::DRef<Module> module(new Module(&log));
  orb::DTimerMgr mgr;
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(mgr.RegisterHandler(module->Handler()));
  for (int32_t id : {ids[3], ids[0], ids[4], ids[1], ids[2]}) ASSERT_EQ(0, mgr.SetTimer(id, 10));
  clock->Advance(10);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 5; }));
  EXPECT_EQ(std::vector<int32_t>({ids[3], ids[0], ids[4], ids[1], ids[2]}), log.Ids());
}

TEST(DTimerMgr, DueTimesAcrossTheClockWrapFireInOrder) {
  ScopedFakeClock clock;
  FireLog log;
  orb::DRef<Module> module(new Module(&log));
  clock->SetTick(0xFFFFFFFFu - 5);
  orb::DTimerMgr mgr;
  const int32_t before = mgr.RegisterHandler(module->Handler());
  const int32_t after = mgr.RegisterHandler(module->Handler());
  ASSERT_EQ(0, mgr.SetTimer(after, 10));   // due at 4, after the wrap
  ASSERT_EQ(0, mgr.SetTimer(before, 3));   // due at 0xFFFFFFFD
  clock->Advance(4);                       // 0xFFFFFFFE
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 1; }));
  clock->Advance(6);                       // 4
  ASSERT_TRUE(WaitFor([&] {
    const auto ids = log.Ids();
    return std::find(ids.begin(), ids.end(), after) != ids.end();
  }));
  const auto fires = log.Get();
  EXPECT_EQ(before, fires[0].first);
  EXPECT_EQ(0xFFFFFFFEu, fires[0].second);
  EXPECT_EQ(after, fires.back().first);
  EXPECT_EQ(4u, fires.back().second);
}

TEST(DTimerMgr, ALateTimerFiresOnceThenEveryPeriodFromThen) {
  ScopedFakeClock clock;
  FireLog log;
  Gate gate;
  orb::DRef<Module> module(new Module(&log));
  module->m_onTimer = [&](int32_t) {
    if (log.Count() == 1) gate.Pass();  // the first call blocks for 3 periods
  };
  orb::DTimerMgr mgr;
  const int32_t id = mgr.RegisterHandler(module->Handler());
  const uint32_t t0 = platform::TickCountMs();
  ASSERT_EQ(0, mgr.SetTimer(id, 10));
  clock->Advance(10);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
  clock->Advance(30);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(2u, log.Count());  // no catching up
  clock->Advance(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(2u, log.Count());
  clock->Advance(1);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 3; }));
  const auto fires = log.Get();
  EXPECT_EQ(t0 + 10, fires[0].second);
  EXPECT_EQ(t0 + 40, fires[1].second);
  EXPECT_EQ(t0 + 50, fires[2].second);
}

TEST(DTimerMgr, AKillRacingAnArmingNeverLeavesATimerArmed) {
  FireLog log;
  orb::DRef<Module> module(new Module(&log));
  orb::DTimerMgr mgr;
  constexpr int kRounds = 2000;
  std::atomic<int> round{-1};
  std::atomic<int> done{0};
  std::atomic<int32_t> id{0};
  std::thread arming([&] {
    for (int r = 0; r < kRounds; ++r) {
      while (round.load() != r) std::this_thread::yield();
      mgr.SetTimer(id.load(), 1);
      ++done;
    }
  });
  std::thread killing([&] {
    for (int r = 0; r < kRounds; ++r) {
      while (round.load() != r) std::this_thread::yield();
      mgr.KillTimer(id.load());
      ++done;
    }
  });
  int zombies = 0;
  for (int r = 0; r < kRounds; ++r) {
    id = mgr.RegisterHandler(module->Handler());
    round = r;
    while (done.load() != 2 * (r + 1)) std::this_thread::yield();
    // Whatever the interleaving, the id is gone once both calls returned.
    if (mgr.KillTimer(id.load()) == 0) ++zombies;
  }
  arming.join();
  killing.join();
  EXPECT_EQ(0, zombies);
  EXPECT_EQ(1, module->GetRefCount());
}

// A module kills its timer from its own OnTimer and, as modules restart a
// timer, arms a fresh id there. The killed id never fires again; the last
// reference to the module, held only for the call, goes once it returns.
TEST(DTimerMgr, KillInsideItsOwnCallbackEndsItAndReleasesTheOwnerAfterTheCall) {
  ScopedFakeClock clock;
  FireLog log;
  std::atomic<int> deaths{0};
  std::atomic<int32_t> killed{99};
  std::atomic<int32_t> first{0};
  std::atomic<int32_t> fresh{0};
  std::atomic<bool> aliveInCall{false};
  std::atomic<bool> rearmed{false};
  orb::DTimerMgr mgr;  // after what its callbacks touch: it joins its thread first
  {
    orb::DRef<Module> module(new Module(&log, &deaths));
    Module* raw = module.Get();
    raw->m_onTimer = [&, raw](int32_t id) {
      if (id != first.load()) return;
      killed = mgr.KillTimer(id);
      aliveInCall = deaths.load() == 0;
      fresh = mgr.RegisterHandler(raw->Handler());
      mgr.SetTimer(fresh.load(), 5);
      rearmed = true;
    };
    first = mgr.RegisterHandler(module->Handler());
    ASSERT_EQ(0, mgr.SetTimer(first.load(), 10));
  }
  clock->Advance(10);
  ASSERT_TRUE(WaitFor([&] { return rearmed.load(); }));
  EXPECT_EQ(0, killed.load());
  EXPECT_TRUE(aliveInCall.load());
  clock->Advance(5);
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 2; }));
  EXPECT_EQ(std::vector<int32_t>({first.load(), fresh.load()}), log.Ids());
  EXPECT_EQ(0, mgr.KillTimer(fresh.load()));
  // The fresh id's reference was the last but for the one a fire may hold.
  ASSERT_TRUE(WaitFor([&] { return deaths.load() == 1; }));
  clock->Advance(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(2u, log.Count());
}

TEST(DTimerMgr, DestroyingWithArmedTimersEndsTheThreadAndReleasesHandlersAfterwards) {
  FireLog log;
  std::atomic<int> deaths{0};
  std::atomic<int32_t> killFromDestructor{99};
  auto mgr = std::make_unique<orb::DTimerMgr>();
  {
    orb::DRef<Module> a(new Module(&log, &deaths));
    orb::DRef<Module> b(new Module(&log, &deaths));
    orb::DTimerMgr* raw = mgr.get();
    // A module whose destructor kills its timer, as modules do.
    const int32_t bid = mgr->RegisterHandler(b->Handler());
    b->m_onDestroy = [&, raw, bid] { killFromDestructor = raw->KillTimer(bid); };
    ASSERT_EQ(0, mgr->SetTimer(mgr->RegisterHandler(a->Handler()), 1));
    ASSERT_EQ(0, mgr->SetTimer(bid, 1));
    ASSERT_EQ(0, mgr->SetTimer(mgr->RegisterHandler(a->Handler()), 2));
  }
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 10; }));
  EXPECT_EQ(0, deaths.load());  // the manager holds them
  mgr.reset();
  EXPECT_EQ(2, deaths.load());
  EXPECT_EQ(-1, killFromDestructor.load());
  const size_t fired = log.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fired, log.Count());
}

// The owner of the manager may be torn down from a timer callback: the
// manager cannot join its own thread, which then ends without touching it.
TEST(DTimerMgr, DestroyedFromItsOwnCallbackEndsTheThreadWithoutTouchingIt) {
  // Nothing fires before both timers are armed: the first fire frees the
  // manager this thread arms them on.
  ScopedFakeClock clock;
  FireLog log;
  std::atomic<int> deaths{0};
  std::atomic<orb::DTimerMgr*> mgr{new orb::DTimerMgr};
  std::atomic<bool> destroyed{false};
  {
    orb::DRef<Module> module(new Module(&log, &deaths));
    module->m_onTimer = [&](int32_t) {
      orb::DTimerMgr* self = mgr.exchange(nullptr);
      if (self == nullptr) return;
      delete self;
      destroyed = true;
    };
    orb::DTimerMgr* raw = mgr.load();
    ASSERT_EQ(0, raw->SetTimer(raw->RegisterHandler(module->Handler()), 1));
    ASSERT_EQ(0, raw->SetTimer(raw->RegisterHandler(module->Handler()), 1));
  }
  clock->Advance(1);
  ASSERT_TRUE(WaitFor([&] { return destroyed.load() && deaths.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(1u, log.Count());
}

}  // namespace
