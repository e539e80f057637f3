// The server session: connecting through the engine, the send path with its
// pieces, retries and the broken-stream rule, the large-body path, the
// heartbeat request on the wire, and the close report of its socket.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cms_test_peer.h"
#include "modules/server/server_session.h"
#include "netengine/d_net_engine.h"
#include "netengine/d_net_engine_backend.h"
#include "platform/clock.h"
#include "platform/socket_ops.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"

namespace {

using cmstest::CmsTestPeer;
using Qovra::ServerSession;

constexpr int32_t kMiB = 1048576;

// A session with its send seam scripted and its receive and close reports
// recorded.
class TestSession : public ServerSession {
 public:
  // Codes for the coming engine calls; once used up, the real engine sends.
  std::vector<int32_t> script;
  std::vector<int32_t> pieces;
  std::vector<int32_t> sleeps;
  bool realSleep = false;

  using ServerSession::m_id;
  using ServerSession::m_loginTime;
  using ServerSession::m_port;
  using ServerSession::m_serverAddr;
  using ServerSession::m_session;
  using ServerSession::DetachHandler;

  void OnRecvData(int32_t, const char* data, int32_t len) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.append(data, static_cast<size_t>(len));
  }
  void DealWithNetClose(int32_t sid, int32_t error) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closes.emplace_back(sid, error);
    m_cv.notify_all();
  }
  // Waits (at most 10 s) for the close report of sid; its error, or -999.
  int32_t WaitForClose(int32_t sid) {
    std::unique_lock<std::mutex> lock(m_mutex);
    int32_t error = -999;
    m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& close : m_closes) {
        if (close.first == sid) error = close.second;
      }
      return error != -999;
    });
    return error;
  }
  // Waits (at most 10 s) for the close report of any socket; its sid, or -1.
  int32_t WaitForAnyClose() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return !m_closes.empty(); });
    return m_closes.empty() ? -1 : m_closes.front().first;
  }
  ~TestSession() override { DetachHandler(); }

 protected:
  int32_t SendPiece(const char* data, int32_t len) override {
    pieces.push_back(len);
    if (pieces.size() <= script.size()) return script[pieces.size() - 1];
    return ServerSession::SendPiece(data, len);
  }
  void SleepMs(int32_t ms) override {
    sleeps.push_back(ms);
    if (realSleep) ServerSession::SleepMs(ms);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::string m_received;
  std::vector<std::pair<int32_t, int32_t>> m_closes;
};

class ServerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, engine.Start());
    session.SetEngine(&engine);
  }
  void TearDown() override {
    session.DetachHandler();
    engine.Stop();
  }
  void ConnectToPeer() {
    ASSERT_EQ(0, session.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitForConnections(1));
    session.m_serverAddr = "127.0.0.1";
    session.m_port = peer.Port();
  }

  CmsTestPeer peer;
  orb::DNetEngine engine;
  TestSession session;
};

// Records the keep-alive options set on stream sockets.
class KeepAliveRecorder : public platform::SocketOps {
 public:
  int SetSockOpt(int fd, int level, int name, const void* value, uint32_t len) override {
    if (level == SOL_SOCKET && name == SO_KEEPALIVE && len == sizeof(int)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_on.push_back(*static_cast<const int*>(value));
    }
    return SocketOps::SetSockOpt(fd, level, name, value, len);
  }
  std::vector<int> On() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_on;
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_on;
};

TEST_F(ServerSessionTest, ConnectionsUseTcpKeepAlive) {
  KeepAliveRecorder recorder;
  platform::ScopedSocketOps installed(&recorder);
  ConnectToPeer();
  // Set once, on, for the one socket the session opened.
  EXPECT_EQ(std::vector<int>{1}, recorder.On());
}

struct SendCase {
  const char* name;
  int32_t length;
  std::vector<int32_t> script;
  int32_t result;
  std::vector<int32_t> pieces;
  std::vector<int32_t> sleeps;
};

