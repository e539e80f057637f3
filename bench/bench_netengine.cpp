// The socket engine against hand-written baselines over loopback: TCP
// request/answer traffic (64 connections, 200-byte requests, 500-byte
// answers, one echo peer) through the engine and through a minimal epoll
// loop; UDP reception of 1400-byte datagrams through the engine and through
// a plain recvfrom loop. The peer and the sender are the same for both sides
// of each pair, so the ratios compare the client sides alone.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netengine/d_net_address.h"
#include "netengine/d_net_engine.h"
#include "platform/socket.h"

namespace {

// With 10 rounds on each of 64 connections, one TCP iteration means 640 requests and 640 answers,
// for the engine and for the raw loop alike.
constexpr int kConnections = 64;
constexpr int kRequest = 200;
constexpr int kAnswer = 500;
constexpr int kRoundsPerIteration = 10;  // per connection
constexpr int kDatagram = 1400;
constexpr int kBurst = 64;  // fits a default receive buffer

using Clock = std::chrono::steady_clock;

// One loopback peer: answers every 200 bytes it receives with 500 bytes.
class EchoPeer {
 public:
  // Binding to port 0 lets the system pick a free port, which is then read back into m_port. The
  // thread starts last because Loop uses m_listener straight away.
  EchoPeer() {
    platform::SocketAddress addr;
    platform::ParseNumericAddress("127.0.0.1", 0, &addr);
    m_listener = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
    platform::SocketSetOption(m_listener, platform::kSocketReuseAddress, 1);
    platform::SocketBind(m_listener, addr);
    platform::SocketListen(m_listener, 128);
    platform::SocketGetLocalAddress(m_listener, &addr);
    m_port = platform::AddressPort(addr);
    m_thread = std::thread([this] { Loop(); });
  }
  // The thread must be joined before the listener is closed, since Loop still waits on it. The 50
  // ms wait in Loop bounds how long it takes to notice m_stop.
  ~EchoPeer() {
    m_stop = true;
    m_thread.join();
    platform::SocketClose(m_listener);
  }
  int32_t Port() const { return m_port; }

 private:
  void Loop() {
    const int ep = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listener;
    epoll_ctl(ep, EPOLL_CTL_ADD, m_listener, &ev);
    // Also serves as the list of open connections: an entry is made on accept, erased on close,
    // and whatever remains is closed when the loop ends.
    std::map<int, int> pending;  // bytes of an unfinished request per connection
    char buf[65536];
    char answer[kAnswer];
    std::memset(answer, 'a', sizeof(answer));
    epoll_event events[128];
    while (!m_stop) {
      const int n = epoll_wait(ep, events, 128, 50);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_listener) {
          // Takes every connection that is waiting, until accept returns a negative value.
          for (int s; (s = platform::SocketAccept(m_listener, nullptr)) >= 0;) {
            platform::SocketSetOption(s, platform::kSocketNoDelay, 1);
            epoll_event cev{};
            cev.events = EPOLLIN;
            cev.data.fd = s;
            epoll_ctl(ep, EPOLL_CTL_ADD, s, &cev);
            pending[s] = 0;
          }
          continue;
        }
        const int32_t r = platform::SocketRecv(fd, buf, sizeof(buf));
        if (r <= 0) {
          // Errors come back as negated codes. Would-block only means there is nothing to read
          // yet, so the connection stays; zero or any other error drops it.
          if (r == -platform::kWsaEWouldBlock) continue;
          epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
          platform::SocketClose(fd);
          pending.erase(fd);
          continue;
        }
        int& got = pending[fd];
        got += r;
        // TCP keeps no request boundaries, so bytes are counted across reads. With 450 bytes
        // collected, two answers go out and 50 bytes stay counted towards the next request.
        for (; got >= kRequest; got -= kRequest) platform::SocketSend(fd, answer, kAnswer);
      }
    }
    for (auto& [fd, unused] : pending) platform::SocketClose(fd);
    close(ep);
  }

  platform::SocketHandle m_listener;
  int32_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The engine client: each answer completes a round; the next request goes
