// The transit module's test world: a test-double management server that
// hands out a given URL, the entity checks it needs, a recording host media
// callback, and a fixture that starts them with the transit module and
// posts requests as the interfaces do. Shared by the road tests against a
// scripted RTSP peer and against the simulated media server.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/d_field_text.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/transit_module.h"
#include "support/host_media.h"
#include "support/module_test_env.h"
#include "support/rtp_ports.h"

namespace transit_test {

using Qovra::QOVRAMessage;
using Qovra::TransitModule;

// The management-server module as the media roads see it: it hands out the
// URL it is given, answers with the result it is given, and keeps the stop
// notices.
class FakeCms : public Qovra::QOVRAModule {
 public:
  FakeCms() : QOVRAModule(Qovra::kModuleCms, nullptr) {}
  std::string m_url;
  std::atomic<int32_t> m_result{0};
  std::atomic<int32_t> m_stops{0};
  std::atomic<int32_t> m_lastStopSession{0};
  std::atomic<int32_t> m_statusAsked{0};
  std::atomic<int32_t> m_rateChange{0};
  std::atomic<int32_t> m_talkStops{0};

 protected:
  ~FakeCms() override { StopWorkers(); }
  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    if (auto* open = dynamic_cast<Qovra::MediaUrlFields*>(msg->GetBody())) {
      open->m_url = m_url.c_str();
      open->m_session = 77;
      open->m_token = 5;
    }
    if (auto* talk = msg->GetBodyAs<Qovra::StartTalkExMsg>()) {
      talk->m_grantedAudioType = talk->m_audioType;
      talk->m_grantedAudioBits = talk->m_audioBits;
      talk->m_grantedSampleRate = talk->m_sampleRate + m_rateChange.load();
    }
    if (msg->GetBodyAs<Qovra::QueryServerListMsg>() != nullptr) ++m_statusAsked;
    QOVRAMessage::Response(msg, m_result.load());
    return 0;
  }
  int32_t DealWithOneNotify(QOVRAMessage* msg) override {
    if (auto* stop = msg->GetBodyAs<Qovra::CloseVideoExMsg>()) {
      m_lastStopSession = stop->m_cmsSession;
      ++m_stops;
    }
    if (auto* stop = msg->GetBodyAs<Qovra::StopTalkExMsg>()) {
      m_lastStopSession = stop->m_cmsSession;
      ++m_talkStops;
    }
    return 0;
  }
};

class FakeTransitEnv : public Qovra::TransitEnv {
 public:
  // onCheck (may be null): run on the module's worker by every channel
  // check, so that a test can hold the worker where it wants.
  explicit FakeTransitEnv(std::atomic<int32_t>* check, std::function<void()>* onCheck = nullptr)
      : m_check(check), m_onCheck(onCheck) {}
  int32_t CheckChannel(const char*, int32_t, bool) override {
    if (m_onCheck != nullptr && *m_onCheck) (*m_onCheck)();
    return m_check->load();
  }
  bool HasChannel(const char*) override { return true; }
  bool IsCmsLoggedIn() override { return true; }

 private:
  std::atomic<int32_t>* m_check;
  std::function<void()>* m_onCheck;
};

class TransitTestEnv : public qovra_test::TestModuleEnv {
 public:
  using TestModuleEnv::TestModuleEnv;
  Qovra::QOVRAModule* GetModule(int32_t type) override {
    if (type == Qovra::kModuleCms) return cms;
    if (type == Qovra::kModuleTransit) return transit;
    return TestModuleEnv::GetModule(type);
  }
  Qovra::QOVRAModule* cms = nullptr;
  Qovra::QOVRAModule* transit = nullptr;
};

using qovra_test::HostMedia;
using qovra_test::OnMedia;

class TransitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qovra_test::SpreadRtpLocalPorts();
    ASSERT_EQ(m_world.engine.Start(), 0);
    m_world.callback->Start();
    m_world.pcs->Start();
    m_cms->Start();
    m_env.cms = m_cms.Get();
    m_transit = new TransitModule(&m_env, std::unique_ptr<Qovra::TransitEnv>(new FakeTransitEnv(&m_check, &m_onCheck)));
    m_env.transit = m_transit.Get();
    ASSERT_EQ(m_transit->Start(), 0);
  }
  void TearDown() override {
    m_transit->Stop();
    for (int32_t kind : {1, 2, 3}) EXPECT_EQ(m_transit->GetSessionCount(kind), 0u) << kind;
    EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
    EXPECT_EQ(m_transit->GetServerSessionCount(0), 0);
    m_env.transit = nullptr;
    m_transit = nullptr;
    m_cms->Stop();
    m_world.callback->Stop();
    m_world.pcs->Stop();
    m_world.callback->Forget();
    m_world.pcs->Forget();
    m_world.engine.Stop();
  }

  // Posts a request as the interfaces do; returns its sequence.
  template <class Body>
  int32_t Send(int32_t cmd, const std::function<void(Body&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    Body* body = msg->GetBodyAs<Body>();
    body->m_seq = ++m_seq;
    fill(*body);
    EXPECT_EQ(QOVRAMessage::Post(msg.Get(), m_transit.Get(), m_world.callback.Get(), true), 0);
    return body->m_seq;
  }
  int32_t Answer(int32_t cmd, int32_t seq) {
    orb::DRef<QOVRAMessage> a = m_world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq);
    return a ? a->GetBody()->m_result : -999;
  }
  int32_t Open(int32_t transport, HostMedia* host) {
    return Send<Qovra::OpenVideoExMsg>(Qovra::kCmdOpenVideo, [&](Qovra::OpenVideoExMsg& b) {
      orb::DFieldCopy(b.m_cameraId, "1$1$0$1$enc$1$1");
      b.m_transport = transport;
      b.m_dataCallback = &OnMedia;
      b.m_user = host;
    });
  }
  int32_t Close(int32_t id) {
    const int32_t seq = Send<Qovra::CloseVideoExMsg>(Qovra::kCmdCloseVideo, [&](Qovra::CloseVideoExMsg& b) {
      b.m_sessionId = id;
    });
    return Answer(Qovra::kCmdCloseVideo, seq);
  }

  // Makes the host's data callback close its own stream at its first
  // payload, as a host may; *closed gets the close's answer.
  void CloseOnFirstPayload(HostMedia* host, std::atomic<int32_t>* closed) {
    host->onData = [this, closed](int32_t id) {
      if (closed->load() != -1) return;
      m_transit->SetSessionState(1, id, 2);
      *closed = Close(id);
    };
  }
  // A playback of the fixture's camera, 1700000000 to 1700000600; its
  // sequence. Body: StartPbByFileExMsg or StartPbByTimeExMsg.
  template <class Body>
  int32_t StartPlayback(int32_t cmd, int32_t transport, HostMedia* host) {
    return Send<Body>(cmd, [&](Body& b) {
      orb::DFieldCopy(b.m_cameraId, "1$1$0$1$enc$1$1");
      b.m_transport = transport;
      b.m_beginTime = 1700000000;
      b.m_endTime = 1700000600;
      b.m_dataCallback = &OnMedia;
      b.m_user = host;
    });
  }
  // rtspMode 1 interleaved, 0 UDP.
  int32_t StartTalk(HostMedia* host, int32_t rtspMode = 1) {
    return Send<Qovra::StartTalkExMsg>(Qovra::kCmdStartTalk, [&](Qovra::StartTalkExMsg& b) {
      orb::DFieldCopy(b.m_cameraId, "1$1$0$8$voice$1$1");
      b.m_audioType = 1;
      b.m_audioBits = 16;
      b.m_sampleRate = 8000;
      b.m_rtspMode = rtspMode;
      b.m_dataCallback = &OnMedia;
      b.m_user = host;
    });
  }

  qovra_test::TestModuleEnv::World m_world;
  TransitTestEnv m_env{&m_world};
  orb::DRef<FakeCms> m_cms{new FakeCms};
  std::atomic<int32_t> m_check{0};
  std::function<void()> m_onCheck;
  orb::DRef<TransitModule> m_transit;
  int32_t m_seq = 500;
};

}  // namespace transit_test
