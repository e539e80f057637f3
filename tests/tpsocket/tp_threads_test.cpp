// The socket objects across threads, over loopback: a TCP client with a real
// lock driven by one thread while others queue, close and reconnect; a TCP
// server and a UDP server on threads of their own, closing and reopening
// under their peers' traffic. Run under ThreadSanitizer, these are the tests
// that see a race; everywhere they check that no byte is lost, repeated or
// moved by a close in the middle of the traffic.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "axapi/c_new_mutex.h"
#include "platform/thread.h"
#include "tp_test_util.h"
#include "tpsocket/tp_tcp_client.h"
#include "tpsocket/tp_tcp_server.h"
#include "tpsocket/tp_udp_client.h"
#include "tpsocket/tp_udp_server.h"

namespace {

using tp_test::DriveUntil;
using tp_test::Numeric;

// A listener shared by threads: its own lock is a leaf, taken inside the
// object's lock in onData and onSendDone, as the lock order asks.
class SharedListener : public ITPListener {
 public:
  int onData(int, int key, const char* data, int len) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_data[key].append(data, static_cast<size_t>(len));
    m_blocks.emplace_back(data, static_cast<size_t>(len));
    m_bytes += len;
    if (m_onData) m_onData(key, m_data[key].size());
    return 0;
  }
  int onClose(int, int key) override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_closed.push_back(key);
    }
    if (m_onClose) m_onClose(key);  // outside the lock: it may reconnect
    return 0;
  }
  int onConnect(int, int key, const char*, int) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_connected.push_back(key);
    return 0;
  }
  int onSendDone(int, int, int sequence, int bytes) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (bytes == 0) m_sent.push_back(sequence);
    return 0;
  }

  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return f(*this);
  }

  // Set before any traffic, read only afterwards.
  std::function<void(int key, size_t received)> m_onData;  // called under m_mutex
  std::function<void(int key)> m_onClose;

  std::mutex m_mutex;
  std::map<int, std::string> m_data;
  std::vector<std::string> m_blocks;
  std::vector<int> m_closed;
  std::vector<int> m_connected;
  std::vector<int> m_sent;  // sequences reported sent in full, in report order
  int64_t m_bytes = 0;
};

// Numbered rows "<n><padding of dots>;" whose bytes stay put until the test
// ends.
class Rows {
 public:
  explicit Rows(size_t padding = 0) : m_padding(padding) {}
  // The row of number n (made on first use).
  const std::string& Row(int n) {
    while (static_cast<int>(m_rows.size()) <= n) {
      m_rows.push_back(std::to_string(m_rows.size()) + std::string(m_padding, '.') + ";");
    }
    return m_rows[static_cast<size_t>(n)];
  }

 private:
  const size_t m_padding;
  std::deque<std::string> m_rows;
};

// True when text is digits followed by dots only ("" included).
bool IsRowText(const std::string& text) {
  const size_t dots = text.find_first_not_of("0123456789");
  return dots == std::string::npos || text.find_first_not_of('.', dots) == std::string::npos;
}

// The row numbers of one connection's stream: whole rows in increasing order
// (a close may cut the last one, which is then left out). False when the
// stream holds anything else.
bool ParseStream(const std::string& stream, std::vector<int>* numbers) {
  size_t start = 0;
  for (size_t semi; (semi = stream.find(';', start)) != std::string::npos; start = semi + 1) {
    const std::string token = stream.substr(start, semi - start);
    if (token.empty() || !IsRowText(token) || token[0] == '.') return false;
    const int n = std::stoi(token);
    if (!numbers->empty() && n <= numbers->back()) return false;
    numbers->push_back(n);
  }
  return IsRowText(stream.substr(start));
}

// Runs a step on a thread of its own until stopped.
class Driver {
 public:
  explicit Driver(std::function<void()> step) {
    m_thread.Start([this, step] {
      while (!m_stop.load()) step();
    });
  }
  ~Driver() { Stop(); }
  void Stop() {
    m_stop = true;
    m_thread.Join();
  }