// out from inside OnRecv while the connection has rounds left.
class EchoClient : public orb::DRefObj, public orb::DSocketHandler {
 public:
  explicit EchoClient(orb::DNetEngine* engine) : orb::DSocketHandler(this), m_engine(engine) {
    std::memset(m_request, 'r', sizeof(m_request));
  }
  // Called before Connect, so the connection's counters are in place before any traffic can reach
  // OnRecv.
  void Add(int32_t sid) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_conns[sid] = Conn{};
  }
  // Starts one round on every connection and sleeps until all answers
  // of the iteration are in (the measuring thread does no work meanwhile).
  void RunRound(const std::vector<int32_t>& sids, int total) {
    // The counter is cleared before the first Send, because answers may arrive while later
    // connections are still being started.
    m_done = 0;
    m_target = total;
    for (int32_t sid : sids) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        // The request sent below is the first of the 10 rounds, which leaves 9 for OnRecv to send.
        // This is set before the Send, as the answer can come in on another thread at once; the
        // lock is dropped first so that sending does not hold up OnRecv on other connections.
        m_conns[sid].left = kRoundsPerIteration - 1;
      }
      // Only a full send queue is retried; any other result moves on to the next connection.
      while (m_engine->Send(sid, m_request, kRequest) == orb::kNESendQueueFull) {
        std::this_thread::yield();
      }
    }
    std::unique_lock<std::mutex> lock(m_doneLock);
    // The predicate is tested before sleeping, so a round that has already finished does not wait.
    // The 30 s limit keeps a lost answer from hanging the run.
    m_doneCond.wait_for(lock, std::chrono::seconds(30), [&] { return Done() >= m_target; });
  }
  int Done() const { return m_done.load(std::memory_order_acquire); }

  void OnAccept(int32_t, int32_t, const char*, int32_t, orb::DRef<orb::DSocketHandler>*) override {}
  void OnRecv(int32_t sid, const char*, int32_t length, const char*, int32_t) override {
    int rounds = 0;
    bool again = false;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      Conn& c = m_conns[sid];
      c.got += length;
      // An answer may arrive in pieces: 300 bytes complete nothing, and 200 more make up the 500
      // of one round. Any surplus stays in got.
      for (; c.got >= kAnswer; c.got -= kAnswer) {
        ++rounds;
        if (c.left > 0) {
          --c.left;
          again = true;
        }
      }
    }
    // One Send is enough, because a connection has only one request outstanding and so at most one
    // answer can complete here. It is made after m_lock is released.
    if (again) m_engine->Send(sid, m_request, kRequest);
    // fetch_add returns the old value, so rounds is added again to get the new total: 639 before
    // and one round now gives 640, which meets the target.
    const int done = m_done.fetch_add(rounds, std::memory_order_acq_rel) + rounds;
    if (rounds > 0 && done >= m_target) {
      // The counter changes outside this lock, so taking it before notifying is what prevents a
      // lost wakeup: RunRound cannot be between testing its predicate and falling asleep.
      std::lock_guard<std::mutex> lock(m_doneLock);
      m_doneCond.notify_one();
    }
  }
  void OnClose(int32_t, int32_t) override {}

 private:
  struct Conn {
    int got = 0;
    int left = 0;
  };
  orb::DNetEngine* const m_engine;
  char m_request[kRequest];
  std::mutex m_lock;
  std::map<int32_t, Conn> m_conns;
  std::atomic<int> m_done{0};
  std::atomic<int> m_target{0};
  std::mutex m_doneLock;
  std::condition_variable m_doneCond;
};

