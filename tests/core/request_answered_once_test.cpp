// Every request a module accepts is answered once: answers that meet a
// queue which cannot take them on their way back, and requests caught by a
// module's limit, by its stops and by its restarts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "sink_queue.h"
#include "test_modules.h"

namespace Qovra {
namespace {

using testing_modules::SinkQueue;
using testing_modules::TestModule;

class RequestAnsweredOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_callback = new TestModule(kModuleCallback);
    m_callback->Start();
    m_passage = new SinkQueue();
    m_passage->Start();
  }
  void TearDown() override {
    m_passage->Stop();
    m_callback->Stop();
  }

  static orb::DRef<QOVRAMessage> Request(int32_t seq) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
    msg->GetBody()->m_seq = seq;
    return msg;
  }
  // Pushes reply onto msg's route by sending it through a passing queue.
  void PushOnRoute(QOVRAMessage* msg, orb::DMessageQueue* reply) {
    ASSERT_TRUE(m_passage->PassThrough(msg, reply));
  }

  orb::DRef<TestModule> m_callback;
  orb::DRef<SinkQueue> m_passage;
};

// A queue on the route that cannot take the answer (stopped, or full) must
// not swallow it, or the caller below waits out its whole time-out. The
// answer goes on down the route; a success that the refusing module never
// got to finish is not handed on as one.
TEST_F(RequestAnsweredOnceTest, AnAnswerARouteQueueRefusesGoesOnDownTheRoute) {
  struct Case {
    const char* name;
    bool full;  // else stopped
    int32_t result;
    int32_t delivered;
  };
  const Case cases[] = {
      {"stopped, success", false, kReplyOk, kReplyNotHandled},
      {"stopped, failure", false, kReplyNoDmsSession, kReplyNoDmsSession},
      {"full, success", true, kReplyOk, kReplyNotHandled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = m_callback->Arrivals().size();
    orb::DRef<SinkQueue> middle(new SinkQueue(1));
    orb::DRef<QOVRAMessage> held = QOVRAMessage::Create(kCmdCheckNet);
    orb::DRef<QOVRAMessage> listed = QOVRAMessage::Create(kCmdCheckNet);
    if (c.full) {
      // Its worker holds one message and one more is listed: full.
      middle->Start();
      middle->SetGate(false);
      ASSERT_EQ(QOVRAMessage::Post(held.Get(), middle.Get(), nullptr, false), 0);
      ASSERT_TRUE(middle->WaitForEntered(1));
      ASSERT_EQ(QOVRAMessage::Post(listed.Get(), middle.Get(), nullptr, false), 0);
    }
    orb::DRef<QOVRAMessage> msg = Request(11);
    PushOnRoute(msg.Get(), m_callback.Get());
    PushOnRoute(msg.Get(), middle.Get());

    QOVRAMessage::Response(msg.Get(), c.result);
    ASSERT_TRUE(m_callback->WaitForArrivals(before + 1));
    const auto answer = m_callback->Arrivals()[before];
    EXPECT_EQ(answer.msg, msg.Get());
    EXPECT_EQ(answer.kind, kMsgKindResponse);
    EXPECT_EQ(answer.result, c.delivered);
    EXPECT_EQ(answer.routeSize, 0u);
    if (c.full) {
      // Whatever was listed comes before a last notice: the answer is not.
      middle->SetGate(true);
      ASSERT_TRUE(middle->WaitForEntered(2));
      orb::DRef<QOVRAMessage> marker = QOVRAMessage::Create(kCmdCheckNet);
      ASSERT_EQ(QOVRAMessage::Post(marker.Get(), middle.Get(), nullptr, false), 0);
      ASSERT_TRUE(middle->WaitForEntered(3));
      middle->Stop();
      EXPECT_EQ(middle->Kinds(), (std::vector<int32_t>(3, kMsgKindNotify)));
    }
  }
}

// A route whose every queue refuses ends empty, without a loop and with
// each queue reference given back.
TEST_F(RequestAnsweredOnceTest, AnAnswerNoQueueTakesEndsWithAnEmptyRoute) {
  orb::DRef<TestModule> a(new TestModule());
  orb::DRef<TestModule> b(new TestModule());
  const int32_t aRefs = a->GetRefCount();
  const int32_t bRefs = b->GetRefCount();
  orb::DRef<QOVRAMessage> msg = Request(3);
  PushOnRoute(msg.Get(), a.Get());
  PushOnRoute(msg.Get(), b.Get());
  QOVRAMessage::Response(msg.Get(), kReplyOk);
  EXPECT_TRUE(msg->GetRoute().empty());
  EXPECT_EQ(a->GetRefCount(), aRefs);
  EXPECT_EQ(b->GetRefCount(), bRefs);
  EXPECT_EQ(msg->GetRefCount(), 1);
}

// A forward the target refuses parks nothing, and takes nothing away: a
// request already parked under that sequence still waits there.
TEST_F(RequestAnsweredOnceTest, ARefusedForwardLeavesTheWaitingTableAsItWas) {
  orb::DRef<TestModule> module(new TestModule());  // not started: the test is its only thread
  orb::DRef<TestModule> stopped(new TestModule());
  orb::DRef<QOVRAMessage> parked = Request(5);
  orb::DRef<QOVRAMessage> passed = Request(5);
  ASSERT_EQ(module->AddWaitingMsg(5, parked.Get()), 0);
  EXPECT_EQ(module->ForwardMsg(5, passed.Get(), stopped.Get()), -1);
  EXPECT_EQ(passed->GetRefCount(), 1);
  orb::DRef<QOVRAMessage> out;
  ASSERT_EQ(module->PopWaitingMsg(5, out), 0);
  EXPECT_EQ(out.Get(), parked.Get());
}

TEST_F(RequestAnsweredOnceTest, AModuleRefusesTheMessageBeyondItsLimitAndTheRouteStays) {
  // The worker is held inside the first request until the test lets go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  orb::DRef<TestModule> module(new TestModule());
  module->SetRequestHandler([released](TestModule&, QOVRAMessage*) {
    released.wait();
    return kReplyOk;
  });
  module->Start();
  orb::DRef<QOVRAMessage> busy = Request(1);
  ASSERT_EQ(QOVRAMessage::Post(busy.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(module->WaitForArrivals(1));  // its worker is held inside it
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdCheckNet);
  int32_t listed = 0;
  while (listed < QOVRAModule::kMaxQueueLength &&
         QOVRAMessage::Post(notice.Get(), module.Get(), nullptr, false) == 0)
    ++listed;
  EXPECT_EQ(listed, QOVRAModule::kMaxQueueLength);
  orb::DRef<QOVRAMessage> refused = Request(2);
  EXPECT_EQ(QOVRAMessage::Post(refused.Get(), module.Get(), m_callback.Get(), false),
            orb::DMessageQueue::kFull);
  EXPECT_TRUE(refused->GetRoute().empty());
  EXPECT_EQ(refused->GetRefCount(), 1);
  release.set_value();
  module->Stop();
}

// Requests posted from several threads while the module is stopped and
// started again: each one a post accepted is answered exactly once, by
// its handler, by the stop (parked ones), or after the restart (listed
// ones); none is answered twice or lost.
TEST_F(RequestAnsweredOnceTest, EveryAcceptedRequestIsAnsweredOnceAcrossStopAndRestart) {
  orb::DRef<TestModule> module(new TestModule());
  module->SetRequestHandler([](TestModule& self, QOVRAMessage* m) {
    const int32_t seq = m->GetBody()->m_seq;
    return seq % 2 ? self.AddWaitingMsg(seq, m) : 7;  // odd ones wait for a "server"
  });
  module->Start();
  constexpr int kThreads = 4;
  constexpr int kEach = 300;
  std::atomic<int32_t> nextSeq{0};
  std::atomic<int32_t> accepted{0};
  std::atomic<int32_t> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        orb::DRef<QOVRAMessage> msg = Request(++nextSeq);
        if (QOVRAMessage::Post(msg.Get(), module.Get(), m_callback.Get(), false) == 0) ++accepted;
      }
      ++finished;
    });
  }
  // Stopped and started again for as long as the posters run.
  for (int round = 0; round < 3 || finished.load() < kThreads; ++round) {
    ASSERT_EQ(module->Stop(), 0);
    ASSERT_EQ(module->Start(), 0);
  }
  for (auto& thread : threads) thread.join();
  // Whatever is still listed is handled before a last marker request.
  orb::DRef<QOVRAMessage> marker = Request(0);
  ASSERT_EQ(QOVRAMessage::Post(marker.Get(), module.Get(), m_callback.Get(), false), 0);
  const size_t total = static_cast<size_t>(accepted.load()) + 1;
  ASSERT_TRUE(module->WaitForArrivals(total));
  ASSERT_EQ(module->Stop(), 0);  // answers the parked ones
  ASSERT_TRUE(m_callback->WaitForArrivals(total));
  EXPECT_EQ(module->Arrivals().size(), total);  // none handled twice
  std::set<int32_t> seen;
  for (const auto& answer : m_callback->Arrivals()) {
    EXPECT_TRUE(seen.insert(answer.seq).second) << "answered twice: " << answer.seq;
    EXPECT_EQ(answer.kind, kMsgKindResponse);
    EXPECT_EQ(answer.result, answer.seq % 2 ? kReplyNotHandled : 7) << answer.seq;
    EXPECT_EQ(answer.routeSize, 0u);
  }
  EXPECT_EQ(seen.size(), total);
  EXPECT_EQ(module->GetWaitingCount(), 0);
}