TEST(ServerSessionSend, PiecesRetriesAndWaits) {
  const int32_t full = orb::kNESendQueueFull;
  const std::vector<SendCase> cases = {
      {"send queue full on every attempt", 3 * kMiB, std::vector<int32_t>(11, full), 3,
       {2 * kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB},
       {20, 30, 40, 50, 60, 70, 80, 90, 100, 110}},
      {"5 MiB on an idle socket", 5 * kMiB, {0, 0, 0}, 0, {2 * kMiB, 2 * kMiB, kMiB}, {20, 30}},
      {"one full queue, then accepted", 3 * kMiB, {full, 0, 0, 0}, 0, {2 * kMiB, kMiB, kMiB, kMiB},
       {20, 30, 40}},
      {"nothing accepted, another failure", 100, {orb::kNEWrongState}, 3, {100}, {}},
  };
  orb::DNetEngine idle;  // no back end: only its presence matters here
  const std::string data(5 * kMiB, 'x');
  for (const SendCase& c : cases) {
    TestSession session;
    session.SetEngine(&idle);
    session.script = c.script;
    EXPECT_EQ(c.result, session.SendData(c.length, data.data())) << c.name;
    EXPECT_EQ(c.pieces, session.pieces) << c.name;
    EXPECT_EQ(c.sleeps, session.sleeps) << c.name;
  }
}

TEST(ServerSessionSend, RefusesWithoutEngineOrBytes) {
  TestSession session;
  EXPECT_EQ(3, session.SendData(10, "0123456789"));
  orb::DNetEngine idle;
  session.SetEngine(&idle);
  EXPECT_EQ(3, session.SendData(0, "x"));
  EXPECT_EQ(3, session.SendData(5, nullptr));
  EXPECT_TRUE(session.pieces.empty());
  EXPECT_EQ(52, session.SendPdu(nullptr));
  EXPECT_EQ(52, session.SendPduWithBody(10, nullptr, "0123456789"));
}

TEST_F(ServerSessionTest, PartialSendBreaksTheConnection) {
  ConnectToPeer();
  const int32_t sid = session.GetSid();
  // The first piece goes out, the second fails: the peer holds half a
  // message, so the stream is ended rather than reported sent.
  session.script = {};
  session.pieces.clear();
  const std::string data(3 * kMiB, 'y');
  session.script = {0, orb::kNEFailed};
  EXPECT_EQ(3, session.SendData(static_cast<int32_t>(data.size()), data.data()));
  EXPECT_TRUE(peer.WaitForClientCloses(1));
  EXPECT_EQ(0, session.WaitForClose(sid));
}

TEST_F(ServerSessionTest, ConnectOpensOneSocketAndReportsItsEnd) {
  ConnectToPeer();
  const int32_t sid = session.GetSid();
  EXPECT_GE(sid, 0);
  EXPECT_TRUE(session.IsConnected());
  // Still connected: nothing new is opened.
  EXPECT_EQ(0, session.Connect("127.0.0.1", peer.Port()));
  EXPECT_EQ(sid, session.GetSid());
  peer.CloseConnection();
  EXPECT_EQ(0, session.WaitForClose(sid));
  EXPECT_EQ(1, peer.Connections());
}

TEST_F(ServerSessionTest, ConnectToNothingShowsAsAClose) {
  EXPECT_EQ(0, session.Connect("127.0.0.1", cmstest::ClosedPort()));
  const int32_t sid = session.GetSid();
  EXPECT_GE(sid, 0);
  EXPECT_EQ(0, session.WaitForClose(sid));
}

TEST_F(ServerSessionTest, ConnectRefusedAtOnceKeepsNoSocket) {
  // The engine made the socket, then refused to connect it (no address).
  EXPECT_EQ(orb::kNEWrongState, session.Connect(nullptr, peer.Port()));
  EXPECT_EQ(-1, session.GetSid());
  EXPECT_FALSE(session.IsConnected());
  // The session closed it: its end is reported, so the id is free again.
  EXPECT_GE(session.WaitForAnyClose(), 0);
  // And the session connects normally afterwards.
  ConnectToPeer();
  EXPECT_TRUE(session.IsConnected());
}

