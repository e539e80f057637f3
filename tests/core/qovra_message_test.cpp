/*
 * Checks how an envelope is posted, answered and destroyed, with its route of reply queues as the
 * state under test. Posting with a reply queue appends that queue to the route; Response takes the
 * last one off and sends the same envelope there, so answers retrace the way back. Tests build a
 * route by passing the envelope through a sink queue, then read the route or what the reply module
 * recorded.
 */
#include "core/qovra_message.h"

#include <gtest/gtest.h>

#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "sink_queue.h"
#include "test_modules.h"

namespace Qovra {
namespace {

using testing_modules::SinkQueue;
using testing_modules::TestModule;

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sink = new SinkQueue();
    m_sink->Start();
    m_reply = new TestModule(kModuleCallback);
    m_reply->Start();
  }
  void TearDown() override {
    m_reply->Stop();
    m_sink->Stop();
  }

  // Posts msg to the sink with reply on its route and waits until the sink
  // has taken it, so the test holds it again with the route grown by one.
  void RouteThroughSink(QOVRAMessage* msg, orb::DMessageQueue* reply) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(m_sink->PassThrough(msg, reply));
  }
  // Waits for a marker notice at the reply module: every answer posted
  // before it has arrived by then.
  size_t ArrivalsAtReplyAfterMarker() {
    const size_t before = m_reply->Arrivals().size();
    orb::DRef<QOVRAMessage> marker = QOVRAMessage::Create(kCmdCheckNet);
    // A null reply queue makes the marker a notice, which the module does not answer. EXPECT is
    // used since ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(QOVRAMessage::Post(marker.Get(), m_reply.Get(), nullptr, false), 0);
    EXPECT_TRUE(m_reply->WaitForArrivals(before + 1));
    return m_reply->Arrivals().size() - 1;
  }

  orb::DRef<SinkQueue> m_sink;
  orb::DRef<TestModule> m_reply;
};

TEST_F(EnvelopeTest, PostMarksRequestsAndNoticesByTheReplyQueue) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
  RouteThroughSink(msg.Get(), m_reply.Get());
  RouteThroughSink(msg.Get(), nullptr);
  EXPECT_EQ(m_sink->Kinds(), (std::vector<int32_t>{kMsgKindRequest, kMsgKindNotify}));
  // The second pass had no reply queue, so it added nothing and the route still holds the one
  // entry from the first.
  ASSERT_EQ(msg->GetRoute().size(), 1u);
  EXPECT_EQ(msg->GetRoute()[0].Get(), m_reply.Get());
}

TEST_F(EnvelopeTest, RefusedPostsLeaveTheRouteAsItWas) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
  RouteThroughSink(msg.Get(), m_reply.Get());
  // Starting from one entry shows both mistakes: a refused post that leaves its reply queue behind
  // gives 2, one that takes off too much gives 0.
  ASSERT_EQ(msg->GetRoute().size(), 1u);

  orb::DRef<TestModule> stopped(new TestModule());
  EXPECT_EQ(QOVRAMessage::Post(msg.Get(), stopped.Get(), m_reply.Get(), false), -1);
  EXPECT_EQ(msg->GetRoute().size(), 1u);
  EXPECT_EQ(QOVRAMessage::Post(msg.Get(), nullptr, m_reply.Get(), false), -1);
  EXPECT_EQ(msg->GetRoute().size(), 1u);

  // A full target: its worker holds one message, one more is listed.
  orb::DRef<SinkQueue> full(new SinkQueue(1));
  full->Start();
  full->SetGate(false);
  orb::DRef<QOVRAMessage> first = QOVRAMessage::Create(kCmdCheckNet);
  orb::DRef<QOVRAMessage> second = QOVRAMessage::Create(kCmdCheckNet);
  ASSERT_EQ(QOVRAMessage::Post(first.Get(), full.Get(), nullptr, false), 0);
  // The worker must have taken the first message off the list; before that the second could meet a
  // list already at its limit of 1.
  ASSERT_TRUE(full->WaitForEntered(1));
  ASSERT_EQ(QOVRAMessage::Post(second.Get(), full.Get(), nullptr, false), 0);
  // A full queue gives -2, where a stopped or null target gives -1.
  EXPECT_EQ(QOVRAMessage::Post(msg.Get(), full.Get(), m_reply.Get(), false), -2);
  EXPECT_EQ(msg->GetRoute().size(), 1u);
  full->SetGate(true);
  full->Stop();
}