// Two threads stopping one module (the entity at tear-down, and a module
// that stops the modules depending on its connection): neither returns
// while the worker is still inside a message, so neither walks the waiting
// table beside it, and each parked request is answered once.
TEST_F(RequestAnsweredOnceTest, ASecondStopWaitsForTheWorkerAsTheFirstDoes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> handlerDone{false};
  orb::DRef<TestModule> module(new TestModule());
  module->SetRequestHandler([released, &handlerDone](TestModule& self, QOVRAMessage* m) {
    const int32_t seq = m->GetBody()->m_seq;
    if (seq == 2) {
      released.wait();
      self.AddWaitingMsg(seq, m);
      handlerDone = true;
      return 0;
    }
    return self.AddWaitingMsg(seq, m);
  });
  module->Start();
  orb::DRef<QOVRAMessage> parked = Request(1);
  orb::DRef<QOVRAMessage> held = Request(2);
  ASSERT_EQ(QOVRAMessage::Post(parked.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_EQ(QOVRAMessage::Post(held.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(module->WaitForArrivals(2));  // the worker is inside the second

  std::thread first([&] { module->Stop(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (module->IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_FALSE(module->IsRunning());  // the first stop is under way
  std::atomic<bool> secondEntered{false};
  std::atomic<bool> workerDoneAtReturn{false};
  std::thread second([&] {
    secondEntered = true;
    module->Stop();
    workerDoneAtReturn = handlerDone.load();
  });
  while (!secondEntered.load()) std::this_thread::yield();
  // Lets a second stop that returns early show it; a sound one waits anyway.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  release.set_value();
  first.join();
  second.join();
  EXPECT_TRUE(workerDoneAtReturn.load());
  ASSERT_TRUE(m_callback->WaitForArrivals(2));
  const auto answers = m_callback->Arrivals();
  EXPECT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) EXPECT_EQ(answer.result, kReplyNotHandled);
  EXPECT_EQ(module->GetWaitingCount(), 0);
}

}  // namespace
}  // namespace Qovra
