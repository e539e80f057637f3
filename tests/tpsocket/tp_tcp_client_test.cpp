#include <gtest/gtest.h>

#include <string>

#include "axapi/c_new_mutex.h"
#include "tp_test_util.h"
#include "tpsocket/tp_tcp_client.h"

namespace {

using tp_test::DrainStream;
using tp_test::DriveUntil;
using tp_test::RawListener;
using tp_test::RawSocket;
using tp_test::RecordingListener;

// Bytes whose position is visible in their value, so a resent or skipped
// stretch shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

class TcpClientLoopback : public ::testing::TestWithParam<const char*> {
 protected:
  const char* Host() const { return GetParam(); }

  // Connects m_client to a raw listener with a small receive buffer and
  // returns the accepted peer socket.
  RawSocket ConnectToRaw(RawListener& listener) {
    EXPECT_EQ(0, m_client.SetPollTimeout(10, 0));
    EXPECT_GE(m_client.Connect(Host(), listener.Port()), 0);
    EXPECT_EQ(0, m_client.SetPollTimeout(0, 1000));  // polls must not linger
    return listener.Accept();
  }

  RecordingListener m_events;
  TPTCPClient m_client{&m_events};
};

TEST_P(TcpClientLoopback, SendsQueuedRowsAndDeliversReceivedBytes) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  ASSERT_GE(peer.get(), 0);
  const std::string first = "first row|";
  const std::string second = "second row";
  const int seq1 = m_client.PushData(5, first.data(), static_cast<int>(first.size()));
  const int seq2 = m_client.PushData(6, second.data(), static_cast<int>(second.size()));
  ASSERT_EQ(seq1 + 1, seq2);
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); DrainStream(peer.get(), &received); },
                         [&] { return received.size() == first.size() + second.size(); }));
  EXPECT_EQ(first + second, received);
  ASSERT_EQ(2u, m_events.m_sendDone.size());
  EXPECT_EQ(TPTCPClient::kObjectId, m_events.m_sendDone[0].object_id);
  EXPECT_EQ(5, m_events.m_sendDone[0].key);
  EXPECT_EQ(seq1, m_events.m_sendDone[0].sequence);
  EXPECT_EQ(6, m_events.m_sendDone[1].key);
  EXPECT_EQ(0, m_events.m_sendDone[1].bytes);

  ASSERT_EQ(7, platform::SocketSend(peer.get(), "answer!", 7));
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return m_events.m_data[m_client.GetSocket()] == "answer!"; }));
}

// A poll tick must keep up with a fast stream: one poll takes all that
// waits, not one receive buffer's worth.
TEST_P(TcpClientLoopback, OnePollDrainsEverythingWaiting) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  ASSERT_GE(peer.get(), 0);
  ASSERT_EQ(0, m_client.SetRecvBufferLen(64));
  const std::string stream = Pattern(5000);
  ASSERT_EQ(5000, platform::SocketSend(peer.get(), stream.data(), 5000));
  char peek[6000];
  ASSERT_TRUE(DriveUntil([] {}, [&] {
    return platform::SocketRecv(m_client.GetSocket(), peek, sizeof peek, platform::kSocketPeek) == 5000;
  }));
  EXPECT_EQ(0, m_client.Poll());
  EXPECT_EQ(stream, m_events.m_data[m_client.GetSocket()]);
}

// PollReady, for an owner that waits on the socket itself: with nothing
// waiting it changes nothing; then it takes every waiting byte in one call,
// writes the queued rows, and reports the peer's close once, as Poll does.
TEST_P(TcpClientLoopback, PollReadyDrainsWritesAndReportsTheCloseWithoutSelect) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  ASSERT_GE(peer.get(), 0);
  const int s = m_client.GetSocket();
  ASSERT_EQ(0, m_client.SetRecvBufferLen(64));
  EXPECT_EQ(0, m_client.PollReady());
  EXPECT_TRUE(m_events.m_data[s].empty());
  EXPECT_TRUE(m_events.m_closed.empty());

  const std::string stream = Pattern(5000);
  ASSERT_EQ(5000, platform::SocketSend(peer.get(), stream.data(), 5000));
  char peek[6000];
  ASSERT_TRUE(DriveUntil([] {}, [&] {
    return platform::SocketRecv(s, peek, sizeof peek, platform::kSocketPeek) == 5000;
  }));
  ASSERT_GT(m_client.PushData(3, "row", 3), 0);
  EXPECT_EQ(0, m_client.PollReady());
  EXPECT_EQ(stream, m_events.m_data[s]);
  EXPECT_FALSE(m_client.HasQueuedRows());
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { DrainStream(peer.get(), &received); }, [&] { return received == "row"; }));

  peer.Close();
  ASSERT_TRUE(DriveUntil([&] { m_client.PollReady(); }, [&] { return m_client.GetSocket() < 0; }));
  ASSERT_EQ(1u, m_events.m_closed.size());
  EXPECT_EQ(s, m_events.m_closed[0]);
  EXPECT_EQ(-1, m_client.PollReady());
  EXPECT_EQ(1u, m_events.m_closed.size());
}

