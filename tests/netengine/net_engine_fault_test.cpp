// Failures the loopback cannot make on demand, made through the socket seam,
// against both back ends: a reset in the middle of a stream, writes that
// take a few bytes at a time, accepts failing for want of descriptors, a
// refused bind. And the log line of an id released in a wrong state.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

  int64_t Recv(int fd, void* data, uint64_t len, int flags) override {
    if (resetReads) return -ECONNRESET;
    return SocketOps::Recv(fd, data, len, flags);
  }
  int64_t Send(int fd, const void* data, uint64_t len, int flags) override {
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

INSTANTIATE_TEST_SUITE_P(Backends, NetEngineFaultTest, ::testing::ValuesIn(kBothBackEnds),
                         BackEndName);

}  // namespace
