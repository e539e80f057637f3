// The socket engine's behaviour, the same cases run against both back ends
// (completion port and select), over loopback only.
#include "netengine/d_net_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/d_wipe.h"
#include "engine_fixture.h"
#include "netengine/d_net_engine_iocp.h"
#include "netengine/d_net_engine_select.h"

namespace {

using namespace netest;
using orb::DNetEngine;
using orb::DRef;
using orb::DSocketHandler;

TEST_P(NetEngineTest, BackEndIsTheOneOfTheMode) {
  orb::DNetEngineBackend* backend = engine->GetBackend();
  ASSERT_NE(nullptr, backend);
  if (Iocp()) {
    EXPECT_NE(nullptr, dynamic_cast<orb::DNetEngineIOCP*>(backend));
  } else {
    EXPECT_NE(nullptr, dynamic_cast<orb::DNetEngineSelect*>(backend));
  }
  EXPECT_EQ(DNetEngine::kMaxSockets + orb::DNetEngineBackend::kSpareIds, backend->TableSize());
  EXPECT_EQ(orb::kNEFailed, backend->Start(DNetEngine::kMaxSockets, 1));
}

TEST_P(NetEngineTest, IdsAscendAndAReleasedIdComesBackLast) {
  std::vector<int32_t> sids;
  for (int i = 0; i < 3; ++i) sids.push_back(engine->CreateSocket(handler));
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), sids);
  EXPECT_EQ(0, engine->Close(1));
  ASSERT_TRUE(handler->WaitClosed(1));
  EXPECT_EQ(3, engine->CreateSocket(handler));
  EXPECT_EQ(4, engine->CreateSocket(handler));
}

TEST_P(NetEngineTest, At2048SocketsInUseTheNextIsRefused) {
  std::vector<int32_t> sids;
  for (int i = 0; i < DNetEngine::kMaxSockets; ++i) {
    const int32_t sid = engine->CreateSocket(handler);
    ASSERT_GE(sid, 0) << i;
    sids.push_back(sid);
  }
  int32_t error = 0;
  EXPECT_EQ(-1, engine->CreateSocket(handler, &error));
  EXPECT_EQ(orb::kNENoFreeId, error);
  EXPECT_EQ(-1, engine->CreateSocket(handler));  // no error pointer: still refused
  // A closed socket counts as in use until it is released.
  engine->Close(sids[0]);
  ASSERT_TRUE(handler->WaitClosed(sids[0]));
  error = 0;
  EXPECT_GE(engine->CreateSocket(handler, &error), 0);
  EXPECT_EQ(0, error);
}

TEST_P(NetEngineTest, CloseBeforeAndAfterRelease) {
  EXPECT_EQ(-1, engine->Close(77));
  EXPECT_EQ(-1, engine->Close(-1));
  EXPECT_EQ(-1, engine->Close(100000));
  // Hold the housekeeping thread in an OnClose so that a closed socket stays
  // in state 10 for as long as the test needs.
  HandlerRef blocker = NewHandler();
  Gate gate;
  const StopEngineAtExit stop(engine, {&gate});
  blocker->closeHook = [&](int32_t) { gate.Pass(); };
  const int32_t first = engine->CreateSocket(blocker);
  const int32_t sid = engine->CreateSocket(handler);
  ASSERT_EQ(0, engine->Close(first));
  ASSERT_TRUE(WaitUntil([&] { return blocker->Closes(first) == 1; }));
  EXPECT_EQ(0, engine->Close(sid));
  EXPECT_EQ(0, engine->Close(sid));  // state 10, not yet released
  gate.Open();
  ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_EQ(-1, engine->Close(sid));
  EXPECT_EQ(1, handler->Closes(sid));
  EXPECT_EQ(0, handler->CloseErrors());
}

