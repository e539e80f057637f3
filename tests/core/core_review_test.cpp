// Answers that meet a queue which cannot take them on their way back.
#include <gtest/gtest.h>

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

class StrandedAnswerTest : public ::testing::Test {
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
TEST_F(StrandedAnswerTest, AnAnswerARouteQueueRefusesGoesOnDownTheRoute) {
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
TEST_F(StrandedAnswerTest, AnAnswerNoQueueTakesEndsWithAnEmptyRoute) {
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

}  // namespace
}  // namespace Qovra