// A row larger than both socket buffers goes out in parts: every part moves
// the row on, whether the listener answers 0 or any value but 1, and the
// peer gets each byte exactly once.
TEST_P(TcpClientLoopback, PartialWritesAdvanceAndCompleteTheRow) {
  RawListener listener(Host(), 4096);
  ASSERT_EQ(0, m_client.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  RawSocket peer = ConnectToRaw(listener);
  int partials = 0;
  m_events.m_onSendDone = [&](const tp_test::SendDone& done) {
    if (done.bytes > 0) m_events.m_partialVerdict = partials++ % 2 == 0 ? 0 : 2;
  };
  const std::string row = Pattern(4 << 20);
  const int seq = m_client.PushData(9, row.data(), static_cast<int>(row.size()));
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return m_events.PartialSends() > 0; }));
  const tp_test::SendDone partial = m_events.m_sendDone[0];
  EXPECT_EQ(seq, partial.sequence);
  EXPECT_EQ(9, partial.key);
  EXPECT_GT(partial.bytes, 0);
  EXPECT_LT(partial.bytes, static_cast<int>(row.size()));
  ASSERT_EQ(1u, m_client.GetSendQueue(0)->size());
  EXPECT_EQ(static_cast<int>(row.size()) - partial.bytes, m_client.GetSendQueue(0)->front()->m_len);

  std::string received;
  ASSERT_TRUE(DriveUntil([&] { DrainStream(peer.get(), &received); m_client.Poll(); },
                         [&] { return m_events.FullSends() == 1; }));
  ASSERT_TRUE(DriveUntil([&] { DrainStream(peer.get(), &received); },
                         [&] { return received.size() >= row.size(); }));
  EXPECT_TRUE(received == row) << "stream differs from the row";
  int64_t partly = 0;
  for (const auto& d : m_events.m_sendDone) partly += d.bytes;
  EXPECT_LT(partly, static_cast<int64_t>(row.size()));  // the last part is reported as 0
  EXPECT_EQ(0, m_events.m_sendDone.back().bytes);
  EXPECT_EQ(seq, m_events.m_sendDone.back().sequence);
  EXPECT_TRUE(m_client.GetSendQueue(0)->empty());
  EXPECT_GE(partials, 2);  // both answers were given
}

// Clearing the queue keeps the row that is partly on the stream.
TEST_P(TcpClientLoopback, ClearSendQueueKeepsThePartlyWrittenRow) {
  RawListener listener(Host(), 4096);
  ASSERT_EQ(0, m_client.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  RawSocket peer = ConnectToRaw(listener);
  const std::string row = Pattern(4 << 20);
  m_client.PushData(1, row.data(), static_cast<int>(row.size()));
  m_client.PushData(2, "tail", 4);
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return m_events.PartialSends() > 0; }));
  EXPECT_EQ(0, m_client.ClearSendQueue());
  ASSERT_EQ(1u, m_client.GetSendQueue(0)->size());
  EXPECT_EQ(1, m_client.GetSendQueue(0)->front()->m_key);
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { DrainStream(peer.get(), &received); m_client.Poll(); },
                         [&] { return m_events.FullSends() == 1 && received.size() >= row.size(); }));
  EXPECT_TRUE(received == row);
}

