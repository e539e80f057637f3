#include <gtest/gtest.h>

#include <string>

#include "tp_test_util.h"
#include "tpsocket/tp_udp_client.h"
#include "tpsocket/tp_udp_server.h"

namespace {

using tp_test::DriveUntil;
using tp_test::Numeric;
using tp_test::RawSocket;
using tp_test::RecordingListener;

constexpr int kClientId = 11;
constexpr int kServerId = 22;

class UdpLoopback : public ::testing::TestWithParam<const char*> {
 protected:
  const char* Host() const { return GetParam(); }
  int Family() const { return tp_test::FamilyOf(Host()); }

  void SetUp() override {
    ASSERT_GE(m_server.Listen(Host(), 0), 0);
    m_serverPort = tp_test::LocalPort(m_server);
    ASSERT_GT(m_serverPort, 0);
  }

  // Sends bytes to the server from a raw socket.
  void SendFrom(RawSocket& raw, const std::string& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              platform::SocketSendTo(raw.get(), bytes.data(), static_cast<int>(bytes.size()),
                                     Numeric(Host(), m_serverPort)));
  }

  RecordingListener m_serverEvents;
  RecordingListener m_clientEvents;
  TPUDPServer m_server{&m_serverEvents, kServerId};
  TPUDPClient m_client{&m_clientEvents, kClientId};
  int m_serverPort = 0;
};

// The client binds the wildcard of the server's family on the local port it
// is given, sends to the server's port, and hears the answer.
TEST_P(UdpLoopback, ClientAndServerExchangeDatagrams) {
  int local_port = -1;
  int s = -1;
  for (int attempt = 0; attempt < 5 && s < 0; ++attempt) {
    local_port = tp_test::FreePort(Host(), platform::kSocketDatagram);
    s = m_client.SetAddress(nullptr, local_port, Host(), m_serverPort);
  }
  ASSERT_GE(s, 0);
  platform::SocketAddress bound;
  ASSERT_EQ(0, m_client.GetLocalAddress(&bound));
  char host[platform::kHostTextSize];
  int port = 0;
  ASSERT_EQ(0, platform::AddressToText(bound, host, sizeof host, &port));
  EXPECT_STREQ(Family() == platform::kFamilyInet ? "0.0.0.0" : "::", host);
  EXPECT_EQ(local_port, port);

  const std::string hello = "hello";
  const int seq = m_client.PushData(0, hello.data(), static_cast<int>(hello.size()));
  ASSERT_GT(seq, 0);
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); m_server.Poll(); },
                         [&] { return !m_serverEvents.m_blocks.empty(); }));
  ASSERT_EQ(1u, m_clientEvents.m_sendDone.size());
  EXPECT_EQ(kClientId, m_clientEvents.m_sendDone[0].object_id);
  EXPECT_EQ(seq, m_clientEvents.m_sendDone[0].sequence);
  EXPECT_EQ(0, m_clientEvents.m_sendDone[0].bytes);

  ASSERT_EQ(1u, m_serverEvents.m_connected.size());
  const tp_test::Connected& peer = m_serverEvents.m_connected[0];
  EXPECT_EQ(kServerId, peer.object_id);
  EXPECT_EQ(std::string(Host()), peer.host);
  EXPECT_EQ(local_port, peer.port);
  EXPECT_EQ(TPUDPServer::PeerKey(Numeric(Host(), local_port)), peer.key);
  EXPECT_EQ(hello, m_serverEvents.m_data[peer.key]);
  EXPECT_EQ(1, m_server.GetPeerCount());

  const std::string world = "world";
  ASSERT_GT(m_server.PushData(peer.key, world.data(), static_cast<int>(world.size())), 0);
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); m_client.Poll(); },
                         [&] { return !m_clientEvents.m_blocks.empty(); }));
  EXPECT_EQ(world, m_clientEvents.m_data[s]);
  EXPECT_EQ(1u, m_serverEvents.FullSends());
  EXPECT_EQ(1u, m_serverEvents.m_connected.size());  // a known peer is not asked again
}

// Poll takes at most one datagram; HandleRead drains what is waiting.
TEST_P(UdpLoopback, PollTakesOneDatagramHandleReadTakesAll) {
  RawSocket raw(Family(), platform::kSocketDatagram);
  SendFrom(raw, "one");
  SendFrom(raw, "two");
  SendFrom(raw, "three");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); },
                         [&] { return !m_serverEvents.m_blocks.empty(); }));
  EXPECT_EQ(1u, m_serverEvents.m_blocks.size());

  platform::SocketSet read;
  platform::SocketSet write;
  int highest = -1;
  m_server.FillFdSet(&highest, &read, &write);
  EXPECT_EQ(m_server.GetSocket(), highest);
  const platform::SelectTimeout wait{10, 0};
  int ready = platform::SocketSelect(&read, &write, nullptr, &wait);
  ASSERT_GT(ready, 0);
  bool event = false;
  EXPECT_EQ(1, m_server.HandleRead(&ready, &read, &write, &event));
  EXPECT_FALSE(event);
  ASSERT_EQ(3u, m_serverEvents.m_blocks.size());
  EXPECT_EQ("onetwothree", m_serverEvents.m_blocks[0] + m_serverEvents.m_blocks[1] +
                               m_serverEvents.m_blocks[2]);
}