// Connections are set up once, outside the timed loop, and reused by all iterations. The engine is
// stopped while client and peer still exist, since its callbacks use the client.
void BM_DNetEngine_TcpEcho(benchmark::State& state) {
  EchoPeer peer;
  orb::DNetEngine engine(orb::DNetEngine::kModeIocp);
  engine.Start();
  orb::DRef<EchoClient> client(new EchoClient(&engine));
  std::vector<int32_t> sids;
  for (int i = 0; i < kConnections; ++i) {
    const int32_t sid = engine.CreateSocket(client.Get());
    client->Add(sid);
    engine.Connect(sid, "127.0.0.1", peer.Port(), 5000);
    sids.push_back(sid);
  }
  const int total = kConnections * kRoundsPerIteration;
  for (auto _ : state) client->RunRound(sids, total);
  state.SetItemsProcessed(state.iterations() * total);
  engine.Stop();
}
// Wall time is what counts here: the measuring thread sleeps during a round, so its CPU time would
// miss the work done on other threads.
BENCHMARK(BM_DNetEngine_TcpEcho)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same traffic through one thread and one level-triggered epoll set.
void BM_RawEpoll_TcpEcho(benchmark::State& state) {
  EchoPeer peer;
  platform::SocketAddress to;
  platform::ParseNumericAddress("127.0.0.1", peer.Port(), &to);
  const int ep = epoll_create1(0);
  std::vector<platform::SocketHandle> socks;
  for (int i = 0; i < kConnections; ++i) {
    const platform::SocketHandle s =
        platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
    platform::SocketConnect(s, to);
    // Waits up to 5 s for the socket to become writable, which signals that the connect has
    // finished.
    platform::SocketPollEntry e{s, platform::kPollOut, 0};
    platform::SocketPoll(&e, 1, 5000);
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Stores the index instead of the descriptor, so an event leads directly to the matching
    // entries of socks, got and left.
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, s, &ev);
    socks.push_back(s);
  }
  char request[kRequest];
  std::memset(request, 'r', sizeof(request));
  char buf[16384];
  std::vector<int> got(kConnections), left(kConnections);
  epoll_event events[kConnections];
  const int total = kConnections * kRoundsPerIteration;
  for (auto _ : state) {
    int done = 0;
    for (int i = 0; i < kConnections; ++i) {
      left[i] = kRoundsPerIteration - 1;
      platform::SocketSend(socks[i], request, kRequest);
    }
    while (done < total) {
      const int n = epoll_wait(ep, events, kConnections, 1000);
      for (int k = 0; k < n; ++k) {
        const int i = static_cast<int>(events[k].data.u32);
        const int32_t r = platform::SocketRecv(socks[i], buf, sizeof(buf));
        if (r <= 0) continue;
        // Same accounting as in EchoClient::OnRecv, but without locks, because this one thread
        // does all the sending and receiving. Leftover bytes in got carry over to the next read.
        for (got[i] += r; got[i] >= kAnswer; got[i] -= kAnswer) {
          ++done;
          if (left[i] > 0) {
            --left[i];
            platform::SocketSend(socks[i], request, kRequest);
          }
        }
      }
      if (n == 0) break;  // lost traffic: end the iteration rather than hang
    }
  }
  state.SetItemsProcessed(state.iterations() * total);
  for (platform::SocketHandle s : socks) platform::SocketClose(s);
  close(ep);
}
BENCHMARK(BM_RawEpoll_TcpEcho)->UseRealTime()->Unit(benchmark::kMillisecond);

class DatagramCounter : public orb::DRefObj, public orb::DSocketHandler {
 public:
  DatagramCounter() : orb::DSocketHandler(this) {}
  std::atomic<int64_t> count{0};
  void OnAccept(int32_t, int32_t, const char*, int32_t, orb::DRef<orb::DSocketHandler>*) override {}
  void OnRecv(int32_t, const char*, int32_t, const char*, int32_t) override {
    // Counts calls, not bytes, so one call stands for one datagram. The release half pairs with
    // the acquire load in RunUdpSender.
    count.fetch_add(1, std::memory_order_acq_rel);
  }
  void OnClose(int32_t, int32_t) override {}
};