 private:
  std::atomic<bool> m_stop{false};
  platform::Thread m_thread;
};

// One poll round, then a pause when it found nothing, as owners poll: a
// poll holds the object's lock through its select, and a poller that came
// straight back would keep the other threads out.
void PollStep(ITPObject& object) {
  if (object.Poll() != 0) platform::SleepMs(1);
}

int ConnectWithin(TPTCPClient& client, const char* host, int port) {
  int s = -1;
  DriveUntil([] {}, [&] {
    s = client.Connect(host, port);
    return s >= 0;
  });
  return s;
}

// A TCP client with a lock of its own (as the RTSP client makes one), polls
// short.
std::unique_ptr<TPTCPClient> MakeLockedClient(ITPListener* listener) {
  auto* lock = new CThreadMutex;
  lock->AddRef();
  auto client = std::make_unique<TPTCPClient>(lock, listener);
  lock->Release();  // the client holds its own reference
  EXPECT_EQ(0, client->SetPollTimeout(0, 1000));
  return client;
}

class TcpThreads : public ::testing::TestWithParam<const char*> {
 protected:
  const char* Host() const { return GetParam(); }

  void SetUp() override {
    ASSERT_GE(m_server.Listen(Host(), 0), 0);
    m_port = tp_test::LocalPort(m_server);
    ASSERT_EQ(0, m_server.SetPollTimeout(0, 1000));
  }

  // Every connection's stream at the server, checked whole; each row number
  // once over all of them. Returns the numbers seen.
  std::set<int> CheckStreams() {
    std::set<int> seen;
    m_serverEvents.With([&](SharedListener& l) {
      for (const auto& entry : l.m_data) {
        std::vector<int> numbers;
        EXPECT_TRUE(ParseStream(entry.second, &numbers)) << "client " << entry.first;
        for (int n : numbers) EXPECT_TRUE(seen.insert(n).second) << "row " << n << " twice";
      }
      return 0;
    });
    return seen;
  }

  SharedListener m_serverEvents;
  TPTCPServer m_server{&m_serverEvents};
  int m_port = 0;
};

// One thread polls a client with a real lock; the test's thread queues rows,
// and closes and reconnects in the middle of the sending. Every row reported
// sent reaches the server once, in order, on its own connection.
TEST_P(TcpThreads, CloseAndReconnectWhileAnotherThreadPolls) {
  constexpr int kConnections = 12;
  constexpr int kRowsEach = 300;
  Driver server_thread([this] { PollStep(m_server); });

  SharedListener events;
  std::unique_ptr<TPTCPClient> client = MakeLockedClient(&events);
  // Rows of 1 KiB through a small send buffer: a connection takes many polls
  // to carry its rows, so the close comes in the middle of them.
  ASSERT_EQ(0, client->SetBufferSize(ITPObject::kBufferTypeSend, 4096));
  Rows rows(1000);
  std::map<int, int> row_of_sequence;  // the test's thread only
  int next_row = 0;
  {
    Driver poller([&] { PollStep(*client); });
    for (int c = 0; c < kConnections; ++c) {
      ASSERT_GE(ConnectWithin(*client, Host(), m_port), 0) << c;
      const size_t sent_before = events.With([](SharedListener& l) { return l.m_sent.size(); });
      for (int i = 0; i < kRowsEach; ++i, ++next_row) {
        const std::string& row = rows.Row(next_row);
        const int seq = client->PushData(0, row.data(), static_cast<int>(row.size()));
        ASSERT_GT(seq, 0);
        row_of_sequence[seq] = next_row;
      }
      // Close while rows are still going out: at once, or once some went.
      ASSERT_TRUE(DriveUntil([] {}, [&] {
        return c % 2 == 0 ||
               events.With([](SharedListener& l) { return l.m_sent.size(); }) > sent_before;
      }));
      EXPECT_EQ(0, client->CloseSocket());
    }
  }
  ASSERT_TRUE(DriveUntil([] {}, [&] {
    return m_serverEvents.With([](SharedListener& l) { return l.m_closed.size(); }) ==
           static_cast<size_t>(kConnections);
  }));
  server_thread.Stop();

  const std::set<int> received = CheckStreams();
  std::vector<int> sent = events.With([](SharedListener& l) { return l.m_sent; });
  ASSERT_FALSE(sent.empty());
  std::set<int> reported;
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_TRUE(reported.insert(sent[i]).second) << "sequence " << sent[i] << " reported twice";
    if (i > 0) {
      EXPECT_LT(sent[i - 1], sent[i]);
    }
    EXPECT_EQ(1u, received.count(row_of_sequence.at(sent[i]))) << "row reported sent, not received";
  }
  EXPECT_TRUE(events.m_closed.empty());  // every close was the client's own
}