// Refused senders are asked each time and their datagrams never delivered.
TEST_P(UdpLoopback, RefusedSenderIsNeitherRecordedNorDelivered) {
  m_serverEvents.m_connectVerdict = 1;
  RawSocket raw(Family(), platform::kSocketDatagram);
  SendFrom(raw, "a");
  SendFrom(raw, "b");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); },
                         [&] { return m_serverEvents.m_connected.size() == 2; }));
  EXPECT_TRUE(m_serverEvents.m_blocks.empty());
  EXPECT_EQ(0, m_server.GetPeerCount());
}

// onConnect runs with the lock released, between the receive and onData: a
// listener that swaps the receive buffer there frees the bytes of the
// datagram, which must then not be delivered out of the new, smaller buffer.
TEST_P(UdpLoopback, ReceiveBufferChangedInOnConnectDropsThatDatagram) {
  m_serverEvents.m_onConnect = [&](int) { m_server.SetRecvBufferLen(8); };
  RawSocket raw(Family(), platform::kSocketDatagram);
  SendFrom(raw, std::string(1000, 'D'));
  SendFrom(raw, "second");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); },
                         [&] { return !m_serverEvents.m_blocks.empty(); }));
  ASSERT_EQ(1u, m_serverEvents.m_blocks.size());
  EXPECT_EQ("second", m_serverEvents.m_blocks[0]);
  EXPECT_EQ(1, m_server.GetPeerCount());
}

// A listener that closes the server and listens again from onConnect has
// a fresh server: the datagram of the old socket is not delivered to it,
// and its sender is not recorded there, even when the system hands the new
// socket the old one's number.
TEST_P(UdpLoopback, ReopenedFromOnConnectForgetsTheOldDatagram) {
  int reopened = -1;
  m_serverEvents.m_onConnect = [&](int) {
    if (reopened >= 0) return;
    m_server.CloseSocket();
    reopened = m_server.Listen(Host(), m_serverPort);
  };
  RawSocket raw(Family(), platform::kSocketDatagram);
  SendFrom(raw, "old");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return reopened >= 0; }));
  EXPECT_TRUE(m_serverEvents.m_blocks.empty());
  EXPECT_EQ(0, m_server.GetPeerCount());
  SendFrom(raw, "new");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); },
                         [&] { return !m_serverEvents.m_blocks.empty(); }));
  EXPECT_EQ("new", m_serverEvents.m_blocks[0]);
}

// Without a listener nothing is recorded or reported.
TEST_P(UdpLoopback, ServerWithoutListenerDropsEverything) {
  TPUDPServer silent(nullptr, 1);
  ASSERT_GE(silent.Listen(Host(), 0), 0);
  RawSocket raw(Family(), platform::kSocketDatagram);
  const std::string bytes = "x";
  ASSERT_EQ(1, platform::SocketSendTo(raw.get(), bytes.data(), 1,
                                      Numeric(Host(), tp_test::LocalPort(silent))));
  ASSERT_TRUE(DriveUntil([&] { silent.Poll(); }, [&] {
    char probe;
    return platform::SocketRecv(silent.GetSocket(), &probe, 1, platform::kSocketPeek) < 0;
  }));
  EXPECT_EQ(0, silent.GetPeerCount());
}

// A row for a key without peer cannot ever go out: it is dropped instead of
// holding back the rows behind it.
TEST_P(UdpLoopback, RowForUnknownPeerDoesNotBlockTheQueue) {
  RawSocket raw(Family(), platform::kSocketDatagram);
  ASSERT_EQ(0, platform::SocketBind(raw.get(), Numeric(Host(), 0)));
  SendFrom(raw, "hi");
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); },
                         [&] { return !m_serverEvents.m_connected.empty(); }));
  const int key = m_serverEvents.m_connected[0].key;
  EXPECT_EQ(kTPNoSuchPeer, m_server.SendNow(key + 1, "z", 1));
  EXPECT_EQ(kTPNoSuchPeer, m_server.RemoveClient(key + 1));
  const std::string reply = "reply";
  ASSERT_GT(m_server.PushData(key + 1, "lost", 4), 0);
  ASSERT_GT(m_server.PushData(key, reply.data(), static_cast<int>(reply.size())), 0);
  std::string got;
  ASSERT_TRUE(DriveUntil([&] {
    m_server.Poll();
    char buf[64];
    const int r = platform::SocketRecv(raw.get(), buf, sizeof buf);
    if (r > 0) got.assign(buf, static_cast<size_t>(r));
  }, [&] { return !got.empty(); }));
  EXPECT_EQ(reply, got);
  EXPECT_TRUE(m_server.GetSendQueue(0)->empty());
  EXPECT_EQ(1u, m_serverEvents.FullSends());  // the dropped row is not reported as sent

  EXPECT_EQ(0, m_server.RemoveClient(key));
  EXPECT_EQ(0, m_server.GetPeerCount());
}