TEST_P(NetEngineTest, SendBufferLimitTable) {
  EXPECT_EQ(orb::kNENoSocket, engine->SetSendBufferLimit(5, 1000));
  const int32_t sid = engine->CreateSocket(handler);
  struct Case {
    int32_t bytes;
    int32_t result;
  } cases[] = {{0, -1}, {-5, -1}, {4194305, -1}, {4194304, 0}, {1, 0}, {262144, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.result, engine->SetSendBufferLimit(sid, c.bytes)) << c.bytes;

  // With bytes held (queued while the connect is still going on), a limit
  // below them is refused and the old one stays.
  StalledListener stalled;
  const int32_t client = EngineConnect(handler, stalled.Port());
  ASSERT_EQ(0, engine->SetSendBufferLimit(client, 10000));
  const std::string data = Pattern(6000);
  ASSERT_EQ(0, engine->Send(client, data.data(), 6000));
  EXPECT_EQ(-1, engine->SetSendBufferLimit(client, 5999));
  EXPECT_EQ(QueueFull(), engine->Send(client, data.data(), 4001));  // the limit is still 10000
  EXPECT_EQ(0, engine->SetSendBufferLimit(client, 6000));
  EXPECT_EQ(QueueFull(), engine->Send(client, data.data(), 1));
}

TEST_P(NetEngineTest, FacadeWithoutBackEnd) {
  engine->Stop();
  int32_t error = 0;
  EXPECT_EQ(-1, engine->CreateSocket(handler, &error));
  EXPECT_EQ(orb::kNEWrongState, engine->Connect(0, "127.0.0.1", 1, 100));
  EXPECT_EQ(orb::kNEWrongState, engine->Send(0, "x", 1));
  EXPECT_EQ(-1, engine->Close(0));
  EXPECT_EQ(nullptr, engine->GetBackend());
  EXPECT_EQ(0, engine->Stop());
  EXPECT_EQ(0, engine->Start());
  EXPECT_EQ(0, engine->CreateSocket(handler));
}

TEST_P(NetEngineTest, TcpBetweenTwoEngineSocketsBothWaysOnBothFamilies) {
  for (int32_t family : {platform::kFamilyInet, platform::kFamilyInet6}) {
    HandlerRef server = NewHandler();
    int32_t port = 0;
    const int32_t listenSid = EngineListen(server, &port, family);
    const int32_t client = EngineConnect(handler, port, 5000, LoopbackHost(family));
    ASSERT_TRUE(server->WaitAccepted(1));
    const TestHandler::Accepted a = server->AcceptedList()[0];
    EXPECT_EQ(listenSid, a.listenSid);
    EXPECT_EQ(LoopbackHost(family), a.host);
    char local[orb::kNetHostTextSize], peer[orb::kNetHostTextSize];
    int32_t localPort = 0, peerPort = 0;
    ASSERT_EQ(0, engine->GetSocketAddress(client, local, sizeof(local), &localPort, peer,
                                          sizeof(peer), &peerPort));
    EXPECT_EQ(a.port, localPort);
    EXPECT_EQ(port, peerPort);
    EXPECT_STREQ(LoopbackHost(family), peer);

    ASSERT_EQ(0, engine->Send(client, "request", 7));
    ASSERT_TRUE(server->WaitBytes(a.newSid, 7));
    EXPECT_EQ("request", server->Bytes(a.newSid));
    ASSERT_EQ(0, engine->Send(a.newSid, "answer!", 7));
    ASSERT_TRUE(handler->WaitBytes(client, 7));
    EXPECT_EQ("answer!", handler->Bytes(client));

    // TCP delivery carries no peer address: null/0 or ""/-1 by back end.
    for (const TestHandler::Received& r : handler->ReceivedList()) {
      EXPECT_EQ(Iocp(), r.nullHost);
      EXPECT_EQ(Iocp() ? 0 : -1, r.port);
    }
    // Closing one end ends the other: one OnClose each.
    ASSERT_EQ(0, engine->Close(client));
    ASSERT_TRUE(server->WaitClosed(a.newSid));
    ASSERT_TRUE(handler->WaitClosed(client));
    engine->Close(listenSid);
    ASSERT_TRUE(server->WaitClosed(listenSid));
    EXPECT_EQ(1, server->Closes(a.newSid));
    EXPECT_EQ(1, handler->Closes(client));
  }
}

TEST_P(NetEngineTest, PeerCloseGivesOneOnCloseAndNoEmptyRecv) {
  Listener raw;
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WriteRaw(peer, "last words"));
  platform::SocketClose(peer);
  ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_EQ("last words", handler->Bytes(sid));
  for (const TestHandler::Received& r : handler->ReceivedList()) EXPECT_GT(r.length, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, handler->Closes(sid));
  EXPECT_EQ(-1, engine->Close(sid));
}

TEST_P(NetEngineTest, RefusedConnectEndsInOnCloseOnly) {
  const int32_t sid = EngineConnect(handler, ClosedPort());
  ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_EQ(0, handler->CloseErrors());
  EXPECT_NE(0, engine->Send(sid, "x", 1));  // released: no such socket
}

