#include "core/qovra_module.h"

#include <gtest/gtest.h>

#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "test_modules.h"

namespace Qovra {
namespace {

using testing_modules::TestModule;

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_callback = new TestModule(kModuleCallback);
    m_callback->Start();
  }
  void TearDown() override { m_callback->Stop(); }

  orb::DRef<QOVRAMessage> Request(int32_t seq) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
    msg->GetBody()->m_seq = seq;
    return msg;
  }

  orb::DRef<TestModule> m_callback;
};

TEST_F(ModuleTest, AModuleWithoutHandlersAnswersNotHandled) {
  orb::DRef<TestModule> module(new TestModule());
  module->Start();
  orb::DRef<QOVRAMessage> msg = Request(3);
  ASSERT_EQ(QOVRAMessage::Post(msg.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(m_callback->WaitForArrivals(1));
  const auto answer = m_callback->Arrivals()[0];
  EXPECT_EQ(answer.msg, msg.Get());
  EXPECT_EQ(answer.kind, kMsgKindResponse);
  EXPECT_EQ(answer.result, kReplyNotHandled);
  EXPECT_EQ(answer.seq, 3);
  EXPECT_EQ(answer.routeSize, 0u);
  module->Stop();
}

TEST_F(ModuleTest, AHandlerThatKeepsTheRequestSendsNoAnswer) {
  orb::DRef<TestModule> module(new TestModule());
  module->SetRequestHandler([](TestModule&, QOVRAMessage* msg) {
    return msg->GetBody()->m_seq == 1 ? 0 : 33;
  });
  module->Start();
  orb::DRef<QOVRAMessage> kept = Request(1);
  orb::DRef<QOVRAMessage> answered = Request(2);
  ASSERT_EQ(QOVRAMessage::Post(kept.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_EQ(QOVRAMessage::Post(answered.Get(), module.Get(), m_callback.Get(), false), 0);
  // Handled in order: had the first been answered, it would be here first.
  ASSERT_TRUE(m_callback->WaitForArrivals(1));
  const auto arrivals = m_callback->Arrivals();
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0].msg, answered.Get());
  EXPECT_EQ(arrivals[0].result, 33);
  module->Stop();
}

TEST_F(ModuleTest, NoticesAndOtherKindsAreNotAnswered) {
  orb::DRef<TestModule> module(new TestModule());
  module->Start();
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdVideoExpction);
  ASSERT_EQ(QOVRAMessage::Post(notice.Get(), module.Get(), nullptr, false), 0);
  orb::DRef<QOVRAMessage> odd = Request(4);
  odd->GetBody()->m_kind = 7;
  ASSERT_EQ(module->PostMessage(odd.Get()), 0);
  orb::DRef<QOVRAMessage> bodiless = QOVRAMessage::Create(1);
  ASSERT_EQ(module->PostMessage(bodiless.Get()), 0);
  orb::DRef<QOVRAMessage> last = QOVRAMessage::Create(kCmdVideoExpction);
  ASSERT_EQ(QOVRAMessage::Post(last.Get(), module.Get(), nullptr, false), 0);

  ASSERT_TRUE(module->WaitForArrivals(2));
  const auto arrivals = module->Arrivals();
  ASSERT_EQ(arrivals.size(), 2u);  // the odd kind and the bodiless one reach no handler
  EXPECT_EQ(arrivals[0].msg, notice.Get());
  EXPECT_EQ(arrivals[1].msg, last.Get());
  module->Stop();
  EXPECT_TRUE(m_callback->Arrivals().empty());
}

// A first module passes the request to a second and answers after it; the
// answers retrace the route last in, first out.
TEST_F(ModuleTest, AForwardedRequestComesBackThroughEachModuleInTurn) {
  orb::DRef<TestModule> first(new TestModule());
  orb::DRef<TestModule> second(new TestModule());
  second->SetRequestHandler([](TestModule&, QOVRAMessage*) { return 7; });
  first->SetRequestHandler([&](TestModule& self, QOVRAMessage* msg) {
    EXPECT_EQ(self.ForwardMsg(msg->GetBody()->m_seq, msg, second.Get()), 0);
    return 0;
  });
  first->SetResponseHandler([](TestModule& self, QOVRAMessage* msg) {
    orb::DRef<QOVRAMessage> parked;
    EXPECT_EQ(self.PopWaitingMsg(msg->GetBody()->m_seq, parked), 0);
    EXPECT_EQ(parked.Get(), msg);
    QOVRAMessage::Response(msg, 9);
    return 0;
  });
  first->Start();
  second->Start();

  orb::DRef<QOVRAMessage> msg = Request(42);
  ASSERT_EQ(QOVRAMessage::Post(msg.Get(), first.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(m_callback->WaitForArrivals(1));

  const auto atFirst = first->Arrivals();
  ASSERT_EQ(atFirst.size(), 2u);
  EXPECT_EQ(atFirst[0].kind, kMsgKindRequest);
  EXPECT_EQ(atFirst[0].routeSize, 1u);
  EXPECT_EQ(atFirst[1].kind, kMsgKindResponse);
  EXPECT_EQ(atFirst[1].result, 7);
  EXPECT_EQ(atFirst[1].routeSize, 1u);
  const auto atSecond = second->Arrivals();
  ASSERT_EQ(atSecond.size(), 1u);
  EXPECT_EQ(atSecond[0].routeSize, 2u);
  const auto atEnd = m_callback->Arrivals()[0];
  EXPECT_EQ(atEnd.msg, msg.Get());
  EXPECT_EQ(atEnd.kind, kMsgKindResponse);
  EXPECT_EQ(atEnd.result, 9);
  EXPECT_EQ(atEnd.seq, 42);
  EXPECT_EQ(atEnd.routeSize, 0u);

  first->Stop();
  second->Stop();
  EXPECT_EQ(first->GetWaitingCount(), 0);
}

TEST_F(ModuleTest, WaitingTableReplacesBySequenceAndPopsOnce) {
  orb::DRef<TestModule> module(new TestModule());  // not started: the test is its only thread
  orb::DRef<QOVRAMessage> a = Request(1);
  orb::DRef<QOVRAMessage> b = Request(1);
  EXPECT_EQ(module->AddWaitingMsg(5, a.Get()), 0);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(module->AddWaitingMsg(5, b.Get()), 0);
  EXPECT_EQ(a->GetRefCount(), 1);  // replaced and released
  EXPECT_EQ(module->GetWaitingCount(), 1);

  orb::DRef<QOVRAMessage> out;
  EXPECT_EQ(module->PopWaitingMsg(5, out), 0);
  EXPECT_EQ(out.Get(), b.Get());
  orb::DRef<QOVRAMessage> keep = a;
  EXPECT_EQ(module->PopWaitingMsg(5, keep), -1);
  EXPECT_EQ(keep.Get(), a.Get());  // left as it was
  EXPECT_EQ(module->GetWaitingCount(), 0);
}

TEST_F(ModuleTest, WaitingTableMatchesTheOperationAndAnswersByConnection) {
  orb::DRef<TestModule> module(new TestModule());  // not started: the test is its only thread
  orb::DRef<QOVRAMessage> onFirst = Request(1);
  orb::DRef<QOVRAMessage> onSecond = Request(2);
  orb::DRef<QOVRAMessage> anyAnswer = Request(3);
  EXPECT_EQ(module->AddWaitingMsg(1, onFirst.Get(), 41, 7), 0);
  EXPECT_EQ(module->AddWaitingMsg(2, onSecond.Get(), 2003, 8), 0);
  EXPECT_EQ(module->AddWaitingMsg(3, anyAnswer.Get()), 0);

  // An answer of another operation under the sequence leaves the request.
  orb::DRef<QOVRAMessage> out;
  EXPECT_EQ(module->PopWaitingMsg(1, out, 2003), -2);
  EXPECT_FALSE(out);
  EXPECT_EQ(module->GetWaitingCount(), 3);
  // Any operation takes an entry parked without one, and an entry is taken
  // by its own.
  EXPECT_EQ(module->PopWaitingMsg(3, out, 99), 0);
  EXPECT_EQ(out.Get(), anyAnswer.Get());
  EXPECT_EQ(module->PopWaitingMsg(1, out, 41), 0);
  EXPECT_EQ(out.Get(), onFirst.Get());

  // A lost connection answers what went out on it only.
  ASSERT_EQ(module->AddWaitingMsg(1, onFirst.Get(), 41, 7), 0);
  module->AnswerWaitingMsgs(kReplyCmsConnectFailed, 8);
  EXPECT_EQ(module->GetWaitingCount(), 1);
  EXPECT_EQ(onSecond->GetRefCount(), 1);  // answered and let go
  EXPECT_EQ(module->PopWaitingMsg(2, out), -1);
  EXPECT_EQ(onFirst->GetRefCount(), 3);  // still parked (and held by out)
  module->AnswerWaitingMsgs(kReplyNotHandled);
  EXPECT_EQ(module->GetWaitingCount(), 0);
}

TEST_F(ModuleTest, WorkerOnlyMethodElsewhereStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is compiled into debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        orb::DRef<TestModule> module(new TestModule());
        module->Start();
        orb::DRef<QOVRAMessage> msg = Request(1);
        // The test's thread while the worker runs.
        module->AddWaitingMsg(1, msg.Get());
      },
      "IsWorkerOrStopped");
#endif
}

TEST_F(ModuleTest, DestroyingAModuleReleasesItsParkedRequestsUnanswered) {
  orb::DRef<QOVRAMessage> msg = Request(8);
  {
    orb::DRef<TestModule> module(new TestModule());
    module->Start();
    module->SetRequestHandler([](TestModule& self, QOVRAMessage* m) {
      return self.AddWaitingMsg(m->GetBody()->m_seq, m);
    });
    ASSERT_EQ(QOVRAMessage::Post(msg.Get(), module.Get(), m_callback.Get(), false), 0);
    ASSERT_TRUE(module->WaitForArrivals(1));
    module->SignalStop();  // no answering stop: the destructor alone
  }
  EXPECT_EQ(msg->GetRefCount(), 1);
  EXPECT_EQ(msg->GetRoute().size(), 1u);
  EXPECT_TRUE(m_callback->Arrivals().empty());
}

TEST_F(ModuleTest, StopAnswersTheRequestsParkedForAServer) {
  orb::DRef<TestModule> module(new TestModule());
  module->SetRequestHandler([](TestModule& self, QOVRAMessage* m) {
    return self.AddWaitingMsg(m->GetBody()->m_seq, m);
  });
  module->Start();
  orb::DRef<QOVRAMessage> a = Request(1);
  orb::DRef<QOVRAMessage> b = Request(2);
  ASSERT_EQ(QOVRAMessage::Post(a.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_EQ(QOVRAMessage::Post(b.Get(), module.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(module->WaitForArrivals(2));
  EXPECT_TRUE(m_callback->Arrivals().empty());

  ASSERT_EQ(module->Stop(), 0);
  ASSERT_TRUE(m_callback->WaitForArrivals(2));
  for (const auto& answer : m_callback->Arrivals()) {
    EXPECT_EQ(answer.kind, kMsgKindResponse);
    EXPECT_EQ(answer.result, kReplyNotHandled);
  }
  EXPECT_EQ(module->GetWaitingCount(), 0);
}

// A request passed on belongs to the module it went to: the forwarder's stop
// leaves it alone, and that module still answers it. The stopped forwarder
// cannot take that answer, so it goes on to the caller as not handled.
TEST_F(ModuleTest, StopLeavesAForwardedRequestToTheModuleHoldingIt) {
  orb::DRef<TestModule> first(new TestModule());
  orb::DRef<TestModule> second(new TestModule());
  second->SetRequestHandler([](TestModule& self, QOVRAMessage* m) {
    return self.AddWaitingMsg(m->GetBody()->m_seq, m);
  });
  first->SetRequestHandler([&](TestModule& self, QOVRAMessage* m) {
    return self.ForwardMsg(m->GetBody()->m_seq, m, second.Get());
  });
  first->Start();
  second->Start();
  orb::DRef<QOVRAMessage> msg = Request(6);
  ASSERT_EQ(QOVRAMessage::Post(msg.Get(), first.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(second->WaitForArrivals(1));

  ASSERT_EQ(first->Stop(), 0);
  EXPECT_EQ(first->GetWaitingCount(), 0);
  EXPECT_EQ(msg->GetRoute().size(), 2u);  // untouched: still on its way back through first
  ASSERT_EQ(second->Stop(), 0);
  // second answered towards first, which is stopped: the answer passed it
  // over to the callback module, and first never touched the envelope again.
  ASSERT_TRUE(m_callback->WaitForArrivals(1));
  const auto answer = m_callback->Arrivals()[0];
  EXPECT_EQ(answer.msg, msg.Get());
  EXPECT_EQ(answer.result, kReplyNotHandled);
  EXPECT_EQ(answer.routeSize, 0u);
  EXPECT_EQ(first->Arrivals().size(), 1u);  // the request only
}

// A lost connection answers what waits for the server; a request passed on
// to another module is still out and its answer still comes back here.
TEST_F(ModuleTest, AnsweringTheParkedRequestsKeepsThoseStillAtAnotherModule) {
  orb::DRef<TestModule> first(new TestModule());
  orb::DRef<TestModule> second(new TestModule());
  second->SetRequestHandler([](TestModule&, QOVRAMessage*) { return 7; });
  first->SetRequestHandler([&](TestModule& self, QOVRAMessage* msg) {
    if (msg->GetBody()->m_seq == 1) return self.AddWaitingMsg(1, msg);
    EXPECT_EQ(self.ForwardMsg(msg->GetBody()->m_seq, msg, second.Get()), 0);
    // The connection drops before the other module's answer is handled.
    self.AnswerWaitingMsgs(kReplyCmsConnectFailed);
    return 0;
  });
  first->SetResponseHandler([](TestModule& self, QOVRAMessage* msg) {
    orb::DRef<QOVRAMessage> parked;
    if (self.PopWaitingMsg(msg->GetBody()->m_seq, parked) == 0) QOVRAMessage::Response(msg, 9);
    return 0;
  });
  first->Start();
  second->Start();

  orb::DRef<QOVRAMessage> atServer = Request(1);
  orb::DRef<QOVRAMessage> passedOn = Request(2);
  ASSERT_EQ(QOVRAMessage::Post(atServer.Get(), first.Get(), m_callback.Get(), false), 0);
  ASSERT_EQ(QOVRAMessage::Post(passedOn.Get(), first.Get(), m_callback.Get(), false), 0);
  ASSERT_TRUE(m_callback->WaitForArrivals(2));
  const auto answers = m_callback->Arrivals();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].msg, atServer.Get());
  EXPECT_EQ(answers[0].result, kReplyCmsConnectFailed);
  EXPECT_EQ(answers[1].msg, passedOn.Get());
  EXPECT_EQ(answers[1].result, 9);
  first->Stop();
  second->Stop();
  EXPECT_EQ(first->GetWaitingCount(), 0);
}

TEST_F(ModuleTest, ForwardToARefusingTargetParksNothing) {
  orb::DRef<TestModule> first(new TestModule());
  orb::DRef<TestModule> stopped(new TestModule());
  orb::DRef<QOVRAMessage> msg = Request(2);
  EXPECT_EQ(first->ForwardMsg(2, msg.Get(), stopped.Get()), -1);
  EXPECT_EQ(first->GetWaitingCount(), 0);
  EXPECT_TRUE(msg->GetRoute().empty());
}

TEST_F(ModuleTest, ATimerHandlerReferenceKeepsTheModuleAlive) {
  TestModule* raw = new TestModule();
  orb::DRef<TestModule> module(raw);
  orb::DRef<orb::DTimerHandler> handler(static_cast<orb::DTimerHandler*>(raw));
  EXPECT_EQ(raw->GetRefCount(), 2);
  module = nullptr;
  EXPECT_EQ(raw->GetRefCount(), 1);
  EXPECT_EQ(handler->OnTimer(1), 0);
  EXPECT_EQ(raw->GetModuleType(), kModuleTransit);
}

}  // namespace
}  // namespace Qovra