// Only datagrams of the target are taken when the client is told so; an
// oversized datagram is dropped, never delivered cut.
TEST_P(UdpLoopback, ClientFiltersSourcesAndDropsOversizedDatagrams) {
  RawSocket target(Family(), platform::kSocketDatagram);
  RawSocket stranger(Family(), platform::kSocketDatagram);
  ASSERT_EQ(0, platform::SocketBind(target.get(), Numeric(Host(), 0)));
  ASSERT_EQ(0, platform::SocketBind(stranger.get(), Numeric(Host(), 0)));
  const int s = m_client.Connect(Host(), tp_test::SocketLocalPort(target.get()));
  ASSERT_GE(s, 0);
  ASSERT_EQ(0, m_client.SetSourceFilter(TPUDPClient::kTargetAddress));
  ASSERT_EQ(0, m_client.SetRecvBufferLen(8));
  // The client has no local bind: learn its port from a first datagram.
  ASSERT_EQ(0, m_client.PushData(0, "p", 1) > 0 ? 0 : -1);
  platform::SocketAddress client_addr;
  char probe[16];
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); }, [&] {
    return platform::SocketRecvFrom(target.get(), probe, sizeof probe, &client_addr) == 1;
  }));
  const std::string big(100, 'B');
  ASSERT_EQ(5, platform::SocketSendTo(stranger.get(), "alien", 5, client_addr));
  ASSERT_EQ(100, platform::SocketSendTo(target.get(), big.data(), 100, client_addr));
  ASSERT_EQ(4, platform::SocketSendTo(target.get(), "good", 4, client_addr));
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return !m_clientEvents.m_blocks.empty(); }));
  ASSERT_EQ(1u, m_clientEvents.m_blocks.size());
  EXPECT_EQ("good", m_clientEvents.m_blocks[0]);
  EXPECT_EQ(s, m_clientEvents.m_blockKeys[0]);
}

// A port another socket holds fails to bind: owners searching for a free
// port must move on, not share it.
TEST_P(UdpLoopback, BindToTakenPortFailsAndLeavesClientClosed) {
  RawSocket holder(Family(), platform::kSocketDatagram);
  ASSERT_EQ(0, platform::SocketBind(holder.get(), Numeric(Host(), 0)));
  const int taken = tp_test::SocketLocalPort(holder.get());
  EXPECT_EQ(-1, m_client.SetAddress(Host(), taken, Host(), m_serverPort));
  EXPECT_EQ(-1, m_client.GetSocket());
  EXPECT_EQ(-1, m_client.Poll());
  // Without the local bind it opens, and a new target keeps the socket.
  const int s = m_client.SetAddress(nullptr, 0, Host(), m_serverPort);
  ASSERT_GE(s, 0);
  EXPECT_EQ(s, m_client.Connect(Host(), m_serverPort + 1 == 65536 ? 1 : m_serverPort + 1));
  EXPECT_EQ(1, m_client.Poll());  // nothing to do
}

// Rows queued before the socket opens wait for it, whichever way the object
// is driven; a shared-select round on a closed object must not eat them.
TEST_P(UdpLoopback, RowsQueuedWhileClosedWaitForTheSocket) {
  const std::string early = "early";
  const int seq = m_client.PushData(0, early.data(), static_cast<int>(early.size()));
  ASSERT_GT(seq, 0);
  platform::SocketSet read;
  platform::SocketSet write;
  int ready = 0;
  bool event = false;
  EXPECT_EQ(0, m_client.HandleRead(&ready, &read, &write, &event));
  ASSERT_EQ(1u, m_client.GetSendQueue(0)->size());
  EXPECT_TRUE(m_clientEvents.m_sendDone.empty());

  ASSERT_GE(m_client.Connect(Host(), m_serverPort), 0);
  ASSERT_TRUE(DriveUntil([&] {
    int none = 0;
    m_client.HandleRead(&none, &read, &write, &event);
    m_server.Poll();
  }, [&] { return !m_serverEvents.m_blocks.empty(); }));
  EXPECT_EQ(early, m_serverEvents.m_blocks[0]);
  ASSERT_EQ(1u, m_clientEvents.m_sendDone.size());
  EXPECT_EQ(seq, m_clientEvents.m_sendDone[0].sequence);
}

INSTANTIATE_TEST_SUITE_P(Families, UdpLoopback, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "IPv4" : "IPv6");
                         });

TEST(TPUDPClient, UnresolvableTargetFailsInsteadOfKeepingTheOldOne) {
  TPUDPClient client(nullptr, 1);
  ASSERT_GE(client.Connect("127.0.0.1", 9), 0);
  EXPECT_EQ(-1, client.Connect("", 9));
  EXPECT_EQ(-1, client.GetSocket());
  EXPECT_EQ(-1, client.SetAddress("", 5, "127.0.0.1", 9));
}

}  // namespace