// Every end is told on the one housekeeping thread, with error 0: a refused
// connect, a peer's close and the caller's own Close alike; never on the
// caller's thread nor on a thread that delivers data.
TEST_P(NetEngineTest, EveryOnCloseComesFromTheHousekeepingThreadWithErrorZero) {
  std::mutex lock;
  std::set<std::thread::id> closeThreads, ioThreads;
  const StopEngineAtExit stop(engine);
  handler->closeHook = [&](int32_t) {
    std::lock_guard<std::mutex> g(lock);
    closeThreads.insert(std::this_thread::get_id());
  };
  handler->recvHook = [&](int32_t, const char*, int32_t) {
    std::lock_guard<std::mutex> g(lock);
    ioThreads.insert(std::this_thread::get_id());
  };
  const int32_t refused = EngineConnect(handler, ClosedPort());
  Listener raw;
  const int32_t peerClosed = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer1 = AcceptRaw(raw);
  const int32_t closedHere = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer2 = AcceptRaw(raw);
  ASSERT_TRUE(WriteRaw(peer1, "a"));
  ASSERT_TRUE(WriteRaw(peer2, "b"));
  ASSERT_TRUE(handler->WaitBytes(peerClosed, 1));
  ASSERT_TRUE(handler->WaitBytes(closedHere, 1));
  platform::SocketClose(peer1);
  EXPECT_EQ(0, engine->Close(closedHere));
  for (int32_t sid : {refused, peerClosed, closedHere}) ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_EQ(0, handler->CloseErrors());
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(1u, closeThreads.size());
  const std::thread::id housekeeping = *closeThreads.begin();
  EXPECT_NE(std::this_thread::get_id(), housekeeping);
  EXPECT_EQ(0u, ioThreads.count(housekeeping));
  platform::SocketClose(peer2);
}

TEST_P(NetEngineTest, UnansweredConnectIsClosedAtItsTimeOut) {
  StalledListener stalled;
  const auto start = std::chrono::steady_clock::now();
  const int32_t sid = EngineConnect(handler, stalled.Port(), 300);
  ASSERT_TRUE(handler->WaitClosed(sid));
  // Not before the time-out: the clock is the engine's, the bound generous.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(1, handler->Closes(sid));
}

TEST_P(NetEngineTest, ConnectInAWrongStateOrToNoAddressIsRefused) {
  const int32_t wrong = Iocp() ? orb::kNEWrongState : orb::kNEFailed;
  EXPECT_EQ(wrong, engine->Connect(900, "127.0.0.1", 1, 100));  // no record
  const int32_t sid = engine->CreateSocket(handler);
  EXPECT_EQ(wrong, engine->Connect(sid, "no-such-host.invalid", 80, 100));
  int32_t port = 0;
  const int32_t listenSid = EngineListen(handler, &port);
  EXPECT_EQ(wrong, engine->Connect(listenSid, "127.0.0.1", port, 100));
  EXPECT_EQ(-1, engine->Send(listenSid, "x", 1));  // a listener sends nothing
  EXPECT_EQ(-1, engine->Send(sid, "x", 1));         // nor does an idle record
}

TEST_P(NetEngineTest, BytesSentWhileConnectingGoOutFirstAndInOrder) {
  Listener raw;
  const int32_t sid = engine->CreateSocket(handler);
  ASSERT_EQ(0, engine->Connect(sid, "127.0.0.1", raw.Port(), 5000));
  ASSERT_EQ(0, engine->Send(sid, "one,", 4));
  ASSERT_EQ(0, engine->Send(sid, "two,", 4));
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WaitUntil([&] { return engine->Send(sid, "three", 5) == 0; }));
  EXPECT_EQ("one,two,three", ReadRaw(peer, 13));
  platform::SocketClose(peer);
}

TEST_P(NetEngineTest, PeerThatStopsReadingFillsTheQueueAndTheStreamStaysExact) {
  Listener raw;
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(0, engine->SetSendBufferLimit(sid, 65536));
  // The peer's receive buffer is fixed so that it does not grow with the
  // stream; the sending socket's buffer may still grow to several MiB, so the
  // stream is larger than both together.
  ASSERT_EQ(0, platform::SocketSetOption(peer, platform::kSocketRecvBuffer, 65536));
  const std::string stream = Pattern(16 << 20, 7);
  // Nobody reads: the kernel buffers fill, then the engine's queue.
  size_t accepted = 0;
  int32_t rc = 0;
  while (accepted < stream.size()) {
    rc = engine->Send(sid, stream.data() + accepted, 8192);
    if (rc != 0) break;
    accepted += 8192;
  }
  ASSERT_EQ(QueueFull(), rc);
  ASSERT_LT(accepted, stream.size());
  // A refused call keeps nothing: the next bytes sent are the ones refused.
  std::thread reader([&] {
    const std::string got = ReadRaw(peer, stream.size(), 60000);
    EXPECT_EQ(stream.size(), got.size());
    EXPECT_TRUE(got == stream) << "stream differs";
  });
  EXPECT_TRUE(EngineSendAll(sid, stream.substr(accepted), 8192));
  reader.join();
  platform::SocketClose(peer);
}

// What the release probe saw: buffers released, and those still holding the
// secret.
std::atomic<int32_t> g_releasedBuffers{0};
std::atomic<int32_t> g_releasedSecrets{0};
constexpr std::string_view kSecret = "s3cret-Pa55word";

