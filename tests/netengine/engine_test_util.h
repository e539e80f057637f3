// Helpers of the socket-engine tests: a handler that records what the
// engine tells it, bounded waits, and raw loopback peers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_util.h"
#include "netengine/d_socket_handler.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "support/wait.h"

namespace netest {

// Polls pred until it holds or the bound (ms) passes; the result says which.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 10000) {
  return qovra_test::WaitUntilMs(pred, ms);
}

// Records every call. Hooks, set before the handler is used, add behaviour.
class TestHandler : public orb::DRefObj, public orb::DSocketHandler {
 public:
  struct Accepted {
    int32_t listenSid;
    int32_t newSid;
    std::string host;
    int32_t port;
  };
  struct Received {
    int32_t sid;
    int32_t length;
    bool nullHost;
    std::string host;
    int32_t port;
  };

  TestHandler() : orb::DSocketHandler(this) {}

  // Decides the new connection's handler; the default takes it itself.
  std::function<void(const Accepted&, orb::DRef<orb::DSocketHandler>*)> acceptHook;
  // Runs inside OnRecv after the bytes are recorded.
  std::function<void(int32_t sid, const char* data, int32_t length)> recvHook;
  // Runs inside OnClose after it is recorded.
  std::function<void(int32_t sid)> closeHook;

  void OnAccept(int32_t listenSid, int32_t newSid, const char* host, int32_t port,
                orb::DRef<orb::DSocketHandler>* out) override {
    const Accepted a{listenSid, newSid, host != nullptr ? host : "(null)", port};
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_accepted.push_back(a);
    }
    if (acceptHook) {
      acceptHook(a, out);
    } else {
      *out = this;
    }
  }

  void OnRecv(int32_t sid, const char* data, int32_t length, const char* host,
              int32_t port) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_inRecv[sid]++ != 0) m_overlaps++;
      m_bytes[sid].append(data, static_cast<size_t>(length));
      m_received.push_back(Received{sid, length, host == nullptr, host != nullptr ? host : "", port});
      if (m_closes.count(sid) != 0) m_recvAfterClose++;
    }
    if (recvHook) recvHook(sid, data, length);
    std::lock_guard<std::mutex> lock(m_lock);
    m_inRecv[sid]--;
  }

  void OnClose(int32_t sid, int32_t error) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_closes[sid]++;
      m_closeOrder.push_back(sid);
      if (error != 0) m_closeErrors++;
    }
    if (closeHook) closeHook(sid);
  }

  std::string Bytes(int32_t sid) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes[sid];
  }
  size_t ByteCount(int32_t sid) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes[sid].size();
  }
  int Closes(int32_t sid) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_closes.find(sid);
    return it == m_closes.end() ? 0 : it->second;
  }
  size_t TotalCloses() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closeOrder.size();
  }
  std::vector<int32_t> CloseOrder() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closeOrder;
  }
  std::vector<Accepted> AcceptedList() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_accepted;
  }
  std::vector<Received> ReceivedList() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
  }
  bool WaitBytes(int32_t sid, size_t n, int ms = 10000) {
    return WaitUntil([&] { return ByteCount(sid) >= n; }, ms);
  }
  bool WaitClosed(int32_t sid, int ms = 10000) {
    return WaitUntil([&] { return Closes(sid) > 0; }, ms);
  }
  bool WaitAccepted(size_t n, int ms = 10000) {
    return WaitUntil([&] { return AcceptedList().size() >= n; }, ms);
  }
  // OnRecv calls that began while another for the same socket ran.
  int Overlaps() const { return m_overlaps.load(); }
  int RecvAfterClose() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_recvAfterClose;
  }
  int CloseErrors() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closeErrors;
  }

 protected:
  ~TestHandler() override = default;

 private:
  std::mutex m_lock;
  std::map<int32_t, std::string> m_bytes;
  std::vector<Received> m_received;
  std::vector<Accepted> m_accepted;
  std::map<int32_t, int> m_closes;
  std::vector<int32_t> m_closeOrder;
  int m_recvAfterClose = 0;
  int m_closeErrors = 0;
  std::map<int32_t, int> m_inRecv;  // calls running per socket
  std::atomic<int> m_overlaps{0};
};

using HandlerRef = orb::DRef<TestHandler>;
inline HandlerRef NewHandler() { return HandlerRef(new TestHandler); }

// A latch a hook blocks on until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_cond.notify_all();
  }
  // True when opened within the bound.
  bool Pass(int ms = 10000) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_open = false;
};