TEST(ServerSessionLifetime, DestroyedSessionClosesItsSocket) {
  // Otherwise the engine keeps the connection open, the server sees a
  // client that never speaks again, and the id stays taken.
  orb::DNetEngine engine;
  ASSERT_EQ(0, engine.Start());
  CmsTestPeer peer;
  {
    TestSession session;
    session.SetEngine(&engine);
    ASSERT_EQ(0, session.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitForConnections(1));
  }
  EXPECT_TRUE(peer.WaitForClientCloses(1));
  engine.Stop();
}

TEST(ServerSessionConnect, NeedsAnEngineWithBackEnd) {
  TestSession session;
  EXPECT_EQ(-1, session.Connect("127.0.0.1", 1));
  orb::DNetEngine stopped;
  session.SetEngine(&stopped);
  EXPECT_EQ(orb::kNEWrongState, session.Connect("127.0.0.1", 1));
  EXPECT_EQ(-1, session.GetSid());
  EXPECT_FALSE(session.IsConnected());
}

TEST_F(ServerSessionTest, HeartbeatOnTheWire) {
  ConnectToPeer();
  session.m_id = 27;
  session.m_session = 9;
  session.m_loginTime = platform::UnixTimeMs() / 1000 - 125;
  ASSERT_EQ(0, session.SendHeartBeat(31));
  // The login's age is read at the send: 125 s, or 126 when a second ended
  // in between.
  const int64_t ageAfter = platform::UnixTimeMs() / 1000 - session.m_loginTime;
  ASSERT_TRUE(peer.WaitForRequests(43, 1));
  auto golden = [&](int64_t age) {
    const std::string body = "id=27&expires=" + std::to_string(age);
    return "POST http://127.0.0.1:" + std::to_string(peer.Port()) +
           "/cuHeartbeat HTTP/1.1\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Content-Type: application/octet-stream\r\n"
           "CFL_Asynch:operation=cuHeartbeat&session=9&sequence=31&unit=OP_CLIENT&id=27\r\n"
           "\r\n" +
           body;
  };
  const std::string received = peer.Received();
  EXPECT_TRUE(received == golden(125) || (ageAfter > 125 && received == golden(ageAfter))) << received;
}

// A queue that refuses every post with one code.
class RefusingQueue final : public orb::DMessageQueue {
 public:
  explicit RefusingQueue(int32_t code) : orb::DMessageQueue(16), m_code(code) {}
  int32_t PostMessage(orb::DMessage*) override { return m_code; }
  int32_t OnMessage(orb::DMessage*) override { return 0; }

 private:
  const int32_t m_code;
};

// A session whose received bytes go to a queue that refuses them.
class RefusedBytesSession final : public ServerSession {
 public:
  explicit RefusedBytesSession(orb::DMessageQueue* queue) : m_queue(queue) {}
  ~RefusedBytesSession() override { DetachHandler(); }
  using ServerSession::DetachHandler;
  void OnRecvData(int32_t sid, const char* data, int32_t len) override {
    PostReceivedBytes(m_queue, sid, data, len);
  }
  void DealWithNetClose(int32_t, int32_t) override { closes.fetch_add(1); }
  std::atomic<int32_t> closes{0};

 private:
  orb::DMessageQueue* m_queue;
};

TEST(ServerSessionReceive, BytesTheWorkerNeverGetsEndTheConnection) {
  // The parser would go on after a gap in the stream and cut messages out
  // of the middle of others.
  for (const int32_t refusal : {orb::DMessageQueue::kNotRunning, orb::DMessageQueue::kFull}) {
    orb::DNetEngine engine;
    ASSERT_EQ(0, engine.Start());
    CmsTestPeer peer;
    orb::DRef<RefusingQueue> queue(new RefusingQueue(refusal));
    RefusedBytesSession session(queue.Get());
    session.SetEngine(&engine);
    ASSERT_EQ(0, session.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitForConnections(1));
    peer.Send("HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(peer.WaitForClientCloses(1)) << refusal;
    EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return session.closes.load() == 1; }));
    session.DetachHandler();
    engine.Stop();
  }
}