// A listener that abandons a half-sent queue gets the connection closed, so
// the peer never sees the cut row followed by other bytes.
TEST_P(TcpClientLoopback, AbandonedPartialRowClosesTheConnection) {
  RawListener listener(Host(), 4096);
  ASSERT_EQ(0, m_client.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  RawSocket peer = ConnectToRaw(listener);
  m_events.m_partialVerdict = 1;
  const std::string row = Pattern(4 << 20);
  m_client.PushData(1, row.data(), static_cast<int>(row.size()));
  const int s = m_client.GetSocket();
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return m_client.GetSocket() < 0; }));
  ASSERT_EQ(1u, m_events.m_sendDone.size());
  ASSERT_EQ(1u, m_events.m_closed.size());
  EXPECT_EQ(s, m_events.m_closed[0]);
  EXPECT_TRUE(m_client.GetSendQueue(0)->empty());
  std::string received;
  ASSERT_TRUE(DriveUntil([] {}, [&] { return !DrainStream(peer.get(), &received); }));
  EXPECT_EQ(static_cast<size_t>(m_events.m_sendDone[0].bytes), received.size());
  EXPECT_TRUE(received == row.substr(0, received.size()));
}

// A listener that replaces the connection from onSendDone and then abandons
// the old queue has dealt with it: its new connection and the rows queued on
// it stay, and no onClose follows for a close it made itself.
TEST_P(TcpClientLoopback, ReconnectFromPartialSendDoneKeepsTheNewConnection) {
  RawListener listener(Host(), 4096);
  ASSERT_EQ(0, m_client.SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  RawSocket peer = ConnectToRaw(listener);
  const std::string row = Pattern(4 << 20);
  const std::string fresh = "fresh";
  m_client.PushData(1, row.data(), static_cast<int>(row.size()));
  int reconnected = -1;
  m_events.m_partialVerdict = 1;
  m_events.m_onSendDone = [&](const tp_test::SendDone& done) {
    if (done.bytes == 0 || reconnected >= 0) return;
    m_client.CloseSocket();
    m_client.SetPollTimeout(10, 0);
    reconnected = m_client.Connect(Host(), listener.Port());
    m_client.SetPollTimeout(0, 1000);
    m_client.PushData(2, fresh.data(), static_cast<int>(fresh.size()));
  };
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); }, [&] { return reconnected >= 0; }));
  EXPECT_EQ(reconnected, m_client.GetSocket());
  EXPECT_TRUE(m_events.m_closed.empty());
  RawSocket second = listener.Accept();
  ASSERT_GE(second.get(), 0);
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); DrainStream(second.get(), &received); },
                         [&] { return received == fresh; }));
  EXPECT_TRUE(m_events.m_closed.empty());
}

TEST_P(TcpClientLoopback, QueueLimitRefusesRowsUntilOneIsSent) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  EXPECT_EQ(0, m_client.SetSendQueueLimit(2));
  EXPECT_GT(m_client.PushData(0, "a", 1), 0);
  EXPECT_GT(m_client.PushData(0, "b", 1), 0);
  EXPECT_EQ(-1, m_client.PushData(0, "c", 1));
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); }, [&] { return m_events.FullSends() >= 1; }));
  EXPECT_GT(m_client.PushData(0, "c", 1), 0);
  EXPECT_EQ(0, m_client.SetSendQueueLimit(0));
}

// The peer closing: one onClose, Poll returns 0, object closed, rows gone.
TEST_P(TcpClientLoopback, PeerCloseIsReportedOnceAndClosesTheObject) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  const int s = m_client.GetSocket();
  peer.Close();
  m_client.PushData(0, "late", 4);
  int last = 1;
  ASSERT_TRUE(DriveUntil([&] { last = m_client.Poll(); }, [&] { return m_client.GetSocket() < 0; }));
  EXPECT_EQ(0, last);
  ASSERT_EQ(1u, m_events.m_closed.size());
  EXPECT_EQ(s, m_events.m_closed[0]);
  EXPECT_TRUE(m_client.GetSendQueue(0)->empty());
  EXPECT_EQ(-1, m_client.Poll());
  EXPECT_EQ(1u, m_events.m_closed.size());
}

// A listener that reconnects from onClose keeps its new connection.
TEST_P(TcpClientLoopback, ReconnectFromOnCloseIsNotClosedAfterwards) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  const int port = listener.Port();
  int reconnected = -1;
  m_events.m_onClose = [&](int) { reconnected = m_client.Connect(Host(), port); };
  peer.Close();
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); }, [&] { return !m_events.m_closed.empty(); }));
  ASSERT_GE(reconnected, 0);
  EXPECT_EQ(reconnected, m_client.GetSocket());
  RawSocket second = listener.Accept();
  ASSERT_GE(second.get(), 0);
  ASSERT_EQ(2, platform::SocketSend(second.get(), "ok", 2));
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); },
                         [&] { return m_events.m_data[reconnected] == "ok"; }));
}