void CountSecrets(const void* data, size_t size) {
  ++g_releasedBuffers;
  if (std::string_view(static_cast<const char*>(data), size).find(kSecret) != std::string_view::npos) {
    ++g_releasedSecrets;
  }
}

// The engine copies what the socket cannot take at once (while connecting,
// the rest of a partial send, everything behind it); each copy is wiped
// before it is freed, since any send may carry a password.
TEST_P(NetEngineTest, SendCopiesAreWipedBeforeTheyAreFreed) {
  g_releasedBuffers = 0;
  g_releasedSecrets = 0;
  orb::DSetReleaseProbe(&CountSecrets);
  Listener raw;
  const int32_t sid = engine->CreateSocket(handler);
  ASSERT_EQ(0, engine->Connect(sid, "127.0.0.1", raw.Port(), 5000));
  std::string chunk(8192, 'x');
  chunk.replace(0, kSecret.size(), kSecret);
  ASSERT_EQ(0, engine->Send(sid, chunk.data(), static_cast<int32_t>(chunk.size())));
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(0, engine->SetSendBufferLimit(sid, 65536));
  // Nobody reads: the kernel buffers fill, then the engine holds copies.
  int32_t rc = 0;
  for (int i = 0; i < 4096 && rc == 0; ++i) {
    rc = engine->Send(sid, chunk.data(), static_cast<int32_t>(chunk.size()));
  }
  ASSERT_EQ(QueueFull(), rc);
  ASSERT_EQ(0, engine->Close(sid));
  ASSERT_TRUE(handler->WaitClosed(sid));
  engine->Stop();
  engine.reset();
  orb::DSetReleaseProbe(nullptr);
  platform::SocketClose(peer);
  EXPECT_GT(g_releasedBuffers.load(), 0);
  EXPECT_EQ(0, g_releasedSecrets.load());
}

