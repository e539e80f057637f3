// Failures the loopback cannot make on demand, made through the socket seam,
// against both back ends: a reset in the middle of a stream, writes that
// take a few bytes at a time, accepts failing for want of descriptors, a
// refused bind. And the log line of an id released in a wrong state.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/d_logger.h"
#include "engine_fixture.h"
#include "platform/clock.h"
#include "platform/socket_ops.h"
#include "platform/thread.h"

namespace {

using namespace netest;

class FaultOps : public platform::SocketOps {
 public:
  std::atomic<bool> resetReads{false};
  std::atomic<int> writeCap{0};        // > 0: at most this many bytes per send
  std::atomic<int> acceptFailures{0};  // accepts still to fail with EMFILE
  std::atomic<int> bindError{0};
  std::atomic<bool> failSends{false};

  int64_t Recv(int fd, void* data, uint64_t len, int flags) override {
    if (resetReads) return -ECONNRESET;
    return SocketOps::Recv(fd, data, len, flags);
  }
  int64_t Send(int fd, const void* data, uint64_t len, int flags) override {
    if (failSends) return -EPIPE;
    const int cap = writeCap.load();
    if (cap > 0 && len > static_cast<uint64_t>(cap)) len = static_cast<uint64_t>(cap);
    return SocketOps::Send(fd, data, len, flags);
  }
  int Accept(int fd, void* addr, uint32_t* len, int flags) override {
    if (acceptFailures.load() > 0) {
      --acceptFailures;
      return -EMFILE;
    }
    return SocketOps::Accept(fd, addr, len, flags);
  }
  int Bind(int fd, const void* addr, uint32_t len) override {
    if (bindError != 0) return -bindError;
    return SocketOps::Bind(fd, addr, len);
  }
};

class NetEngineFaultTest : public NetEngineTest {
 protected:
  void SetUp() override {
    installed = std::make_unique<platform::ScopedSocketOps>(&ops);
    NetEngineTest::SetUp();
  }
  void TearDown() override {
    NetEngineTest::TearDown();
    installed.reset();
  }

