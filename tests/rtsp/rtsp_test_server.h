// A scripted RTSP peer on loopback for the connection and module tests: it
// accepts, reads requests whole and writes whatever bytes a test gives it.
#pragma once

#include <string>

#include "tpsocket/tp_test_util.h"

namespace rtsp_test {

class ScriptedServer {
 public:
  int Port() const { return m_listener.Port(); }
  // Waits (bounded) for the client's connection that sends something;
  // connections closed before sending (a reachability probe) are passed
  // over. False after the bound.
  bool Accept() {
    m_pending.clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
      m_peer.reset(new tp_test::RawSocket(m_listener.Accept()));
      if (m_peer->get() < 0) return false;
      int r = -1;
      tp_test::DriveUntil([] {}, [&] {
        char byte;
        r = platform::SocketRecv(m_peer->get(), &byte, 1, platform::kSocketPeek);
        return r != -platform::kWsaEWouldBlock;
      });
      if (r > 0) return true;
    }
    return false;
  }
  // The next whole request head (bounded wait); "" after the bound.
  std::string ReadRequest() {
    std::string request;
    tp_test::DriveUntil([] {},
                        [&] {
                          tp_test::DrainStream(m_peer->get(), &m_pending);
                          const size_t end = m_pending.find("\r\n\r\n");
                          if (end == std::string::npos) return false;
                          request = m_pending.substr(0, end + 4);
                          m_pending.erase(0, end + 4);
                          return true;
                        });
    return request;
  }
  // Reads n bytes (bounded wait).
  std::string ReadBytes(size_t n) {
    tp_test::DriveUntil([] {}, [&] {
      tp_test::DrainStream(m_peer->get(), &m_pending);
      return m_pending.size() >= n;
    });
    std::string out = m_pending.substr(0, n);
    m_pending.erase(0, out.size());
    return out;
  }
  bool Write(const std::string& bytes) {
    return platform::SocketSend(m_peer->get(), bytes.data(), static_cast<int32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
  }
  // Writes all of bytes however slowly the client reads (bounded wait);
  // false once the client is gone or after the bound.
  bool WriteAll(const std::string& bytes) {
    size_t sent = 0;
    bool failed = false;
    tp_test::DriveUntil([] {}, [&] {
      const int32_t r = platform::SocketSend(m_peer->get(), bytes.data() + sent,
                                             static_cast<int32_t>(bytes.size() - sent));
      if (r > 0) sent += static_cast<size_t>(r);
      failed = r < 0 && r != -platform::kWsaEWouldBlock && r != -platform::kWsaEIntr;
      return failed || sent == bytes.size();
    });
    return !failed && sent == bytes.size();
  }
  void Close() { m_peer.reset(); }
  // The CSeq text of a request head.
  static std::string CSeqOf(const std::string& request) {
    const size_t at = request.find("CSeq: ");
    if (at == std::string::npos) return "";
    return request.substr(at + 6, request.find("\r\n", at) - at - 6);
  }

 private:
  tp_test::RawListener m_listener{"127.0.0.1"};
  std::unique_ptr<tp_test::RawSocket> m_peer;
  std::string m_pending;
};

inline std::string Frame(int channel, const std::string& payload) {
  std::string f = "$";
  f += static_cast<char>(channel);
  f += static_cast<char>(payload.size() >> 8);
  f += static_cast<char>(payload.size() & 0xff);
  return f + payload;
}

}  // namespace rtsp_test
