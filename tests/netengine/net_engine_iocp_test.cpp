// What only the completion-port back end promises.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

using namespace netest;

class IocpEngineTest : public NetEngineTest {};

TEST_P(IocpEngineTest, SendOnAnIdleConnectionGoesOutAtOnce) {
  Listener raw;
  platform::SocketHandle peer;
  // A byte from the peer proves the connect completed: receives run.
  const int32_t sid = EngineConnectedTo(raw, handler, &peer);
  const std::string data = Pattern(100);
  ASSERT_EQ(0, engine->Send(sid, data.data(), 100));
  // Nothing is held: a limit of one byte is accepted.
  EXPECT_EQ(0, engine->SetSendBufferLimit(sid, 1));
  EXPECT_EQ(data, ReadRaw(peer, 100));
  // SendTo serves UDP only; a connection refuses it.
  EXPECT_EQ(-1, engine->SendTo(sid, "x", 1, "127.0.0.1", raw.Port()));
  EXPECT_EQ(orb::kNENoSocket, engine->Send(3000, "x", 1));
  EXPECT_EQ(orb::kNENoSocket, engine->SendTo(3000, "x", 1, "127.0.0.1", 1));
  platform::SocketClose(peer);
}

INSTANTIATE_TEST_SUITE_P(Backends, IocpEngineTest, ::testing::Values(DNetEngine::kModeIocp),
                         BackEndName);

}  // namespace
