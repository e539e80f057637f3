// A scripted management server on a loopback port for the session and
// management-client tests: it accepts connections (one current one at a
// time), cuts what it receives into requests with the library's own stream
// parser, records them, and answers each with what the test's responder
// returns. Faults are the test's to make: close, stay silent, send garbage.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_ref.h"
#include "protocol/cfl_stream_parser.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/i_cmd_listener.h"
#include "platform/socket.h"
#include "support/wait.h"

namespace cmstest {

// Bytes of an encoded message (head only for a large body).
inline std::string EncodedText(CFLMessage& message) {
  if (message.Encode() < 0) return std::string();
  const HTTPCommon& text = message.Http();
  const int32_t length = text.m_contentLength >= HTTPCommon::kLargeBodyThreshold
                             ? text.m_outputLength - text.m_contentLength
                             : text.m_outputLength;
  return std::string(text.m_output, static_cast<size_t>(length));
}

// The answer of class T to a request, filled by fill, as wire bytes.
template <class T>
std::string Answer(const CFLMessage& request, const std::function<void(T&)>& fill = nullptr) {
  CFLRef<CFLMessage> response(CFLMessage::CreateResponse(request));
  T* typed = CFLMessageCast<T>(response.get());
  if (typed == nullptr) return std::string();
  if (fill) fill(*typed);
  return EncodedText(*typed);
}

// An answer of a raw-body class (the tree answers) with that XML body and
// status; a body of 8192 bytes or more follows the head.
inline std::string BodyAnswer(const CFLMessage& request, const std::string& body,
                              int32_t status = 200) {
  CFLRef<CFLMessage> response(CFLMessage::CreateResponse(request));
  auto* typed = CFLMessageCast<CFLMessageResponse>(response.get());
  if (typed == nullptr) return std::string();
  typed->Http().m_status = status;
  typed->Http().m_contentType = kHTTPContentXml;
  typed->Http().m_contentLength = static_cast<int32_t>(body.size());
  if (body.size() < static_cast<size_t>(HTTPCommon::kLargeBodyThreshold)) {
    typed->Http().SetBody(body.data(), static_cast<int32_t>(body.size()));
    return EncodedText(*typed);
  }
  return EncodedText(*typed) + body;
}

class CmsTestPeer : public ICmdListener {
 public:
  // Returns the bytes to send back for a request (empty: no answer).
  using Responder = std::function<std::string(CFLMessage& request)>;

  CmsTestPeer() {
    platform::SocketAddress addr;
    EXPECT_EQ(0, platform::ParseNumericAddress("127.0.0.1", 0, &addr));
    m_listener = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
    EXPECT_GE(m_listener, 0);
    EXPECT_EQ(0, platform::SocketBind(m_listener, addr));
    EXPECT_EQ(0, platform::SocketListen(m_listener, 16));
    EXPECT_EQ(0, platform::SocketGetLocalAddress(m_listener, &addr));
    m_port = platform::AddressPort(addr);
    m_thread = std::thread([this] { Run(); });
  }
  ~CmsTestPeer() {
    m_stop = true;
    m_thread.join();
    if (m_conn >= 0) platform::SocketClose(m_conn);
    platform::SocketClose(m_listener);
  }
  CmsTestPeer(const CmsTestPeer&) = delete;
  CmsTestPeer& operator=(const CmsTestPeer&) = delete;

  int32_t Port() const { return m_port; }

  void SetResponder(Responder responder) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_responder = std::move(responder);
  }

