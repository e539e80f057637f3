/*
 * Drives TPTCPServer over real loopback connections and checks its return codes, queues and peer
 * count against the callbacks it makes. Most tests run on one thread: a step polls the server, a
 * RecordingListener stores what was called, and DriveUntil repeats the step until a condition
 * holds. Since DriveUntil tests the condition before each step, it stops right after the poll that
 * made it true, and several checks rely on that exact moment. Peers are raw sockets or TPTCPClient
 * objects. Two tests use FillFdSet, a select and HandleRead in place of Poll, and one runs the
 * server on its own thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tp_test_util.h"
#include "tpsocket/tp_tcp_client.h"
#include "tpsocket/tp_tcp_server.h"

namespace {

using tp_test::DrainStream;
using tp_test::DriveUntil;
using tp_test::RawConnect;
using tp_test::RawSocket;
using tp_test::RecordingListener;

// The parameter is a numeric host, so each test in the suite runs once per address family. The
// server listens on port 0 and the port the system picked is read back, which keeps tests from
// colliding on a fixed number.
class TcpServerLoopback : public ::testing::TestWithParam<const char*> {
 protected:
  const char* Host() const { return GetParam(); }

  void SetUp() override {
    ASSERT_GE(m_server.Listen(Host(), 0), 0);
    m_port = tp_test::LocalPort(m_server);
  }

  // Connects a raw client and polls until the server has kept it; returns
  // its client id.
  int AddClient(std::vector<RawSocket>* clients, int recv_buffer = 0) {
    // The connect can finish before the server polls, because the system completes the handshake
    // for a listening socket. The connection is announced to the listener only during the polls
    // below.
    clients->push_back(RawConnect(Host(), m_port, recv_buffer));
    const size_t before = m_events.m_connected.size();
    EXPECT_TRUE(DriveUntil([&] { m_server.Poll(); },
                           [&] { return m_events.m_connected.size() > before; }));
    return m_events.m_connected.empty() ? -1 : m_events.m_connected.back().key;
  }

  // Declared before m_server, which holds a pointer to it: members are destroyed in reverse order,
  // so the listener outlives the server.
  RecordingListener m_events;
  TPTCPServer m_server{&m_events};
  int m_port = 0;
};

TEST_P(TcpServerLoopback, TalksToTPTCPClient) {
  RecordingListener client_events;
  TPTCPClient client(&client_events);
  ASSERT_EQ(0, client.SetPollTimeout(10, 0));
  ASSERT_GE(client.Connect(Host(), m_port), 0);
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return m_server.GetPeerCount() == 1; }));
  // A reference into the listener's vector. It stays valid because no second connection is
  // recorded in this test; another push_back could move the elements.
  const tp_test::Connected& peer = m_events.m_connected.at(0);
  EXPECT_EQ(TPTCPServer::kObjectId, peer.object_id);
  EXPECT_EQ(std::string(Host()), peer.host);
  EXPECT_EQ(tp_test::LocalPort(client), peer.port);

  client.PushData(0, "request", 7);
  ASSERT_TRUE(DriveUntil([&] { client.Poll(); m_server.Poll(); },
                         [&] { return m_events.m_data[peer.key] == "request"; }));
  // A positive result is the sequence number of the queued row. The same number comes back in
  // onSendDone, which is how a caller matches the report to the row.
  const int seq = m_server.PushData(peer.key, "answer", 6);
  ASSERT_GT(seq, 0);
  // The client reports data under its socket handle as key, whereas the server uses client ids.
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); client.Poll(); },
                         [&] { return client_events.m_data[client.GetSocket()] == "answer"; }));
  ASSERT_EQ(1u, m_events.m_sendDone.size());
  EXPECT_EQ(peer.key, m_events.m_sendDone[0].key);
  EXPECT_EQ(seq, m_events.m_sendDone[0].sequence);
  // Zero bytes means the row went out in full; the listener counts any other value as a partial
  // send.
  EXPECT_EQ(0, m_events.m_sendDone[0].bytes);

  // The client closing: onClose with its id at the server, gone one poll later.
  client.CloseSocket();
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return !m_events.m_closed.empty(); }));
  EXPECT_EQ(peer.key, m_events.m_closed[0]);
  m_server.Poll();
  EXPECT_EQ(0, m_server.GetPeerCount());
  EXPECT_EQ(kTPNoSuchPeer, m_server.PushData(peer.key, "x", 1));
}

// No rows go to a client whose connection closed in the same poll.
TEST_P(TcpServerLoopback, ClosingClientGetsNoRowsAndIsRemovedNextPoll) {
  std::vector<RawSocket> clients;
  const int id = AddClient(&clients);
  // Queued without a poll before the close below, so the row is still waiting when the server next
  // looks at this connection.
  m_server.PushData(id, "never", 5);
  clients[0].Close();
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return !m_events.m_closed.empty(); }));
  EXPECT_EQ(std::vector<int>{id}, m_events.m_closed);
  EXPECT_TRUE(m_events.m_sendDone.empty());
  // The poll that reports onClose leaves the entry in the table. The count falls at the start of
  // the next round's work, so code running between the two still sees one peer.
  EXPECT_EQ(1, m_server.GetPeerCount());
  m_server.Poll();
  EXPECT_EQ(0, m_server.GetPeerCount());
  EXPECT_EQ(nullptr, m_server.GetSendQueue(id));
}

TEST_P(TcpServerLoopback, WithoutListenerEveryConnectionIsClosedAtOnce) {
  TPTCPServer silent(nullptr);
  ASSERT_GE(silent.Listen(Host(), 0), 0);
  RawSocket raw = RawConnect(Host(), tp_test::LocalPort(silent));
  std::string ignored;
  // DrainStream returns true while the socket merely has nothing to read, so the wait ends when
  // the server's close reaches the client.
  ASSERT_TRUE(DriveUntil([&] { silent.Poll(); }, [&] { return !DrainStream(raw.get(), &ignored); }));
  EXPECT_EQ(0, silent.GetPeerCount());
}

TEST_P(TcpServerLoopback, RefusedConnectionIsClosed) {
  // The listener records the connection before returning this verdict. That is why one connect is
  // recorded below although the peer count stays at zero.
  m_events.m_connectVerdict = -1;
  RawSocket raw = RawConnect(Host(), m_port);
  std::string ignored;
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return !DrainStream(raw.get(), &ignored); }));
  EXPECT_EQ(1u, m_events.m_connected.size());
  EXPECT_EQ(0, m_server.GetPeerCount());
}

// Client ids come from one counter for the whole process.
TEST_P(TcpServerLoopback, ClientIdsAreConsecutiveAcrossServers) {
  RecordingListener other_events;
  TPTCPServer other(&other_events);
  ASSERT_GE(other.Listen(Host(), 0), 0);
  std::vector<RawSocket> clients;
  const int first = AddClient(&clients);
  const int second = AddClient(&clients);
  // Not made through AddClient, which polls m_server and watches m_events; this connection belongs
  // to the other server.
  clients.push_back(RawConnect(Host(), tp_test::LocalPort(other)));
  ASSERT_TRUE(DriveUntil([&] { other.Poll(); }, [&] { return other.GetPeerCount() == 1; }));
  EXPECT_EQ(first + 1, second);
  // If first is 7, second is 8 and the other server's client gets 9. Any connection accepted in
  // between would break the sequence.
  EXPECT_EQ(second + 1, other_events.m_connected.at(0).key);
}

TEST_P(TcpServerLoopback, PerClientQueueLimitAndUnknownIds) {
  std::vector<RawSocket> clients;
  const int a = AddClient(&clients);
  const int b = AddClient(&clients);
  // Larger than both ids handed out, so it names no client: ids 5 and 6 give 111.
  EXPECT_EQ(kTPNoSuchPeer, m_server.PushData(a + b + 100, "x", 1));
  EXPECT_EQ(kTPNoSuchPeer, m_server.SendNow(a + b + 100, "x", 1));
  EXPECT_EQ(0, m_server.RemoveClient(a + b + 100));
  EXPECT_EQ(0, m_server.SetSendQueueLimit(3));
  // No poll may run while the queue is being filled, since it could send rows and make room. With
  // a limit of 3 the fourth push fails, yet client b can still queue because the limit applies to
  // each client separately.
  for (int i = 0; i < 3; ++i) EXPECT_GT(m_server.PushData(a, "x", 1), 0);
  EXPECT_EQ(-1, m_server.PushData(a, "x", 1));
  EXPECT_GT(m_server.PushData(b, "y", 1), 0);
  ASSERT_EQ(3u, m_server.GetSendQueue(a)->size());
  m_server.Poll();  // carries out nothing: the unknown id is ignored
  EXPECT_EQ(2, m_server.GetPeerCount());
  EXPECT_EQ(0, m_server.RemoveClient(b));
  m_server.Poll();
  EXPECT_EQ(1, m_server.GetPeerCount());
  EXPECT_TRUE(m_events.m_closed.empty());  // removal makes no callback
}

// A partly written row survives a queue clear; every other row goes.
TEST_P(TcpServerLoopback, ClearSendQueueKeepsOnlyThePartlyWrittenRow) {
  // A small send buffer here and a small receive buffer at a client that does not read leave no
  // room for a row of 4 << 20 = 4194304 bytes, so its write has to stop partway.
  ASSERT_EQ(0, m_server.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  std::vector<RawSocket> clients;
  const int slow = AddClient(&clients, 4096);
  const int other = AddClient(&clients);
  const std::string big(4 << 20, 'Q');
  m_server.PushData(slow, big.data(), static_cast<int>(big.size()));
  m_server.PushData(slow, "behind", 6);
  m_server.PushData(other, "queued", 6);
  m_server.PushData(other, "queued", 6);
  // Only the slow client's socket can be partly written: the other rows are
  // small. Poll until its head row is cut.
  ASSERT_TRUE(DriveUntil([&] { m_server.Poll(); }, [&] { return m_events.PartialSends() > 0; }));
  EXPECT_EQ(0, m_server.ClearSendQueue());
  ASSERT_NE(nullptr, m_server.GetSendQueue(slow));
  // The head row stays because its first bytes are already on the wire; dropping the rest would
  // make the next row look like its continuation. The row behind it had not started and is gone.
  ASSERT_EQ(1u, m_server.GetSendQueue(slow)->size());
  EXPECT_EQ(1, m_server.GetSendQueue(slow)->front()->m_partial);
  // This client is still connected, so a null queue does not by itself mean an unknown id.
  EXPECT_EQ(nullptr, m_server.GetSendQueue(other));
}

// A listener that abandons a partly written row loses that client: onClose,
// then the connection ends, and no later byte follows the cut one. Both ways
// of driving the server.
TEST_P(TcpServerLoopback, AbandonedPartialRowClosesThatClient) {
  for (bool shared_select : {false, true}) {
    RecordingListener events;
    // Returned from onSendDone for a partial row; a non-zero value tells the server to give the
    // row up.
    events.m_partialVerdict = 1;
    TPTCPServer server(&events);
    ASSERT_EQ(0, server.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
    ASSERT_GE(server.Listen(Host(), 0), 0);
    auto drive = [&] {
      if (!shared_select) {
        server.Poll();
        return;
      }
      // Both sets are built anew each round, because select overwrites them with the sockets that
      // are ready.
      platform::SocketSet read;
      platform::SocketSet write;
      int highest = -1;
      server.FillFdSet(&highest, &read, &write);
      const platform::SelectTimeout wait{0, 1000};
      int ready = platform::SocketSelect(&read, &write, nullptr, &wait);
      bool event = false;
      if (ready > 0) server.HandleRead(&ready, &read, &write, &event);
    };
    // The peers connect one after the other, each waited for, so that entry 0 of m_connected is
    // the slow one and entry 1 the other.
    RawSocket slow_peer = RawConnect(Host(), tp_test::LocalPort(server), 4096);
    ASSERT_TRUE(DriveUntil(drive, [&] { return server.GetPeerCount() == 1; }));
    RawSocket other_peer = RawConnect(Host(), tp_test::LocalPort(server));
    ASSERT_TRUE(DriveUntil(drive, [&] { return server.GetPeerCount() == 2; }));
    const int slow = events.m_connected[0].key;
    const int other = events.m_connected[1].key;
    const std::string big(4 << 20, 'Q');
    server.PushData(slow, big.data(), static_cast<int>(big.size()));
    server.PushData(slow, "behind", 6);
    ASSERT_TRUE(DriveUntil(drive, [&] { return events.PartialSends() > 0; })) << shared_select;
    // Checked without another round: onClose has to come in the same round as the partial report.
    ASSERT_EQ(std::vector<int>({slow}), events.m_closed) << shared_select;
    ASSERT_TRUE(DriveUntil(drive, [&] { return server.GetPeerCount() == 1; })) << shared_select;
    EXPECT_EQ(nullptr, server.GetSendQueue(slow));
    std::string received;
    ASSERT_TRUE(DriveUntil([] {}, [&] { return !DrainStream(slow_peer.get(), &received); }));
    // The peer gets just the part written before the close. The row behind holds no 'Q', so a
    // single byte of it would show up in the search below.
    EXPECT_LT(received.size(), big.size());
    EXPECT_EQ(std::string::npos, received.find_first_not_of('Q')) << shared_select;
    // The other client is served on.
    ASSERT_GT(server.PushData(other, "still", 5), 0);
    std::string other_received;
    ASSERT_TRUE(DriveUntil([&] { drive(); DrainStream(other_peer.get(), &other_received); },
                           [&] { return other_received == "still"; }));
    EXPECT_EQ(1u, events.m_closed.size());
  }
}

TEST_P(TcpServerLoopback, CloseSocketClosesAllClientsWithoutCallbacks) {
  std::vector<RawSocket> clients;
  for (int i = 0; i < 3; ++i) AddClient(&clients);
  // Leaves a row pending, so that the close also has to deal with a queue that is not empty.
  m_server.PushData(m_events.m_connected[0].key, "x", 1);
  ASSERT_EQ(3, m_server.GetPeerCount());
  EXPECT_EQ(0, m_server.CloseSocket());
  EXPECT_EQ(0, m_server.GetPeerCount());
  EXPECT_EQ(-1, m_server.GetSocket());
  EXPECT_EQ(-1, m_server.Poll());
  for (auto& c : clients) {
    std::string ignored;
    EXPECT_TRUE(DriveUntil([] {}, [&] { return !DrainStream(c.get(), &ignored); }));
  }
  EXPECT_TRUE(m_events.m_closed.empty());
  // Closing again is allowed and still returns 0.
  EXPECT_EQ(0, m_server.CloseSocket());
}

// Many clients at once, each answered on its own connection. The server runs
// on a thread of its own (its listen backlog is short, so it must accept
// while the clients connect); each object stays on one thread.
TEST_P(TcpServerLoopback, ServesManyClients) {
  constexpr int kClients = 64;
  // These two atomics carry what the threads exchange while both run. m_server and m_events belong
  // to the server thread until Join.
  std::atomic<bool> stop{false};
  std::atomic<int> peers{0};
  platform::Thread server_thread;
  server_thread.Start([&] {
    std::deque<std::string> echoes;  // rows point into it: elements never move
    size_t echoed = 0;
    while (!stop.load()) {
      m_server.Poll();
      for (; echoed < m_events.m_blocks.size(); ++echoed) {
        // A name may arrive in several blocks. Each is echoed in arrival order, so the client's
        // collected data still adds up to the whole name.
        echoes.push_back(m_events.m_blocks[echoed]);
        m_server.PushData(m_events.m_blockKeys[echoed], echoes.back().data(),
                          static_cast<int>(echoes.back().size()));
      }
      peers = m_server.GetPeerCount();
    }
  });
  std::vector<std::unique_ptr<RecordingListener>> events;
  std::vector<std::unique_ptr<TPTCPClient>> clients;
  std::deque<std::string> names;  // rows point into it: elements never move
  for (int i = 0; i < kClients; ++i) {
    events.push_back(std::make_unique<RecordingListener>());
    clients.push_back(std::make_unique<TPTCPClient>(events.back().get(), i));
    clients.back()->SetPollTimeout(10, 0);
    EXPECT_GE(clients.back()->Connect(Host(), m_port), 0);
    names.push_back("client-" + std::to_string(i));
    clients.back()->PushData(0, names.back().data(), static_cast<int>(names.back().size()));
  }
  auto all_answered = [&] {
    for (int i = 0; i < kClients; ++i) {
      if (events[i]->m_data[clients[i]->GetSocket()] != names[i]) return false;
    }
    return true;
  };
  // The clients now share one thread and are polled in turn; with a zero timeout a quiet one does
  // not hold up the rest.
  for (auto& c : clients) c->SetPollTimeout(0, 0);
  // EXPECT rather than ASSERT, which would return from the test before the server thread is
  // stopped and joined.
  EXPECT_TRUE(DriveUntil([&] {
    for (auto& c : clients) c->Poll();
  }, all_answered));
  // The count is already current here: an echo is queued after the poll that read the name and
  // goes out in a later poll, and the count is stored in between.
  EXPECT_EQ(kClients, peers.load());
  stop = true;
  // Must come before m_events is read below, as the server thread writes to it until it ends.
  server_thread.Join();
  EXPECT_TRUE(m_events.m_closed.empty());
}

// Shared select: accepts and closes set the event flag; a listener that
// closes the server from onClose does not pull the table from under it.
TEST_P(TcpServerLoopback, HandleReadReportsAcceptAndCloseAndSurvivesCloseFromCallback) {
  bool event = false;
  auto round = [&] {
    platform::SocketSet read;
    platform::SocketSet write;
    int highest = -1;
    m_server.FillFdSet(&highest, &read, &write);
    // A closed server puts no socket in the set, so there is nothing to wait for.
    if (read.Count() == 0) return;
    const platform::SelectTimeout wait{0, 1000};
    int ready = platform::SocketSelect(&read, &write, nullptr, &wait);
    if (ready > 0) m_server.HandleRead(&ready, &read, &write, &event);
  };
  std::vector<RawSocket> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(RawConnect(Host(), m_port));
    // Cleared for each client, so that an earlier accept cannot satisfy the check.
    event = false;
    ASSERT_TRUE(DriveUntil(round, [&] { return m_server.GetPeerCount() == i + 1; }));
    EXPECT_TRUE(event);
  }
  const int first = m_events.m_connected[0].key;
  m_server.PushData(first, "row", 3);
  ASSERT_EQ(4, platform::SocketSend(clients[1].get(), "data", 4));
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { round(); DrainStream(clients[0].get(), &received); }, [&] {
    return received == "row" && m_events.m_data[m_events.m_connected[1].key] == "data";
  }));

  // Two clients close before one round sees them both; the listener closes
  // the server at the first onClose, after which none follows.
  m_events.m_onClose = [&](int) { m_server.CloseSocket(); };
  clients[0].Close();
  clients[2].Close();
  platform::SocketSet read;
  platform::SocketSet write;
  int ready = 0;
  ASSERT_TRUE(DriveUntil([] {}, [&] {
    // The set is reused between tries and must not keep handles from the last one.
    read.Zero();
    int highest = -1;
    m_server.FillFdSet(&highest, &read, nullptr);
    const platform::SelectTimeout none{0, 0};
    ready = platform::SocketSelect(&read, nullptr, nullptr, &none);
    // Select does not consume a close, so asking again without handling anything lets both pile
    // up. No write set is passed, so the count covers readable sockets only.
    return ready == 2;
  }));
  event = false;
  m_server.HandleRead(&ready, &read, &write, &event);
  EXPECT_TRUE(event);
  // Two sockets were ready, but the callback closed the server during the first, so the second is
  // not reported.
  EXPECT_EQ(1u, m_events.m_closed.size());
  EXPECT_EQ(-1, m_server.GetSocket());
  EXPECT_EQ(0, m_server.GetPeerCount());
}

INSTANTIATE_TEST_SUITE_P(Families, TcpServerLoopback, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the addresses themselves. The index follows the order of the
                           // values above.
                           return std::string(info.index == 0 ? "IPv4" : "IPv6");
                         });

// After a failed Listen the object must hold no socket, so GetSocket returns -1.
TEST(TPTCPServer, ListenOnTakenPortFailsClosed) {
  TPTCPServer first(nullptr);
  ASSERT_GE(first.Listen("127.0.0.1", 0), 0);
  TPTCPServer second(nullptr);
  EXPECT_EQ(-1, second.Listen("127.0.0.1", tp_test::LocalPort(first)));
  EXPECT_EQ(-1, second.GetSocket());
  EXPECT_EQ(-1, second.Listen("", 0));
  EXPECT_EQ(kTPNotOffered, second.Connect("127.0.0.1", 1));
}

}  // namespace