// The server drops each connection after a while; the client's listener
// reconnects from onClose on the polling thread while the test's thread
// keeps queueing. One onClose per dropped connection, the rows queued
// across a reconnect go out on the new one, and no row goes out twice.
TEST_P(TcpThreads, ReconnectInsideOnCloseWhileAnotherThreadQueues) {
  constexpr int kDrops = 8;
  constexpr size_t kDropAfter = 2000;  // bytes a connection carries before the drop
  std::set<int> dropped;               // server thread only (inside onData)
  m_serverEvents.m_onData = [&](int key, size_t received) {
    if (received >= kDropAfter && static_cast<int>(dropped.size()) < kDrops &&
        dropped.insert(key).second) {
      m_server.RemoveClient(key);
    }
  };
  Driver server_thread([this] { PollStep(m_server); });

  SharedListener events;
  std::unique_ptr<TPTCPClient> client = MakeLockedClient(&events);
  ASSERT_EQ(0, client->SetSendQueueLimit(64));
  std::atomic<int> reconnects{0};
  events.m_onClose = [&](int) {
    if (ConnectWithin(*client, Host(), m_port) >= 0) ++reconnects;
  };
  ASSERT_GE(ConnectWithin(*client, Host(), m_port), 0);

  Rows rows;
  int next_row = 0;
  // Queues rows until the queue is at its limit.
  auto push_some = [&] {
    for (;;) {
      const std::string& row = rows.Row(next_row);
      if (client->PushData(0, row.data(), static_cast<int>(row.size())) <= 0) return;
      ++next_row;
    }
  };
  {
    Driver poller([&] { PollStep(*client); });
    ASSERT_TRUE(DriveUntil(push_some, [&] { return reconnects.load() == kDrops; }, 60));
    // The last connection stays: what is queued now arrives whole.
    const int first_final = next_row;
    ASSERT_TRUE(DriveUntil(push_some, [&] { return next_row >= first_final + 500; }));
    const int last = next_row - 1;
    const std::string tail = ";" + std::to_string(last) + ";";
    ASSERT_TRUE(DriveUntil([] {}, [&] {
      return m_serverEvents.With([&](SharedListener& l) {
        for (const auto& entry : l.m_data) {
          if (entry.second.size() >= tail.size() &&
              entry.second.compare(entry.second.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
          }
        }
        return false;
      });
    }));
  }
  server_thread.Stop();

  EXPECT_EQ(static_cast<size_t>(kDrops), events.m_closed.size());
  EXPECT_EQ(kDrops, reconnects.load());
  CheckStreams();
}

// RemoveClient is the server's one call for any thread: ids marked from the
// test's thread while the server's own thread polls are dropped there, with
// no callback.
TEST_P(TcpThreads, RemoveClientFromAnotherThreadWhileThePollerRuns) {
  constexpr int kClients = 6;
  Driver server_thread([this] { PollStep(m_server); });
  std::vector<tp_test::RawSocket> peers;
  for (int i = 0; i < kClients; ++i) {
    peers.push_back(tp_test::RawConnect(Host(), m_port));
    ASSERT_TRUE(DriveUntil([] {}, [&] {
      return m_serverEvents.With([](SharedListener& l) { return l.m_connected.size(); }) ==
             static_cast<size_t>(i + 1);
    }));
    const int id = m_serverEvents.With([](SharedListener& l) { return l.m_connected.back(); });
    EXPECT_EQ(0, m_server.RemoveClient(id));
  }
  for (auto& peer : peers) {
    std::string ignored;
    EXPECT_TRUE(DriveUntil([] {}, [&] { return !tp_test::DrainStream(peer.get(), &ignored); }));
  }
  server_thread.Stop();
  EXPECT_EQ(0, m_server.GetPeerCount());
  EXPECT_TRUE(m_serverEvents.m_closed.empty());
}

INSTANTIATE_TEST_SUITE_P(Families, TcpThreads, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "IPv4" : "IPv6");
                         });