  FaultOps ops;
  std::unique_ptr<platform::ScopedSocketOps> installed;
};

TEST_P(NetEngineFaultTest, ResetInTheMiddleOfAStreamClosesAfterWhatCameBefore) {
  Listener raw;
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_TRUE(WriteRaw(peer, "before"));
  ASSERT_TRUE(handler->WaitBytes(sid, 6));
  ops.resetReads = true;
  ASSERT_TRUE(WriteRaw(peer, "after"));
  ASSERT_TRUE(handler->WaitClosed(sid));
  EXPECT_EQ("before", handler->Bytes(sid));
  EXPECT_EQ(1, handler->Closes(sid));
  ops.resetReads = false;
  platform::SocketClose(peer);
}

TEST_P(NetEngineFaultTest, ShortWritesStillDeliverTheExactStream) {
  Listener raw;
  const int32_t sid = EngineConnect(handler, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ASSERT_GE(peer, 0);
  ops.writeCap = 7;
  const std::string stream = Pattern(60000, 11);
  ASSERT_TRUE(EngineSendAll(sid, stream, 997));
  EXPECT_TRUE(ReadRaw(peer, stream.size()) == stream);
  ops.writeCap = 0;
  platform::SocketClose(peer);
}

TEST_P(NetEngineFaultTest, AcceptsFailingForWantOfDescriptorsLeakNoIds) {
  HandlerRef server = NewHandler();
  int32_t port = 0;
  const int32_t listenSid = EngineListen(server, &port);
  ops.acceptFailures = 5;
  platform::SocketHandle client = ConnectRaw(port);
  // Once descriptors are back, the waiting connection is accepted.
  ASSERT_TRUE(server->WaitAccepted(1));
  EXPECT_EQ(0, ops.acceptFailures.load());
  const int32_t newSid = server->AcceptedList()[0].newSid;
  ASSERT_TRUE(WriteRaw(client, "ok"));
  ASSERT_TRUE(server->WaitBytes(newSid, 2));
  // In use: the listener, its reserved id (completion port), the connection.
  const int inUse = Iocp() ? 3 : 2;
  EXPECT_TRUE(CapacityBecomes(DNetEngine::kMaxSockets - inUse));
  engine->Close(listenSid);
  platform::SocketClose(client);
}

// Descriptors run out for a long stretch: the listener keeps failing its
// accepts without using up the ids, and once descriptors are back the
// waiting connection is accepted.
TEST_P(NetEngineFaultTest, ALongRunOutOfDescriptorsDoesNotEndTheListener) {
  HandlerRef server = NewHandler();
  int32_t port = 0;
  const int32_t listenSid = EngineListen(server, &port);
  ops.acceptFailures = 50000;
  platform::SocketHandle client = ConnectRaw(port);
  ASSERT_TRUE(WaitUntil([&] { return ops.acceptFailures.load() == 0; }, 60000));
  ASSERT_TRUE(server->WaitAccepted(1));
  const int32_t newSid = server->AcceptedList()[0].newSid;
  ASSERT_TRUE(WriteRaw(client, "ok"));
  ASSERT_TRUE(server->WaitBytes(newSid, 2));
  EXPECT_TRUE(CapacityBecomes(DNetEngine::kMaxSockets - (Iocp() ? 3 : 2)));
  engine->Close(listenSid);
  platform::SocketClose(client);
}

// A handler that sends on another socket from inside OnRecv and waits for
// that socket's queue to drain: the send's completions, which come at once
// with writes of a few bytes, are served by the other threads meanwhile.
TEST_P(NetEngineFaultTest, SendsStartedInsideOnRecvCompleteWhileItRuns) {
  Listener raw;
  platform::SocketHandle otherPeer;
  const int32_t other = EngineConnectedTo(raw, handler, &otherPeer);
  ASSERT_EQ(0, engine->SetSendBufferLimit(other, 1000));
  const std::string data = Pattern(1000, 4);
  std::atomic<int> drained{-1};
  const StopEngineAtExit stop(engine);
  HandlerRef relay = NewHandler();
  relay->recvHook = [&](int32_t, const char*, int32_t) {
    if (engine->Send(other, data.data(), 1000) != 0) {
      drained = 0;
      return;
    }
    // Room for the whole limit again only once every byte is confirmed.
    drained = WaitUntil([&] { return engine->Send(other, data.data(), 1000) == 0; }) ? 1 : 0;
  };
  const int32_t sid = EngineConnect(relay, raw.Port());
  platform::SocketHandle peer = AcceptRaw(raw);
  ops.writeCap = 7;
  ASSERT_TRUE(WriteRaw(peer, "go"));
  ASSERT_TRUE(WaitUntil([&] { return drained.load() != -1; }, 20000));
  EXPECT_EQ(1, drained.load());
  EXPECT_TRUE(ReadRaw(otherPeer, 2000) == data + data);
  ops.writeCap = 0;
  engine->Close(sid);
  platform::SocketClose(peer);
  platform::SocketClose(otherPeer);
}

TEST_P(NetEngineFaultTest, RefusedBindIsTheNegatedErrorAndTheRecordStaysIdle) {
  const int32_t sid = engine->CreateSocket(handler);
  ops.bindError = EACCES;
  EXPECT_EQ(-platform::kWsaEAcces, engine->Listen(sid, "127.0.0.1", 0));
  EXPECT_EQ(-platform::kWsaEAcces, engine->OpenUdp(sid, "127.0.0.1", 0, "", 0));
  ops.bindError = 0;
  EXPECT_EQ(0, engine->OpenUdp(sid, "127.0.0.1", 0, "", 0));
}

// The housekeeping thread finishes only ids in state 10; another state is
// logged and the id stays in use.
TEST_P(NetEngineFaultTest, ReleaseInAWrongStateIsLoggedAndKeepsTheId) {
  // Named for this thread too: copies of the suite running at once (other
  // worktrees, other builds) share the temporary folder, and each removes
  // its file at the end.
  char prefix[256];
  std::snprintf(prefix, sizeof(prefix), "%s/netengine-log-%d-%d", ::testing::TempDir().c_str(),
                static_cast<int>(GetParam()), static_cast<int>(platform::CurrentThreadId()));
  orb::DLogger& log = orb::DLogger::Core();
  log.SetFilePrefix(prefix);
  const int32_t sid = engine->CreateSocket(handler);
  engine->GetBackend()->ReleaseSid(sid);  // still state 1
  // A second, proper release goes through after it: the first was handled.
  const int32_t other = engine->CreateSocket(handler);
  engine->Close(other);
  ASSERT_TRUE(handler->WaitClosed(other));
  EXPECT_EQ(0, handler->Closes(sid));
  EXPECT_EQ(0, engine->Close(sid));  // the record is still there
  ASSERT_TRUE(handler->WaitClosed(sid));
  log.CloseFileAndClearPrefix();

  platform::SystemTime today;
  platform::GetLocalTime(&today);
  char path[320];
  std::snprintf(path, sizeof(path), "%s-%04d-%02d-%02d.log", prefix, today.year, today.month,
                today.day);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("[DNetEngineBackend.cpp:")) << text.str();
  EXPECT_NE(std::string::npos, text.str().find("[ERR] wrong state 1")) << text.str();
  std::remove(path);
}

// Each way out of accept, receive, send and connect that ends in an error
// or a close leaves the id locks it held: a lock left held stalls the next
// call on that id for good (and the housekeeping thread with it). After
// each case no engine thread holds the ids involved, a call on each of them
// returns, and a listener that lives on accepts the next connection.
TEST_P(NetEngineFaultTest, NoErrorPathLeavesAnIdLocked) {
  struct Case {
    const char* name;
    // Runs the path; the ids it touched in *ids, a listener that lives on
    // in *listenSid (else -1) with its handler in *server.
    std::function<void(std::vector<int32_t>* ids, int32_t* listenSid, HandlerRef* server,
                       int32_t* port)>
        run;
  };
  orb::DNetEngineBackend* backend = engine->GetBackend();
  const StopEngineAtExit stop(engine);
  auto listenWith = [&](std::function<void(const TestHandler::Accepted&,
                                           orb::DRef<orb::DSocketHandler>*, TestHandler*)>
                            hook,
                        HandlerRef* server, int32_t* port) {
    *server = NewHandler();
    TestHandler* self = server->Get();
    (*server)->acceptHook = [hook, self](const TestHandler::Accepted& a,
                                         orb::DRef<orb::DSocketHandler>* out) {
      hook(a, out, self);
    };
    return EngineListen(*server, port);
  };
  const Case cases[] = {
      {"reset while receiving",
       [&](std::vector<int32_t>* ids, int32_t*, HandlerRef*, int32_t*) {
         Listener raw;
         HandlerRef h = NewHandler();
         const int32_t sid = EngineConnect(h, raw.Port());
         platform::SocketHandle peer = AcceptRaw(raw);
         ops.resetReads = true;
         EXPECT_TRUE(WriteRaw(peer, "x"));
         EXPECT_TRUE(h->WaitClosed(sid));
         ops.resetReads = false;
         platform::SocketClose(peer);
         ids->push_back(sid);
       }},
      {"closed inside OnRecv",
       [&](std::vector<int32_t>* ids, int32_t*, HandlerRef*, int32_t*) {
         Listener raw;
         HandlerRef h = NewHandler();
         orb::DNetEngine* e = engine.get();
         h->recvHook = [e](int32_t sid, const char*, int32_t) { e->Close(sid); };
         const int32_t sid = EngineConnect(h, raw.Port());
         platform::SocketHandle peer = AcceptRaw(raw);
         EXPECT_TRUE(WriteRaw(peer, "x"));
         EXPECT_TRUE(h->WaitClosed(sid));
         platform::SocketClose(peer);
         ids->push_back(sid);
       }},
      {"send fails while flushing",
       [&](std::vector<int32_t>* ids, int32_t*, HandlerRef*, int32_t*) {
         Listener raw;
         HandlerRef h = NewHandler();
         platform::SocketHandle peer;
         const int32_t sid = EngineConnectedTo(raw, h, &peer);
         ops.writeCap = 1;
         const std::string data = Pattern(100000, 3);
         EXPECT_EQ(0, engine->Send(sid, data.data(), static_cast<int32_t>(data.size())));
         ops.failSends = true;
         // A broken send closes the socket at once, or the read that
         // finds the peer gone does.
         platform::SocketClose(peer);
         EXPECT_TRUE(h->WaitClosed(sid));
         ops.failSends = false;
         ops.writeCap = 0;
         ids->push_back(sid);
       }},
      {"refused connect",
       [&](std::vector<int32_t>* ids, int32_t*, HandlerRef*, int32_t*) {
         HandlerRef h = NewHandler();
         const int32_t sid = EngineConnect(h, ClosedPort());
         EXPECT_TRUE(h->WaitClosed(sid));
         ids->push_back(sid);
       }},
      {"accept fails",
       [&](std::vector<int32_t>* ids, int32_t* listenSid, HandlerRef* server, int32_t* port) {
         *listenSid = listenWith(
             [](const TestHandler::Accepted&, orb::DRef<orb::DSocketHandler>* out,
                TestHandler* self) { *out = self; },
             server, port);
         ops.acceptFailures = 3;
         platform::SocketHandle client = ConnectRaw(*port);
         EXPECT_TRUE((*server)->WaitAccepted(1));
         ids->push_back((*server)->AcceptedList().at(0).newSid);
         platform::SocketClose(client);
       }},
      {"accept refused",
       [&](std::vector<int32_t>* ids, int32_t* listenSid, HandlerRef* server, int32_t* port) {
         *listenSid = listenWith(
             [](const TestHandler::Accepted& a, orb::DRef<orb::DSocketHandler>* out,
                TestHandler* self) {
               if (a.newSid >= 0 && self->AcceptedList().size() > 1) *out = self;
             },
             server, port);
         platform::SocketHandle client = ConnectRaw(*port);
         EXPECT_TRUE(SeesEnd(client));
         ids->push_back((*server)->AcceptedList().at(0).newSid);
         platform::SocketClose(client);
       }},
      {"connection closed inside OnAccept",
       [&](std::vector<int32_t>* ids, int32_t* listenSid, HandlerRef* server, int32_t* port) {
         orb::DNetEngine* e = engine.get();
         *listenSid = listenWith(
             [e](const TestHandler::Accepted& a, orb::DRef<orb::DSocketHandler>* out,
                 TestHandler* self) {
               *out = self;
               if (self->AcceptedList().size() == 1) e->Close(a.newSid);
             },
             server, port);
         platform::SocketHandle client = ConnectRaw(*port);
         EXPECT_TRUE(SeesEnd(client));
         const int32_t newSid = (*server)->AcceptedList().at(0).newSid;
         EXPECT_TRUE((*server)->WaitClosed(newSid));
         ids->push_back(newSid);
         platform::SocketClose(client);
       }},
      {"listener closed inside OnAccept",
       [&](std::vector<int32_t>* ids, int32_t*, HandlerRef*, int32_t*) {
         orb::DNetEngine* e = engine.get();
         HandlerRef server;
         int32_t port = 0;
         const int32_t listenSid = listenWith(
             [e](const TestHandler::Accepted& a, orb::DRef<orb::DSocketHandler>* out,
                 TestHandler* self) {
               *out = self;
               e->Close(a.listenSid);
             },
             &server, &port);
         platform::SocketHandle client = ConnectRaw(port);
         EXPECT_TRUE(server->WaitClosed(listenSid));
         ids->push_back(listenSid);
         ids->push_back(server->AcceptedList().at(0).newSid);
         platform::SocketClose(client);
       }},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    int32_t listenSid = -1;
    HandlerRef server;
    int32_t port = 0;
    c.run(&ids, &listenSid, &server, &port);
    if (listenSid >= 0) ids.push_back(listenSid);
    for (int32_t sid : ids) {
      ASSERT_TRUE(WaitUntil([&] { return !backend->SidLockedElsewhere(sid); }))
          << c.name << ": id " << sid << " left locked";
      // Would wait for ever on a leaked lock.
      engine->SetSendBufferLimit(sid, 1000);
    }
    if (listenSid < 0) continue;
    const size_t before = server->AcceptedList().size();
    platform::SocketHandle next = ConnectRaw(port);
    EXPECT_TRUE(server->WaitAccepted(before + 1)) << c.name;
    platform::SocketClose(next);
    engine->Close(listenSid);
    EXPECT_TRUE(server->WaitClosed(listenSid)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, NetEngineFaultTest, ::testing::ValuesIn(kBothBackEnds),
                         BackEndName);

}  // namespace