TEST_F(EnvelopeTest, PostWithoutBodyOrMessageIsRefused) {
  orb::DRef<QOVRAMessage> bodiless = QOVRAMessage::Create(1);
  ASSERT_EQ(bodiless->GetBody(), nullptr);
  EXPECT_EQ(QOVRAMessage::Post(bodiless.Get(), m_sink.Get(), m_reply.Get(), false), -1);
  EXPECT_TRUE(bodiless->GetRoute().empty());
  EXPECT_EQ(QOVRAMessage::Post(nullptr, m_sink.Get(), m_reply.Get(), false), -1);
  EXPECT_TRUE(m_sink->Kinds().empty());
}

TEST_F(EnvelopeTest, ClearedRouteSendsALaterAnswerNowhere) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
  RouteThroughSink(msg.Get(), m_reply.Get());
  RouteThroughSink(msg.Get(), m_reply.Get());
  ASSERT_EQ(msg->GetRoute().size(), 2u);
  RouteThroughSink(msg.Get(), nullptr);  // without clearing: the route stays
  ASSERT_EQ(msg->GetRoute().size(), 2u);

  ASSERT_EQ(QOVRAMessage::Post(msg.Get(), m_sink.Get(), nullptr, true), 0);
  ASSERT_TRUE(m_sink->WaitForEntered(4));
  EXPECT_TRUE(msg->GetRoute().empty());
  QOVRAMessage::Response(msg.Get(), 5);
  EXPECT_EQ(ArrivalsAtReplyAfterMarker(), 0u);
}

TEST_F(EnvelopeTest, ResponseOnAnEmptyRouteChangesNothing) {
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdVideoExpction);
  QOVRAMessage::Response(notice.Get(), 7);
  // With nobody to answer, the body is left alone: the result stays 0 instead of 7 and the kind
  // stays a notice.
  EXPECT_EQ(notice->GetBody()->m_result, 0);
  EXPECT_EQ(notice->GetBody()->m_kind, kMsgKindNotify);
  EXPECT_EQ(ArrivalsAtReplyAfterMarker(), 0u);
}

TEST_F(EnvelopeTest, ResponsePopsTheLastQueueAndMarksTheAnswer) {
  orb::DRef<TestModule> first(new TestModule());
  first->Start();
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
  RouteThroughSink(msg.Get(), first.Get());
  RouteThroughSink(msg.Get(), m_reply.Get());  // route: first, reply

  QOVRAMessage::Response(msg.Get(), 12);
  ASSERT_TRUE(m_reply->WaitForArrivals(1));
  const auto arrival = m_reply->Arrivals()[0];
  EXPECT_EQ(arrival.msg, msg.Get());
  EXPECT_EQ(arrival.kind, kMsgKindResponse);
  EXPECT_EQ(arrival.result, 12);
  EXPECT_EQ(arrival.routeSize, 1u);  // first is still to be answered
  // One Response call takes one step; first hears only when Response is called on the envelope
  // again.
  EXPECT_TRUE(first->Arrivals().empty());
  first->Stop();
}

TEST_F(EnvelopeTest, DestroyingAnEnvelopeReleasesEveryQueueOnItsRouteOnce) {
  orb::DRef<TestModule> other(new TestModule());
  const int32_t replyRefs = m_reply->GetRefCount();
  const int32_t otherRefs = other->GetRefCount();
  {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOpenVideo);
    RouteThroughSink(msg.Get(), m_reply.Get());
    RouteThroughSink(msg.Get(), other.Get());
    RouteThroughSink(msg.Get(), m_reply.Get());
    // Each place on the route holds its own reference, so a queue listed twice counts 2.
    EXPECT_EQ(m_reply->GetRefCount(), replyRefs + 2);
    EXPECT_EQ(other->GetRefCount(), otherRefs + 1);
  }
  // Back at the baseline once the block has dropped the envelope: a higher count would mean a
  // leaked queue, a lower one a queue released twice.
  EXPECT_EQ(m_reply->GetRefCount(), replyRefs);
  EXPECT_EQ(other->GetRefCount(), otherRefs);
}

}  // namespace
}  // namespace Qovra