// Connect on a connection that stands confirms it: the socket, its queued
// rows and its peer stay.
TEST_P(TcpClientLoopback, ConnectWhileConnectedKeepsTheConnection) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  const int s = m_client.GetSocket();
  ASSERT_GT(m_client.PushData(0, "kept", 4), 0);
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(s, m_client.Connect(Host(), listener.Port())) << again;
    EXPECT_EQ(s, m_client.GetSocket()) << again;
  }
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { m_client.Poll(); DrainStream(peer.get(), &received); },
                         [&] { return received == "kept"; }));
  EXPECT_TRUE(m_events.m_closed.empty());
}

TEST_P(TcpClientLoopback, ConnectToClosedPortFailsAndLeavesObjectClosed) {
  const int port = tp_test::FreePort(Host(), platform::kSocketStream);
  m_client.PushData(0, "x", 1);
  EXPECT_EQ(0, m_client.SetPollTimeout(10, 0));
  EXPECT_EQ(-1, m_client.Connect(Host(), port));
  EXPECT_EQ(-1, m_client.GetSocket());
  EXPECT_TRUE(m_client.GetSendQueue(0)->empty());
  EXPECT_EQ(-1, m_client.Connect("", port));
}

// A local port that is taken fails the bind with its own code; a free one is
// where the connection comes from.
TEST_P(TcpClientLoopback, SetAddressBindsTheLocalEnd) {
  RawListener listener(Host());
  EXPECT_EQ(0, m_client.SetPollTimeout(10, 0));
  EXPECT_EQ(kTPBindFailed, m_client.SetAddress(Host(), listener.Port(), Host(), listener.Port()));
  EXPECT_EQ(-1, m_client.GetSocket());
  int s = -1;
  int local_port = -1;
  for (int attempt = 0; attempt < 5 && s < 0; ++attempt) {
    local_port = tp_test::FreePort(Host(), platform::kSocketStream);
    s = m_client.SetAddress(nullptr, local_port, Host(), listener.Port());
  }
  ASSERT_GE(s, 0);
  EXPECT_EQ(local_port, tp_test::LocalPort(m_client));
  // Port 0 clears the local address again.
  m_client.CloseSocket();
  ASSERT_GE(m_client.SetAddress(nullptr, 0, Host(), listener.Port()), 0);
  EXPECT_NE(local_port, tp_test::LocalPort(m_client));
}

// Shared select: HandleRead reads, writes and flags the close.
TEST_P(TcpClientLoopback, HandleReadServesSharedSelect) {
  RawListener listener(Host());
  RawSocket peer = ConnectToRaw(listener);
  m_client.PushData(0, "ping", 4);
  ASSERT_EQ(4, platform::SocketSend(peer.get(), "pong", 4));
  bool event = false;
  auto round = [&] {
    platform::SocketSet read;
    platform::SocketSet write;
    int highest = -1;
    m_client.FillFdSet(&highest, &read, &write);
    const platform::SelectTimeout wait{0, 1000};
    int ready = platform::SocketSelect(&read, &write, nullptr, &wait);
    if (ready > 0) m_client.HandleRead(&ready, &read, &write, &event);
  };
  std::string received;
  ASSERT_TRUE(DriveUntil([&] { round(); DrainStream(peer.get(), &received); }, [&] {
    return received == "ping" && m_events.m_data[m_client.GetSocket()] == "pong";
  }));
  EXPECT_FALSE(event);
  peer.Close();
  ASSERT_TRUE(DriveUntil(round, [&] { return event; }));
  EXPECT_EQ(-1, m_client.GetSocket());
  EXPECT_EQ(1u, m_events.m_closed.size());
}

INSTANTIATE_TEST_SUITE_P(Families, TcpClientLoopback, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "IPv4" : "IPv6");
                         });

TEST(TPTCPClient, SharedLockConstructorTakesAReference) {
  auto* lock = new CThreadMutex;
  lock->AddRef();
  {
    TPTCPClient client(lock, nullptr);
    EXPECT_EQ(0, client.GetObjectId());
    EXPECT_EQ(2, lock->GetRefCount());
  }
  EXPECT_EQ(1, lock->GetRefCount());
  lock->Release();
  TPTCPClient own(nullptr, nullptr);
  EXPECT_EQ(0, own.GetObjectId());
  EXPECT_EQ(-1, own.SendNow(0, "x", 1));
}

}  // namespace