TEST_P(NetEngineTest, CloseDuringOnRecvWaitsForItThenOneOnClose) {
  Listener raw;
  Gate inRecv, release;
  std::atomic<int> calls{0};
  const StopEngineAtExit stop(engine, {&inRecv, &release});
  handler->recvHook = [&](int32_t, const char*, int32_t) {
    if (calls++ == 0) {
      inRecv.Open();
      release.Pass();
    }
  };
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_TRUE(WriteRaw(peer, "first"));
  ASSERT_TRUE(inRecv.Pass());
  EXPECT_EQ(0, engine->Close(sid));  // the record survives the running call
  ASSERT_TRUE(WriteRaw(peer, "more"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, handler->Closes(sid));
  release.Open();
  ASSERT_TRUE(handler->WaitClosed(sid));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(1, handler->Closes(sid));
  EXPECT_EQ(0, handler->RecvAfterClose());
  EXPECT_TRUE(SeesEnd(peer));
  platform::SocketClose(peer);
}

TEST_P(NetEngineTest, SlowOnRecvKeepsOrderAndPeerCloseLosesNothing) {
  Listener raw;
  Gate release;
  const StopEngineAtExit stop(engine, {&release});
  handler->recvHook = [&](int32_t, const char*, int32_t) { release.Pass(); };
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  const std::string stream = Pattern(200000, 3);
  ASSERT_TRUE(WriteRaw(peer, stream.substr(0, 1000)));
  ASSERT_TRUE(handler->WaitBytes(sid, 1));
  // While the first call blocks, the rest arrives and the peer closes.
  ASSERT_TRUE(WriteRaw(peer, stream.substr(1000)));
  platform::SocketClose(peer);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release.Open();
  ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_TRUE(handler->Bytes(sid) == stream) << handler->ByteCount(sid) << " bytes";
  EXPECT_EQ(0, handler->Overlaps());
  EXPECT_EQ(0, handler->RecvAfterClose());
}

TEST_P(NetEngineTest, ConnectionsArrivingDuringOnAcceptAreHandedOutInOrder) {
  Gate release;
  HandlerRef server = NewHandler();
  const StopEngineAtExit stop(engine, {&release});
  server->acceptHook = [&](const TestHandler::Accepted& a, DRef<DSocketHandler>* out) {
    if (server->AcceptedList().size() == 1) release.Pass();
    (void)a;
    *out = server.Get();
  };
  int32_t port = 0;
  const int32_t listenSid = EngineListen(server, &port);
  std::vector<platform::SocketHandle> clients;
  clients.push_back(ConnectRaw(port));
  ASSERT_TRUE(server->WaitAccepted(1));
  clients.push_back(ConnectRaw(port));
  clients.push_back(ConnectRaw(port));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release.Open();
  ASSERT_TRUE(server->WaitAccepted(3));
  const auto accepted = server->AcceptedList();
  std::set<int32_t> ids;
  for (const auto& a : accepted) {
    EXPECT_EQ(listenSid, a.listenSid);
    ids.insert(a.newSid);
  }
  EXPECT_EQ(3u, ids.size());
  // Each accepted connection is live with the handler it was given.
  for (size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(WriteRaw(clients[i], "hi"));
  }
  for (const auto& a : accepted) EXPECT_TRUE(server->WaitBytes(a.newSid, 2));
  for (platform::SocketHandle c : clients) platform::SocketClose(c);
}

TEST_P(NetEngineTest, AcceptOutcomesTable) {
  enum Outcome { kRefuse, kOtherHandler, kCloseInside };
  for (Outcome outcome : {kRefuse, kOtherHandler, kCloseInside}) {
    HandlerRef server = NewHandler();
    HandlerRef other = NewHandler();
    // By value: the hook may outlive this round's locals.
    server->acceptHook = [this, outcome, other](const TestHandler::Accepted& a,
                                                DRef<DSocketHandler>* out) {
      if (outcome == kOtherHandler) *out = other.Get();
      if (outcome == kCloseInside) {
        *out = other.Get();
        engine->Close(a.newSid);
      }
    };
    int32_t port = 0;
    const int32_t listenSid = EngineListen(server, &port);
    platform::SocketHandle client = ConnectRaw(port);
    ASSERT_TRUE(server->WaitAccepted(1));
    const int32_t newSid = server->AcceptedList()[0].newSid;
    if (outcome == kOtherHandler) {
      ASSERT_TRUE(WriteRaw(client, "abc"));
      ASSERT_TRUE(other->WaitBytes(newSid, 3));
      platform::SocketClose(client);
      ASSERT_TRUE(other->WaitClosed(newSid));
    } else {
      EXPECT_TRUE(SeesEnd(client)) << outcome;
      platform::SocketClose(client);
      // Refused: nobody hears of it again. Closed inside: its handler does.
      if (outcome == kCloseInside) {
        EXPECT_TRUE(other->WaitClosed(newSid));
      }
    }
    engine->Close(listenSid);
    ASSERT_TRUE(server->WaitClosed(listenSid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, server->Closes(newSid)) << outcome;  // never the listener's handler
    EXPECT_EQ(outcome == kRefuse ? 0 : 1, other->Closes(newSid)) << outcome;
    EXPECT_EQ(1, server->Closes(listenSid));
  }
}

// A greeting too big to go out at once, sent from inside OnAccept: the rest
// waits for the connection to be served and then goes out whole.
TEST_P(NetEngineTest, BytesSentFromOnAcceptGoOutWhole) {
  const std::string greeting = Pattern(4 << 20, 5);
  HandlerRef server = NewHandler();
  std::atomic<int32_t> sendResult{1};
  const StopEngineAtExit stop(engine);
  server->acceptHook = [&](const TestHandler::Accepted& a, DRef<DSocketHandler>* out) {
    *out = server.Get();
    engine->SetSendBufferLimit(a.newSid, orb::DNetEngineBackend::kMaxSendLimit);
    sendResult = engine->Send(a.newSid, greeting.data(), static_cast<int32_t>(greeting.size()));
  };
  int32_t port = 0;
  EngineListen(server, &port);
  platform::SocketHandle client = ConnectRaw(port);
  ASSERT_TRUE(server->WaitAccepted(1));
  ASSERT_TRUE(WaitUntil([&] { return sendResult.load() != 1; }));
  EXPECT_EQ(0, sendResult.load());
  const std::string got = ReadRaw(client, greeting.size());
  EXPECT_EQ(greeting.size(), got.size());
  EXPECT_TRUE(got == greeting) << "stream differs";
  EXPECT_EQ(0, server->Closes(server->AcceptedList()[0].newSid));
  platform::SocketClose(client);
}

TEST_P(NetEngineTest, ClosedListenerAcceptsNoMore) {
  HandlerRef server = NewHandler();
  int32_t port = 0;
  const int32_t listenSid = EngineListen(server, &port);
  ASSERT_EQ(0, engine->Close(listenSid));
  ASSERT_TRUE(server->WaitClosed(listenSid));
  platform::SocketAddress to;
  ASSERT_EQ(0, platform::ParseNumericAddress("127.0.0.1", port, &to));
  platform::SocketHandle c = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
  platform::SocketConnect(c, to);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform::SocketClose(c);
  EXPECT_TRUE(server->AcceptedList().empty());
  EXPECT_EQ(1, server->Closes(listenSid));
  // The id reserved for its next connection was released too.
  EXPECT_TRUE(CapacityBecomes(DNetEngine::kMaxSockets));
}

TEST_P(NetEngineTest, ListenOnATakenPortIsAddressInUseAndLeavesTheRecordIdle) {
  Listener raw;
  const int32_t sid = engine->CreateSocket(handler);
  EXPECT_EQ(-platform::kWsaEAddrInUse, engine->Listen(sid, "127.0.0.1", raw.Port()));
  EXPECT_EQ(-1, engine->Listen(sid, "no-such-host.invalid", 0));
  // Still state 1: Listen may be tried again.
  EXPECT_EQ(0, engine->Listen(sid, "127.0.0.1", 0));
  EXPECT_EQ(-1, engine->Listen(sid, "127.0.0.1", 0));  // now state 2
  EXPECT_EQ(-1, engine->Listen(4000, "127.0.0.1", 0));
}

TEST_P(NetEngineTest, UdpSendToDefaultDestinationAndSenderAddress) {
  HandlerRef a = NewHandler();
  const int32_t sa = engine->CreateSocket(a);
  ASSERT_EQ(0, engine->OpenUdp(sa, "127.0.0.1", 0, "", 0));
  char host[orb::kNetHostTextSize], peer[orb::kNetHostTextSize];
  int32_t portA = 0, peerPort = 0;
  engine->GetSocketAddress(sa, host, sizeof(host), &portA, peer, sizeof(peer), &peerPort);
  ASSERT_GT(portA, 0);
  // No default destination: Send fails; SendTo works.
  EXPECT_LT(engine->Send(sa, "x", 1), 0);

  const int32_t sb = engine->CreateSocket(handler);
  ASSERT_EQ(0, engine->OpenUdp(sb, "127.0.0.1", 0, "127.0.0.1", portA));
  int32_t portB = 0;
  engine->GetSocketAddress(sb, host, sizeof(host), &portB, peer, sizeof(peer), &peerPort);
  EXPECT_GE(engine->Send(sb, "hello", 5), 0);
  ASSERT_TRUE(a->WaitBytes(sa, 5));
  const TestHandler::Received r = a->ReceivedList()[0];
  EXPECT_FALSE(r.nullHost);
  EXPECT_EQ("127.0.0.1", r.host);
  EXPECT_EQ(portB, r.port);
  EXPECT_EQ(4, engine->SendTo(sa, "back", 4, "127.0.0.1", portB));
  ASSERT_TRUE(handler->WaitBytes(sb, 4));
  EXPECT_EQ("back", handler->Bytes(sb));
  EXPECT_EQ(-1, engine->SendTo(sa, "x", 1, "no-such-host.invalid", 1));

  // A remote that does not resolve still opens; its sends fail.
  const int32_t sc = engine->CreateSocket(handler);
  EXPECT_EQ(0, engine->OpenUdp(sc, "127.0.0.1", 0, "no-such-host.invalid", 9));
  EXPECT_LT(engine->Send(sc, "x", 1), 0);
  EXPECT_EQ(-1, engine->OpenUdp(sc, "127.0.0.1", 0, "", 0));  // not idle any more
}

TEST_P(NetEngineTest, OversizedDatagramIsDroppedAndCountedAndTheSocketGoesOn) {
  const int32_t sid = engine->CreateSocket(handler);
  ASSERT_EQ(0, engine->OpenUdp(sid, "127.0.0.1", 0, "", 0));
  char host[orb::kNetHostTextSize], peer[orb::kNetHostTextSize];
  int32_t port = 0, peerPort = 0;
  engine->GetSocketAddress(sid, host, sizeof(host), &port, peer, sizeof(peer), &peerPort);
  platform::SocketAddress to;
  ASSERT_EQ(0, platform::ParseNumericAddress("127.0.0.1", port, &to));
  platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  // Just over each back end's receive buffer, then a normal one.
  const std::string big(Iocp() ? 16385 : 1501, 'b');
  ASSERT_EQ(static_cast<int32_t>(big.size()),
            platform::SocketSendTo(s, big.data(), static_cast<int32_t>(big.size()), to));
  const std::string fits(Iocp() ? 16384 : 1500, 'f');
  ASSERT_EQ(static_cast<int32_t>(fits.size()),
            platform::SocketSendTo(s, fits.data(), static_cast<int32_t>(fits.size()), to));
  ASSERT_TRUE(handler->WaitBytes(sid, fits.size()));
  EXPECT_EQ(fits, handler->Bytes(sid));
  EXPECT_EQ(1, engine->GetBackend()->GetDroppedDatagrams());
  EXPECT_EQ(0, handler->Closes(sid));
  platform::SocketClose(s);
}

TEST_P(NetEngineTest, StopGivesEachOpenSocketOneOnCloseAndStartWorksAgain) {
  HandlerRef server = NewHandler();
  int32_t port = 0;
  const int32_t listenSid = EngineListen(server, &port);
  std::vector<int32_t> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(EngineConnect(handler, port));
  ASSERT_TRUE(server->WaitAccepted(8));
  for (int32_t c : clients) ASSERT_TRUE(WaitUntil([&] { return engine->Send(c, "x", 1) == 0; }));
  for (const auto& a : server->AcceptedList()) ASSERT_TRUE(server->WaitBytes(a.newSid, 1));
  const int32_t idle = engine->CreateSocket(handler);
  engine->Close(clients[0]);  // just before Stop: one OnClose all the same
  engine->Stop();
  for (int32_t c : clients) EXPECT_EQ(1, handler->Closes(c)) << c;
  EXPECT_EQ(1, handler->Closes(idle));
  for (const auto& a : server->AcceptedList()) EXPECT_EQ(1, server->Closes(a.newSid));
  EXPECT_EQ(1, server->Closes(listenSid));
  EXPECT_EQ(0, handler->CloseErrors());

  ASSERT_EQ(0, engine->Start());
  EXPECT_EQ(0, engine->CreateSocket(handler));
  int32_t port2 = 0;
  HandlerRef again = NewHandler();
  EngineListen(again, &port2);
  const int32_t c = EngineConnect(handler, port2);
  ASSERT_TRUE(again->WaitAccepted(1));
  ASSERT_TRUE(WaitUntil([&] { return engine->Send(c, "y", 1) == 0; }));
  EXPECT_TRUE(again->WaitBytes(again->AcceptedList()[0].newSid, 1));
}

TEST_P(NetEngineTest, ManyConnectionsEchoAtOnce) {
  constexpr int kClients = 200;
  HandlerRef server = NewHandler();
  server->recvHook = [&](int32_t sid, const char* data, int32_t length) {
    engine->Send(sid, data, length);  // echo from inside OnRecv
  };
  int32_t port = 0;
  EngineListen(server, &port);
  std::vector<int32_t> clients;
  for (int i = 0; i < kClients; ++i) {
    // Stay inside the listener's backlog of 16: a dropped SYN would wait
    // for its retransmission.
    ASSERT_TRUE(server->WaitAccepted(static_cast<size_t>(std::max(0, i - 8))));
    clients.push_back(EngineConnect(handler, port));
  }
  for (int i = 0; i < kClients; ++i) {
    const std::string msg = "client " + std::to_string(i);
    ASSERT_TRUE(WaitUntil([&] {
      return engine->Send(clients[i], msg.data(), static_cast<int32_t>(msg.size())) == 0;
    }));
  }
  for (int i = 0; i < kClients; ++i) {
    const std::string msg = "client " + std::to_string(i);
    ASSERT_TRUE(handler->WaitBytes(clients[i], msg.size())) << i;
    EXPECT_EQ(msg, handler->Bytes(clients[i]));
  }
  EXPECT_EQ(0, handler->Overlaps());
}

// Every engine thread but one is held in a handler; two sockets then get
// data at once. Each one's OnRecv waits for the other's: the thread freed
// first may take one, but the other must go to the next thread freed, not
// wait behind the running call.
TEST_P(NetEngineTest, DataOfOneSocketDoesNotWaitBehindAnotherSocketsOnRecv) {
  constexpr int kBlockers = DNetEngine::kThreads;
  HandlerRef server = NewHandler();
  Gate gates[kBlockers];
  std::atomic<int> blocked{0};
  std::atomic<int> pairEntered{0};
  std::atomic<int> pairMet{0};
  const StopEngineAtExit stop(engine, gates);
  // A blocker's one byte is the number of its gate, the pair's are letters:
  // the hook reads nothing the test thread is still writing.
  server->recvHook = [&](int32_t, const char* data, int32_t) {
    const int gate = data[0] - '0';
    if (gate >= 0 && gate < kBlockers) {
      ++blocked;
      gates[gate].Pass();
      return;
    }
    ++pairEntered;
    if (WaitUntil([&] { return pairEntered.load() >= 2; })) ++pairMet;
  };
  int32_t port = 0;
  EngineListen(server, &port);
  std::vector<platform::SocketHandle> peers;
  for (int i = 0; i < kBlockers + 2; ++i) {
    peers.push_back(ConnectRaw(port));
    ASSERT_TRUE(server->WaitAccepted(static_cast<size_t>(i + 1)));
  }
  for (int i = 0; i < kBlockers; ++i) {
    const std::string gateNumber(1, static_cast<char>('0' + i));
    ASSERT_TRUE(WriteRaw(peers[static_cast<size_t>(i)], gateNumber));
    ASSERT_TRUE(WaitUntil([&] { return blocked.load() == i + 1; }));
  }
  ASSERT_TRUE(WriteRaw(peers[kBlockers], "a"));
  ASSERT_TRUE(WriteRaw(peers[kBlockers + 1], "b"));
  // Lets both arrivals reach the engine before a thread is freed; it only
  // makes the case sharper and cannot make a sound engine fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gates[0].Open();
  EXPECT_TRUE(WaitUntil([&] { return pairEntered.load() >= 1; }));
  for (int i = 1; i < kBlockers; ++i) gates[i].Open();
  // Longer than a pair's own wait, so that both have ended.
  EXPECT_TRUE(WaitUntil([&] { return pairMet.load() == 2; }, 30000));
  EXPECT_EQ(2, pairMet.load());
  for (platform::SocketHandle p : peers) platform::SocketClose(p);
}

// The fixture's guard: a body that leaves while an engine thread waits at
// a gate in a hook, as after a failed ASSERT, opens the gate and stops the
// engine on its way out, so that the hook is over before its locals go.
TEST_P(NetEngineTest, LeavingTheBodyEndsItsHooksBeforeTheirLocalsGo) {
  // Outlives the inner scope: true once the hook's gate let it through
  // opened, not timed out.
  const auto passed = std::make_shared<std::atomic<bool>>(false);
  Listener raw;
  platform::SocketHandle peer = platform::kInvalidSocket;
  {
    Gate gate;
    std::atomic<bool> inHook{false};
    const StopEngineAtExit stop(engine, {&gate});
    handler->recvHook = [&, passed](int32_t, const char*, int32_t) {
      inHook = true;
      *passed = gate.Pass();
    };
    EngineConnect(handler, raw.Port());
    peer = AcceptRaw(raw);
    ASSERT_TRUE(WriteRaw(peer, "x"));
    ASSERT_TRUE(WaitUntil([&] { return inHook.load(); }));
  }  // leaves with the gate shut and the hook waiting at it
  EXPECT_TRUE(passed->load());
  EXPECT_EQ(nullptr, engine->GetBackend());
  platform::SocketClose(peer);
}

// Closes race with deliveries on every socket; the sanitizers watch.
TEST_P(NetEngineTest, StressCloseRacingWithBusyOnRecv) {
  constexpr int kSockets = 24;
  HandlerRef server = NewHandler();
  server->recvHook = [&](int32_t sid, const char* data, int32_t length) {
    engine->Send(sid, data, length);
  };
  int32_t port = 0;
  EngineListen(server, &port);
  std::atomic<bool> stop{false};
  for (int round = 0; round < 5; ++round) {
    std::vector<int32_t> clients;
    for (int i = 0; i < kSockets; ++i) clients.push_back(EngineConnect(handler, port));
    std::thread sender([&] {
      const std::string chunk = Pattern(3000, 9);
      while (!stop.load()) {
        for (int32_t c : clients) engine->Send(c, chunk.data(), 3000);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (const auto& a : server->AcceptedList()) engine->Close(a.newSid);
    for (int32_t c : clients) engine->Close(c);
    stop = true;
    sender.join();
    stop = false;
    for (int32_t c : clients) ASSERT_TRUE(handler->WaitClosed(c));
  }
  EXPECT_EQ(0, handler->Overlaps());
  EXPECT_EQ(0, server->Overlaps());
  EXPECT_EQ(0, handler->RecvAfterClose());
  EXPECT_EQ(0, server->RecvAfterClose());
}

TEST_P(NetEngineTest, DelayedClosesFireInArmingOrderAcrossTheClockWrap) {
  engine->Stop();
  FakeTickClock clock(0xFFFFFF00u);
  const StopEngineAtExit stop(engine);  // before the clock goes
  ASSERT_EQ(0, engine->Start());
  orb::DNetEngineBackend* backend = engine->GetBackend();
  std::vector<int32_t> sids;
  for (int i = 0; i < 4; ++i) sids.push_back(engine->CreateSocket(handler));
  // 0x100 and later lie past the wrap; two share a deadline.
  backend->AddDelayedClose(sids[0], 0x300);
  backend->AddDelayedClose(sids[1], 0x200);
  backend->AddDelayedClose(sids[2], 0x200);
  backend->AddDelayedClose(sids[3], 0x50);  // before the wrap
  clock.Advance(0x60);
  ASSERT_TRUE(handler->WaitClosed(sids[3]));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1u, handler->TotalCloses());  // the others are not due yet
  clock.Advance(0x1a0);                    // now past 0x200 from the start
  ASSERT_TRUE(WaitUntil([&] { return handler->TotalCloses() == 3; }));
  EXPECT_EQ((std::vector<int32_t>{sids[3], sids[1], sids[2]}), handler->CloseOrder());
  backend->RemoveDelayedClose(sids[0]);
  clock.Advance(0x200);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0, handler->Closes(sids[0]));
}

INSTANTIATE_TEST_SUITE_P(Backends, NetEngineTest, ::testing::ValuesIn(kBothBackEnds), BackEndName);

}  // namespace
