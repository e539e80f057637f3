// A raw loopback client for the simulated servers' own tests: sends bytes
// as written and reads whole messages back (head up to the blank line, then
// Content-Length body bytes), so a test sees exactly what the server wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace simplatform {

class SimTestClient {
 public:
  SimTestClient() = default;
  ~SimTestClient() { Close(); }
  SimTestClient(const SimTestClient&) = delete;
  SimTestClient& operator=(const SimTestClient&) = delete;

  // Connects to 127.0.0.1:port, waiting up to timeout_ms.
  bool Connect(int32_t port, int32_t timeout_ms = 5000) {
    platform::SocketAddress address;
    if (platform::ParseNumericAddress("127.0.0.1", port, &address) != 0) return false;
    m_socket = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream);
    if (m_socket < 0) return false;
    const int32_t rc = platform::SocketConnect(m_socket, address);
    if (rc == 0) return true;
    if (rc != -platform::kWsaEInProgress) return false;
    platform::SocketPollEntry entry{m_socket, platform::kPollOut, 0};
    if (platform::SocketPoll(&entry, 1, timeout_ms) != 1) return false;
    int32_t error = 0;
    return platform::SocketGetOption(m_socket, platform::kSocketError, &error) == 0 && error == 0;
  }

  void Close() {
    if (m_socket >= 0) platform::SocketClose(m_socket);
    m_socket = platform::kInvalidSocket;
  }

  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const int32_t n = platform::SocketSend(m_socket, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
      if (n == -platform::kWsaEWouldBlock) {
        platform::SocketPollEntry entry{m_socket, platform::kPollOut, 0};
        platform::SocketPoll(&entry, 1, 1000);
        continue;
      }
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // The next whole message, or empty when none came within timeout_ms or
  // the connection ended first. Bytes after it stay buffered.
  std::string ReadMessage(int32_t timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t whole = WholeMessageLength();
      if (whole > 0) {
        std::string message = m_buffer.substr(0, whole);
        m_buffer.erase(0, whole);
        return message;
      }
      if (!ReadSome(deadline)) return std::string();
    }
  }

  // Whatever arrives within timeout_ms, or until the connection ends.
  std::string ReadAvailable(int32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ReadSome(deadline)) {
    }
    std::string out;
    out.swap(m_buffer);
    return out;
  }

  // True once the server closed the connection (within timeout_ms); bytes
  // that came before the close are kept.
  bool WaitClosed(int32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ReadSome(deadline)) {
    }
    return m_closed;
  }

  bool Closed() const { return m_closed; }
  const std::string& Buffered() const { return m_buffer; }

 private:
  size_t WholeMessageLength() const {
    const size_t blank = m_buffer.find("\r\n\r\n");
    if (blank == std::string::npos) return 0;
    const size_t head = blank + 4;
    size_t length = 0;
    const std::string key = "Content-Length:";
    const size_t at = m_buffer.substr(0, head).find(key);
    if (at != std::string::npos) length = std::stoul(m_buffer.substr(at + key.size(), 12));
    return m_buffer.size() >= head + length ? head + length : 0;
  }

  // Reads once; false at the deadline or the end of the connection.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (m_closed) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    platform::SocketPollEntry entry{m_socket, platform::kPollIn, 0};
    if (platform::SocketPoll(&entry, 1, static_cast<int32_t>(left)) <= 0) return false;
    char chunk[65536];
    const int32_t n = platform::SocketRecv(m_socket, chunk, sizeof(chunk));
    if (n == -platform::kWsaEWouldBlock) return true;
    if (n <= 0) {
      m_closed = true;
      return false;
    }
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }

  platform::SocketHandle m_socket = platform::kInvalidSocket;
  std::string m_buffer;
  bool m_closed = false;
};

}  // namespace simplatform
