// Helpers of the TP socket tests: a listener that records every callback,
// condition waits with generous bounds, raw loopback peers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/thread.h"
#include "tpsocket/i_tp_listener.h"
#include "tpsocket/i_tp_object.h"

namespace tp_test {

// Repeats step until done holds or ten seconds pass; the result says which.
inline bool DriveUntil(const std::function<void()>& step, const std::function<bool()>& done,
                       int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    step();
    platform::SleepMs(1);
  }
  return true;
}

struct SendDone {
  int object_id;
  int key;
  int sequence;
  int bytes;
};

struct Connected {
  int object_id;
  int key;
  std::string host;
  int port;
};

// Records every callback. Runs on the test's own thread (the polls are
// driven from it), so no locking.
class RecordingListener : public ITPListener {
 public:
  int onData(int object_id, int key, const char* data, int len) override {
    m_dataObjects.push_back(object_id);
    m_data[key].append(data, static_cast<size_t>(len));
    m_blocks.push_back(std::string(data, static_cast<size_t>(len)));
    m_blockKeys.push_back(key);
    return 0;
  }
  int onClose(int object_id, int key) override {
    m_closed.push_back(key);
    m_closeObjects.push_back(object_id);
    if (m_onClose) m_onClose(key);
    return 0;
  }
  int onConnect(int object_id, int key, const char* host, int port) override {
    m_connected.push_back({object_id, key, host, port});
    if (m_onConnect) m_onConnect(key);
    return m_connectVerdict;
  }
  int onSendDone(int object_id, int key, int sequence, int bytes) override {
    m_sendDone.push_back({object_id, key, sequence, bytes});
    if (m_onSendDone) m_onSendDone(m_sendDone.back());
    return bytes == 0 ? 0 : m_partialVerdict;
  }

  size_t FullSends() const {
    size_t n = 0;
    for (const auto& d : m_sendDone) n += d.bytes == 0 ? 1 : 0;
    return n;
  }
  size_t PartialSends() const { return m_sendDone.size() - FullSends(); }

  int m_connectVerdict = 0;
  int m_partialVerdict = 0;
  std::function<void(int)> m_onClose;
  std::function<void(int)> m_onConnect;
  std::function<void(const SendDone&)> m_onSendDone;  // before the verdict is returned
  std::map<int, std::string> m_data;
  std::vector<std::string> m_blocks;
  std::vector<int> m_blockKeys;
  std::vector<int> m_dataObjects;
  std::vector<int> m_closed;
  std::vector<int> m_closeObjects;
  std::vector<Connected> m_connected;
  std::vector<SendDone> m_sendDone;
};

inline int LocalPort(ITPObject& object) {
  platform::SocketAddress addr;
  if (object.GetLocalAddress(&addr) != 0) return -1;
  return platform::AddressPort(addr);
}

inline int SocketLocalPort(platform::SocketHandle s) {
  platform::SocketAddress addr;
  if (platform::SocketGetLocalAddress(s, &addr) != 0) return -1;
  return platform::AddressPort(addr);
}

inline platform::SocketAddress Numeric(const char* host, int port) {
  platform::SocketAddress addr;
  platform::ClearAddress(&addr);
  EXPECT_EQ(0, platform::ParseNumericAddress(host, port, &addr)) << host;
  return addr;
}

inline int FamilyOf(const char* host) {
  return std::string(host).find(':') != std::string::npos ? platform::kFamilyInet6
                                                           : platform::kFamilyInet;
}

// A raw socket owned by the test, closed at scope end.
class RawSocket {
 public:
  RawSocket(int family, int type) : m_s(platform::SocketCreate(family, type)) {}
  explicit RawSocket(platform::SocketHandle s) : m_s(s) {}
  ~RawSocket() { Close(); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  RawSocket(RawSocket&& other) noexcept : m_s(other.m_s) { other.m_s = -1; }

  platform::SocketHandle get() const { return m_s; }
  void Close() {
    if (m_s >= 0) platform::SocketClose(m_s);
    m_s = -1;
  }

 private:
  platform::SocketHandle m_s;
};

// A loopback port nobody uses right now (bound once, then freed).
inline int FreePort(const char* host, int type) {
  RawSocket s(FamilyOf(host), type);
  if (platform::SocketBind(s.get(), Numeric(host, 0)) != 0) return -1;
  return SocketLocalPort(s.get());
}

// Reads whatever a non-blocking stream socket holds into out; false once the
// peer closed or the connection failed.
inline bool DrainStream(platform::SocketHandle s, std::string* out) {
  char buf[65536];
  for (;;) {
    const int r = platform::SocketRecv(s, buf, sizeof buf);
    if (r > 0) {
      out->append(buf, static_cast<size_t>(r));
      continue;
    }
    return r == -platform::kWsaEWouldBlock;
  }
}

}  // namespace tp_test

namespace tp_test {

// A raw listening socket on loopback port 0.
class RawListener {
 public:
  RawListener(const char* host, int recv_buffer = 0)
      : m_host(host), m_s(FamilyOf(host), platform::kSocketStream) {
    if (recv_buffer > 0) platform::SocketSetOption(m_s.get(), platform::kSocketRecvBuffer, recv_buffer);
    EXPECT_EQ(0, platform::SocketBind(m_s.get(), Numeric(host, 0)));
    EXPECT_EQ(0, platform::SocketListen(m_s.get(), 16));
    m_port = SocketLocalPort(m_s.get());
  }
  int Port() const { return m_port; }
  // Waits for one connection; -1 after the bound.
  RawSocket Accept() {
    platform::SocketHandle accepted = -1;
    DriveUntil([] {}, [&] {
      accepted = platform::SocketAccept(m_s.get(), nullptr);
      return accepted >= 0;
    });
    return RawSocket(accepted);
  }

 private:
  const char* m_host;
  RawSocket m_s;
  int m_port = -1;
};

// A raw client connection to host:port, connected within the bound.
inline RawSocket RawConnect(const char* host, int port, int recv_buffer = 0) {
  RawSocket s(FamilyOf(host), platform::kSocketStream);
  if (recv_buffer > 0) platform::SocketSetOption(s.get(), platform::kSocketRecvBuffer, recv_buffer);
  const int r = platform::SocketConnect(s.get(), Numeric(host, port));
  if (r == -platform::kWsaEInProgress) {
    platform::SocketPollEntry entry{s.get(), platform::kPollOut, 0};
    platform::SocketPoll(&entry, 1, 10000);
  }
  return s;
}

}  // namespace tp_test
