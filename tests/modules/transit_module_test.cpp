#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "modules/transit_module.h"
#include "rtsp/rtsp_test_server.h"
#include "support/module_test_env.h"

namespace {

using Qovra::QOVRAMessage;
using Qovra::TransitModule;
using qovra_test::RecordingQueue;
using rtsp_test::ScriptedServer;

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

 protected:
  ~FakeCms() override { StopWorkers(); }
  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    if (auto* open = msg->GetBodyAs<Qovra::OpenVideoExMsg>()) {
      open->m_url = m_url.c_str();
      open->m_session = 77;
      open->m_token = 5;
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
    return 0;
  }
};

class FakeTransitEnv : public Qovra::TransitEnv {
 public:
  explicit FakeTransitEnv(std::atomic<int32_t>* check) : m_check(check) {}
  int32_t CheckChannel(const char*, int32_t, bool) override { return m_check->load(); }
  bool HasChannel(const char*) override { return true; }
  bool IsCmsLoggedIn() override { return true; }

 private:
  std::atomic<int32_t>* m_check;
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

// What the host's data callback saw.
struct HostMedia {
  std::mutex lock;
  std::vector<std::string> payloads;
  std::function<void(int32_t)> onData;
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return payloads.size();
  }
};

void QOVRA_CALL OnMedia(int32_t id, int32_t, const char*, int32_t, const uint8_t* data, int32_t len, void* user) {
  auto* host = static_cast<HostMedia*>(user);
  {
    std::lock_guard<std::mutex> g(host->lock);
    host->payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  }
  if (host->onData) host->onData(id);
}

std::string Rtp(uint16_t seq, const std::string& payload) {
  std::string h = std::string("\x80\x21", 2);
  h += static_cast<char>(seq >> 8);
  h += static_cast<char>(seq & 0xff);
  h += std::string("\x00\x00\x10\x00\x00\x00\x00\x09", 8);
  return h + payload;
}

std::string Payload(int i) { return "ts-payload-" + std::to_string(i); }

// The number after key= in an RTSP request.
int NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

class TransitRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.engine.Start(), 0);
    m_world.callback->Start();
    m_world.pcs->Start();
    m_cms->Start();
    m_env.cms = m_cms.Get();
    m_transit = new TransitModule(&m_env, std::unique_ptr<Qovra::TransitEnv>(new FakeTransitEnv(&m_check)));
    m_env.transit = m_transit.Get();
    ASSERT_EQ(m_transit->Start(), 0);
  }
  void TearDown() override {
    m_transit->Stop();
    EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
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
      Qovra::CopyText(b.m_cameraId, "1$1$0$1$enc$1$1");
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
  void UseServer(const ScriptedServer& server) {
    m_cms->m_url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/live/ch1";
  }
  std::string Reply(const std::string& request, const std::string& extra) {
    return "RTSP/1.0 200 OK\r\nCSeq: " + ScriptedServer::CSeqOf(request) + "\r\n" + extra + "\r\n";
  }
  // SETUP and PLAY of an interleaved stream, answered.
  int32_t PlayInterleaved(ScriptedServer& server, HostMedia* host) {
    UseServer(server);
    const int32_t id = Open(1, host);
    EXPECT_TRUE(server.Accept());
    const std::string setup = server.ReadRequest();
    EXPECT_EQ(setup.substr(0, setup.find("\r\n")), "SETUP rtsp://127.0.0.1:" + std::to_string(server.Port()) +
                                                       "/live/ch1?token=5 RTSP/1.0");
    EXPECT_NE(setup.find("Transport: RTP/AVP/TCP; interleaved=0-1\r\n"), std::string::npos) << setup;
    EXPECT_TRUE(server.Write(Reply(setup, "Session: 4711\r\n")));
    const std::string play = server.ReadRequest();
    EXPECT_EQ(play.substr(0, 4), "PLAY");
    EXPECT_NE(play.find("Session: 4711\r\n"), std::string::npos);
    EXPECT_TRUE(server.Write(Reply(play, "")));
    EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
    return id;
  }

  qovra_test::TestModuleEnv::World m_world;
  TransitTestEnv m_env{&m_world};
  orb::DRef<FakeCms> m_cms{new FakeCms};
  std::atomic<int32_t> m_check{0};
  orb::DRef<TransitModule> m_transit;
  int32_t m_seq = 500;
};

TEST_F(TransitRoad, InterleavedLiveDeliversThePayloadsInOrderAndCloseTearsItAllDown) {
  ScriptedServer server;
  HostMedia host;
  const int32_t id = PlayInterleaved(server, &host);
  EXPECT_EQ(m_transit->GetSessionCount(1), 1u);
  std::string frames;
  for (int i = 0; i < 20; ++i) frames += rtsp_test::Frame(0, Rtp(static_cast<uint16_t>(i), Payload(i)));
  ASSERT_TRUE(server.Write(frames));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return host.Count() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(host.payloads[static_cast<size_t>(i)], Payload(i));
  auto first = m_world.callback->WaitFor(Qovra::kCmdVideoReceiveFirstData, Qovra::kMsgKindNotify);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetBodyAs<Qovra::VideoReceiveFirstDataMsg>()->m_sessionId, id);
  EXPECT_EQ(Close(id), 0);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
  EXPECT_EQ(m_cms->m_lastStopSession.load(), 77);
  EXPECT_EQ(Close(id), 0) << "a close of an unknown stream is answered 0";
}