// A UDP server on its own thread closes and listens again on its port now
// and then, under a client's stream on another thread. What it delivers is
// whole datagrams, each once, in the order sent.
TEST(UdpThreads, ServerReopensUnderAStreamOfDatagrams) {
  constexpr int kDatagrams = 3000;
  constexpr int kReopenEvery = 200;
  SharedListener server_events;
  TPUDPServer server(&server_events, 1);
  ASSERT_GE(server.Listen("127.0.0.1", 0), 0);
  const int port = tp_test::LocalPort(server);
  ASSERT_EQ(0, server.SetPollTimeout(0, 1000));
  std::atomic<int> reopen_failures{0};
  int64_t delivered_at_reopen = 0;  // server thread only
  Driver server_thread([&] {
    server.Poll();
    const int64_t delivered = server_events.With([](SharedListener& l) { return l.m_bytes; });
    if (delivered - delivered_at_reopen >= kReopenEvery * 5) {
      delivered_at_reopen = delivered;
      server.CloseSocket();
      if (server.Listen("127.0.0.1", port) < 0) ++reopen_failures;
    }
  });

  SharedListener client_events;
  TPUDPClient client(&client_events, 2);
  ASSERT_GE(client.Connect("127.0.0.1", port), 0);
  Rows rows;
  int next = 0;
  ASSERT_TRUE(DriveUntil([&] {
    for (int burst = 0; burst < 20 && next < kDatagrams; ++burst, ++next) {
      const std::string& row = rows.Row(next);
      client.PushData(0, row.data(), static_cast<int>(row.size()));
    }
    client.Poll();
  }, [&] { return next == kDatagrams && client.GetSendQueue(0)->empty(); }, 60));
  // The last datagram is sent again until it is seen, so that the server
  // thread ends having read the stream through.
  const std::string& last = rows.Row(kDatagrams - 1);
  ASSERT_TRUE(DriveUntil([&] {
    client.SendNow(0, last.data(), static_cast<int>(last.size()));
  }, [&] {
    return server_events.With([&](SharedListener& l) {
      for (const auto& entry : l.m_data) {
        if (entry.second.find(";" + last) != std::string::npos) return true;
      }
      return false;
    });
  }));
  server_thread.Stop();
  EXPECT_EQ(0, reopen_failures.load());

  std::vector<std::string> datagrams;
  const size_t peers = server_events.With([&](SharedListener& l) {
    datagrams = l.m_blocks;
    return l.m_data.size();
  });
  EXPECT_EQ(1u, peers);  // one sender, one peer key across the reopens
  // Each datagram a whole row, in the order sent; only the test's own
  // repeats of the last one come again.
  int previous = -1;
  for (const std::string& datagram : datagrams) {
    std::vector<int> number;
    ASSERT_TRUE(ParseStream(datagram, &number) && number.size() == 1) << datagram;
    if (number[0] == kDatagrams - 1 && previous == kDatagrams - 1) continue;
    EXPECT_LT(previous, number[0]);
    previous = number[0];
  }
  EXPECT_EQ(kDatagrams - 1, previous);
}

}  // namespace