// Reads from a raw socket until n bytes came or the bound passed.
inline std::string ReadRaw(platform::SocketHandle s, size_t n, int ms = 10000) {
  std::string out;
  std::vector<char> buf(65536);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    platform::SocketPollEntry e{s, platform::kPollIn, 0};
    if (platform::SocketPoll(&e, 1, 50) <= 0) continue;
    const int32_t r = platform::SocketRecv(s, buf.data(), static_cast<int32_t>(buf.size()));
    if (r <= 0 && r != -platform::kWsaEWouldBlock) break;
    if (r > 0) out.append(buf.data(), static_cast<size_t>(r));
  }
  return out;
}

// True when the raw socket sees the peer's end within the bound.
inline bool SeesEnd(platform::SocketHandle s, int ms = 10000) {
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    platform::SocketPollEntry e{s, platform::kPollIn, 0};
    if (platform::SocketPoll(&e, 1, 50) <= 0) continue;
    const int32_t r = platform::SocketRecv(s, buf, sizeof(buf));
    if (r == 0 || (r < 0 && r != -platform::kWsaEWouldBlock)) return true;
  }
  return false;
}

// Writes all of data to a raw non-blocking socket, waiting while it is full.
inline bool WriteRaw(platform::SocketHandle s, const std::string& data, int ms = 10000) {
  size_t done = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (done < data.size() && std::chrono::steady_clock::now() < until) {
    const int32_t r = platform::SocketSend(s, data.data() + done,
                                           static_cast<int32_t>(data.size() - done));
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else if (r == -platform::kWsaEWouldBlock) {
      platform::SocketPollEntry e{s, platform::kPollOut, 0};
      platform::SocketPoll(&e, 1, 50);
    } else {
      return false;
    }
  }
  return done == data.size();
}

// Accepts one connection on a raw listener within the bound.
inline platform::SocketHandle AcceptRaw(const Listener& l, int ms = 10000) {
  platform::SocketPollEntry e{l.s, platform::kPollIn, 0};
  if (platform::SocketPoll(&e, 1, ms) <= 0) return platform::kInvalidSocket;
  return platform::SocketAccept(l.s, nullptr);
}

// A raw client connected to a loopback port.
inline platform::SocketHandle ConnectRaw(int32_t port, int32_t family = platform::kFamilyInet) {
  platform::SocketAddress to;
  EXPECT_EQ(0, platform::ParseNumericAddress(LoopbackHost(family), port, &to));
  const platform::SocketHandle s = platform::SocketCreate(family, platform::kSocketStream);
  const int32_t rc = platform::SocketConnect(s, to);
  EXPECT_TRUE(rc == 0 || rc == -platform::kWsaEInProgress) << rc;
  EXPECT_TRUE(WaitFor(s, platform::kPollOut) & platform::kPollOut);
  return s;
}

// A listener whose accept queue is full: further connects to it are left
// unanswered (Linux drops their SYN), so they neither succeed nor fail.
struct StalledListener {
  Listener listener{platform::kFamilyInet, 0};
  std::vector<platform::SocketHandle> fillers;
  StalledListener() {
    // Backlog 0 still queues one connection; two make sure it is full.
    for (int i = 0; i < 2; ++i) {
      platform::SocketAddress to = listener.addr;
      platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
      platform::SocketConnect(s, to);
      fillers.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~StalledListener() {
    for (platform::SocketHandle s : fillers) platform::SocketClose(s);
  }
  int32_t Port() const { return listener.Port(); }
};

// A clock that moves only when the test moves it, the platform's clock for
// its life: a test that returns early leaves no clock behind that is gone.
class FakeTickClock : public platform::ClockSource {
 public:
  explicit FakeTickClock(uint32_t start) : m_tick(start) { platform::SetClockSource(this); }
  ~FakeTickClock() override { platform::SetClockSource(nullptr); }
  FakeTickClock(const FakeTickClock&) = delete;
  FakeTickClock& operator=(const FakeTickClock&) = delete;
  uint32_t TickCountMs() override { return m_tick.load(); }
  int64_t MonotonicNs() override { return static_cast<int64_t>(m_tick.load()) * 1000000; }
  int64_t UnixTimeMs() override { return 1700000000000LL + m_tick.load(); }
  int32_t UtcOffsetSeconds(int64_t) override { return 0; }
  void Advance(uint32_t ms) { m_tick += ms; }

 private:
  std::atomic<uint32_t> m_tick;
};

}  // namespace netest