// A request that cannot be built, counting its own destruction.
class UnencodableRequest final : public CFLMessageRequest {
 public:
  explicit UnencodableRequest(bool* destroyed) : CFLMessageRequest(2003), m_destroyed(destroyed) {}
  ~UnencodableRequest() override { *m_destroyed = true; }
  int Encode() override { return kCFLFailed; }

 private:
  bool* m_destroyed;
};

TEST_F(ServerSessionTest, EncodeFailureIsTwoAndFreesTheMessage) {
  ConnectToPeer();
  bool destroyed = false;
  EXPECT_EQ(2, session.SendPdu(new UnencodableRequest(&destroyed)));
  EXPECT_TRUE(destroyed);
  destroyed = false;
  EXPECT_EQ(2, session.SendPduWithBody(9000, new UnencodableRequest(&destroyed),
                                       std::string(9000, 'z').data()));
  EXPECT_TRUE(destroyed);
  // A host-given text the form cannot carry is refused by its encoder.
  auto* request = new CFLCUGetOrgTreeRequest();
  std::snprintf(request->m_code, sizeof(request->m_code), "%s", "001&type=1");
  EXPECT_EQ(2, session.SendPdu(request));
  // A request sent after them is the first thing the peer reads: none of
  // the refused ones left a byte behind.
  ASSERT_EQ(0, session.SendHeartBeat(7));
  ASSERT_TRUE(peer.WaitForRequests(43, 1));
  EXPECT_EQ(0u, peer.Received().find("POST http://127.0.0.1:" + std::to_string(peer.Port()) +
                                     "/cuHeartbeat HTTP/1.1\r\n"));
  EXPECT_EQ(1u, peer.Count(43));
  EXPECT_EQ(0u, peer.Count(2003));
}

TEST_F(ServerSessionTest, BodyBelowAndFromTheLargeThreshold) {
  ConnectToPeer();
  const int32_t lengths[] = {8191, 8192, 100000};
  for (int32_t length : lengths) {
    std::string data(static_cast<size_t>(length), 'a');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    orb::DRef<CFLMessage> request(new CFLCUGetDeviceTreeExRequest());
    auto* typed = CFLMessageCast<CFLMessageRequest>(request.Get());
    std::snprintf(typed->m_host, sizeof(typed->m_host), "%s", "127.0.0.1");
    typed->m_port = static_cast<uint32_t>(peer.Port());
    typed->m_sequence = static_cast<uint32_t>(length);
    ASSERT_EQ(0, session.SendPduWithBody(length, request.Get(), data.data())) << length;
    // The caller's reference is all that is left.
    EXPECT_EQ(1, request->AddRef() - 1);
    request->Release();
  }
  ASSERT_TRUE(peer.WaitForRequests(2022, 3));
  // Each arrives as one message with its Content-Length and body whole.
  orb::DRef<CFLMessage> small = peer.Request(2022, 0);
  EXPECT_EQ(8191, small->Http().m_contentLength);
  EXPECT_EQ(8191, small->Http().m_bodyLength);
  EXPECT_EQ(7u, small->m_unit);
  const std::vector<std::string> large = peer.LargeBodies();
  ASSERT_EQ(2u, large.size());
  EXPECT_EQ(8192u, large[0].size());
  EXPECT_EQ(100000u, large[1].size());
  EXPECT_EQ("abcdefghijklmnopqrstuvwxyz", large[1].substr(0, 26));
  EXPECT_EQ(8192, peer.Request(2022, 1)->Http().m_contentLength);
  EXPECT_EQ(8192u, peer.Request(2022, 1)->m_sequence);
}

}  // namespace