  // Waits (at most 10 s) until n requests of the operation have come in.
  bool WaitForRequests(uint32_t operation, size_t n) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10),
                         [&] { return CountLocked(operation) >= n; });
  }
  size_t Count(uint32_t operation) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return CountLocked(operation);
  }
  // The index-th request of the operation (null when there is none).
  CFLRef<CFLMessage> Request(uint32_t operation, size_t index) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const CFLRef<CFLMessage>& request : m_requests) {
      if (request->m_operation == operation && index-- == 0) return request;
    }
    return CFLRef<CFLMessage>();
  }
  // Every byte received on every connection.
  std::string Received() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_received;
  }
  int32_t Connections() { return m_accepted.load(); }
  bool WaitForConnections(int32_t n) { return WaitUntil([&] { return m_accepted.load() >= n; }); }
  // Connections that the client closed (end of stream seen).
  int32_t ClientCloses() { return m_clientCloses.load(); }
  bool WaitForClientCloses(int32_t n) {
    return WaitUntil([&] { return m_clientCloses.load() >= n; });
  }

  // Sends on the current connection (from the test's thread).
  void Send(const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SendLocked(bytes);
  }
  // Closes the current connection.
  void CloseConnection() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_conn >= 0) platform::SocketClose(m_conn);
    m_conn = -1;
  }

  static bool WaitUntil(const std::function<bool()>& done) { return qovra_test::WaitUntil(done); }

 private:
  size_t CountLocked(uint32_t operation) const {
    size_t n = 0;
    for (const CFLRef<CFLMessage>& request : m_requests) n += request->m_operation == operation;
    return n;
  }

  void SendLocked(const std::string& bytes) {
    size_t done = 0;
    while (m_conn >= 0 && done < bytes.size()) {
      const int32_t n = platform::SocketSend(m_conn, bytes.data() + done,
                                             static_cast<int32_t>(bytes.size() - done));
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == -platform::kWsaEWouldBlock) {
        platform::SocketPollEntry e{m_conn, platform::kPollOut, 0};
        platform::SocketPoll(&e, 1, 100);
      } else {
        return;
      }
    }
  }

  void Run() {
    std::vector<char> buffer(65536);
    while (!m_stop) {
      platform::SocketHandle conn;
      {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        conn = m_conn;
      }
      platform::SocketPollEntry entries[2] = {{m_listener, platform::kPollIn, 0},
                                              {conn, platform::kPollIn, 0}};
      if (platform::SocketPoll(entries, 2, 20) <= 0) continue;
      if (entries[0].revents != 0) {
        const int32_t s = platform::SocketAccept(m_listener, nullptr);
        if (s >= 0) {
          std::lock_guard<std::recursive_mutex> lock(m_mutex);
          if (m_conn >= 0) platform::SocketClose(m_conn);
          m_conn = s;
          m_parser = std::make_unique<CFLStreamParser>(0, 0, this);
          ++m_accepted;
        }
        continue;
      }
      if (entries[1].revents == 0) continue;
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (m_conn < 0 || m_conn != conn) continue;
      const int32_t n = platform::SocketRecv(m_conn, buffer.data(), static_cast<int32_t>(buffer.size()));
      if (n > 0) {
        m_received.append(buffer.data(), static_cast<size_t>(n));
        m_parser->InputData(buffer.data(), n);
      } else if (n == 0 || n != -platform::kWsaEWouldBlock) {
        platform::SocketClose(m_conn);
        m_conn = -1;
        ++m_clientCloses;
      }
    }
  }

  // Parser callbacks, on the peer's thread under m_mutex.
  void OnPdu(int32_t, int32_t, CFLMessage* message) override { Take(message); }
  void OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body,
                  int32_t length) override {
    m_largeBodies.emplace_back(body, static_cast<size_t>(length));
    Take(message);
  }
  void onError(int32_t, int32_t, int32_t) override {}

  void Take(CFLMessage* message) {
    m_requests.emplace_back(message);
    m_cv.notify_all();
    if (m_responder) SendLocked(m_responder(*message));
  }

 public:
  // Bodies of 8192 bytes or more, in arrival order.
  std::vector<std::string> LargeBodies() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_largeBodies;
  }

 private:
  platform::SocketHandle m_listener = -1;
  int32_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::atomic<int32_t> m_accepted{0};
  std::atomic<int32_t> m_clientCloses{0};
  // Guards everything below; recursive, so a responder may look at the
  // recorded requests.
  std::recursive_mutex m_mutex;
  std::condition_variable_any m_cv;
  platform::SocketHandle m_conn = -1;
  std::unique_ptr<CFLStreamParser> m_parser;
  std::vector<CFLRef<CFLMessage>> m_requests;
  std::vector<std::string> m_largeBodies;
  std::string m_received;
  Responder m_responder;
};

// A loopback port where nobody listens.
inline int32_t ClosedPort() {
  platform::SocketAddress addr;
  platform::ParseNumericAddress("127.0.0.1", 0, &addr);
  const platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
  platform::SocketBind(s, addr);
  platform::SocketGetLocalAddress(s, &addr);
  platform::SocketClose(s);
  return platform::AddressPort(addr);
}

}  // namespace cmstest