TEST_F(TransitRoad, UdpLiveListensOnAnEvenPortReordersAndDeliversInOrder) {
  ScriptedServer server;
  UseServer(server);
  tp_test::RawSocket media(platform::kFamilyInet, platform::kSocketDatagram);
  ASSERT_EQ(platform::SocketBind(media.get(), tp_test::Numeric("127.0.0.1", 0)), 0);
  const int serverPort = tp_test::SocketLocalPort(media.get());
  HostMedia host;
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  const int clientPort = NumberAfter(setup, "client_port=");
  ASSERT_GT(clientPort, 0) << setup;
  EXPECT_EQ(clientPort % 2, 0);
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast;server_port=" +
                                            std::to_string(serverPort) + "-" + std::to_string(serverPort + 1) +
                                            "\r\n")));
  const std::string play = server.ReadRequest();
  ASSERT_TRUE(server.Write(Reply(play, "")));
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 1);
  // The reorder list holds 200: the 30 beyond it come out, in order, even
  // when two arrive swapped.
  const platform::SocketAddress to = tp_test::Numeric("127.0.0.1", clientPort);
  for (int i = 0; i < 230; ++i) {
    const int n = i == 5 ? 6 : i == 6 ? 5 : i;
    const std::string d = Rtp(static_cast<uint16_t>(100 + n), Payload(n));
    platform::SocketSendTo(media.get(), d.data(), static_cast<int32_t>(d.size()), to);
    if (i % 50 == 49) tp_test::DriveUntil([] {}, [&] { return true; });
  }
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return host.Count() >= 30; }));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(host.payloads[static_cast<size_t>(i)], Payload(i));
  EXPECT_EQ(Close(id), 0);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 0);
}

TEST_F(TransitRoad, ServerDroppingTheConnectionClosesTheSessionAndTellsTheHost) {
  ScriptedServer server;
  HostMedia host;
  const int32_t id = PlayInterleaved(server, &host);
  server.Close();
  auto lost = m_world.callback->WaitFor(Qovra::kCmdVideoRtspDisconnect, Qovra::kMsgKindNotify);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_sessionId, id);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_mediaType, 1);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
}

TEST_F(TransitRoad, HostCallbackThatClosesItsOwnStreamDoesNotDeadlock) {
  ScriptedServer server;
  HostMedia host;
  std::atomic<int32_t> closed{-1};
  host.onData = [&](int32_t id) {
    if (closed.load() != -1) return;
    m_transit->SetSessionState(1, id, 2);
    closed = Close(id);
  };
  PlayInterleaved(server, &host);
  ASSERT_TRUE(server.Write(rtsp_test::Frame(0, Rtp(1, Payload(1))) + rtsp_test::Frame(0, Rtp(2, Payload(2)))));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return closed.load() == 0; }));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 0; }));
  EXPECT_EQ(host.Count(), 1u);
}

TEST_F(TransitRoad, FailuresAnswerTheOpenAndLeaveNothingBehind) {
  HostMedia host;
  m_check = 11;
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 11);
  m_check = 0;
  m_cms->m_result = 1000404;
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 1000404);
  m_cms->m_result = 0;
  m_cms->m_url = "rtsp:127.0.0.1:554/x";
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 12);
  ScriptedServer server;
  UseServer(server);
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast\r\n")));
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 15);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 0);
  const int32_t pause = Send<Qovra::PauseVideoMsg>(Qovra::kCmdPauseVideo, [](Qovra::PauseVideoMsg& b) { b.m_sessionId = 1; });
  EXPECT_EQ(Answer(Qovra::kCmdPauseVideo, pause), 17);
  const int32_t unknown = Send<Qovra::DataOverMsg>(Qovra::kCmdDataOver, [](Qovra::DataOverMsg&) {});
  EXPECT_EQ(Answer(Qovra::kCmdDataOver, unknown), 50);
}

TEST_F(TransitRoad, ServerStatusAsksThePictureServerOnlyAfterTheManagementServerSaidYes) {
  m_cms->m_result = 1000404;
  const int32_t refused = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [](Qovra::QueryServerListMsg&) {});
  EXPECT_EQ(Answer(Qovra::kCmdQueryServerList, refused), 1000404);
  EXPECT_EQ(m_world.pcs->Count(Qovra::kCmdQueryServerList, Qovra::kMsgKindRequest), 0u);
  m_cms->m_result = 0;
  const int32_t asked = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [](Qovra::QueryServerListMsg&) {});
  auto atPcs = m_world.pcs->WaitFor(Qovra::kCmdQueryServerList, Qovra::kMsgKindRequest);
  ASSERT_TRUE(atPcs);
  EXPECT_EQ(atPcs->GetBodyAs<Qovra::QueryServerListMsg>()->m_step, 1);
  QOVRAMessage::Response(atPcs.Get(), 1006500);
  EXPECT_EQ(Answer(Qovra::kCmdQueryServerList, asked), 0);
}

}  // namespace