// Sends bursts of datagrams to port and waits, burst by burst, until count
// shows them received (a datagram lost on the way ends its wait after 1 s).
void RunUdpSender(benchmark::State& state, int32_t port, const std::atomic<int64_t>& count) {
  platform::SocketAddress to;
  platform::ParseNumericAddress("127.0.0.1", port, &to);
  const platform::SocketHandle s =
      platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  char datagram[kDatagram];
  std::memset(datagram, 'd', sizeof(datagram));
  // Starts from the current count, so the waits below concern only datagrams sent here.
  int64_t sent = count.load();
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) platform::SocketSendTo(s, datagram, kDatagram, to);
    sent += kBurst;
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (count.load(std::memory_order_acquire) < sent && Clock::now() < until) {
      std::this_thread::yield();
    }
    // Falls back to what really arrived, so a loss costs one wait only. If 63 of the first 64
    // arrive, the next burst waits for 127, not for 128, which might never be reached.
    sent = count.load();
  }
  // Each iteration accounts for 64 * 1400 = 89600 bytes, reckoned from what was sent.
  state.SetBytesProcessed(state.iterations() * kBurst * kDatagram);
  platform::SocketClose(s);
}

void BM_DNetEngine_UdpRecv(benchmark::State& state) {
  orb::DNetEngine engine(orb::DNetEngine::kModeIocp);
  engine.Start();
  orb::DRef<DatagramCounter> counter(new DatagramCounter);
  const int32_t sid = engine.CreateSocket(counter.Get());
  // Opened on port 0; the port actually assigned is fetched below, as the sender needs it.
  engine.OpenUdp(sid, "127.0.0.1", 0, "", 0);
  char host[orb::kNetHostTextSize], peer[orb::kNetHostTextSize];
  int32_t port = 0, peerPort = 0;
  engine.GetSocketAddress(sid, host, sizeof(host), &port, peer, sizeof(peer), &peerPort);
  RunUdpSender(state, port, counter->count);
  // Stopped before counter and engine go out of scope, because OnRecv writes to the counter.
  engine.Stop();
}
BENCHMARK(BM_DNetEngine_UdpRecv)->UseRealTime();

// The same datagrams into one thread blocked in recvfrom.
void BM_RawRecvfrom_UdpRecv(benchmark::State& state) {
  platform::SocketAddress addr;
  platform::ParseNumericAddress("127.0.0.1", 0, &addr);
  const platform::SocketHandle s =
      platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram, false);
  platform::SocketBind(s, addr);
  platform::SocketGetLocalAddress(s, &addr);
  std::atomic<int64_t> count{0};
  std::atomic<bool> stop{false};
  // The thread uses s, count and stop by reference, so it has to be joined before this function
  // returns.
  std::thread receiver([&] {
    char buf[16384];
    platform::SocketAddress from;
    while (!stop.load()) {
      if (platform::SocketRecvFrom(s, buf, sizeof(buf), &from) > 0) {
        count.fetch_add(1, std::memory_order_acq_rel);
      }
    }
  });
  RunUdpSender(state, platform::AddressPort(addr), count);
  // Set before the wakeups below, so that the receiver finds it true once recvfrom returns and
  // leaves its loop.
  stop = true;
  platform::SocketShutdown(s, 2);  // wakes the blocked recvfrom
  // A datagram to itself, should the shutdown not wake it.
  const platform::SocketHandle kick =
      platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  platform::SocketSendTo(kick, "x", 1, addr);
  // The sockets are closed only after the join, so the receiver never calls recvfrom on a closed
  // descriptor.
  receiver.join();
  platform::SocketClose(kick);
  platform::SocketClose(s);
}
BENCHMARK(BM_RawRecvfrom_UdpRecv)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
