// The socket engine as its owner (the entity) sees it: sockets named by
// small integer ids, served by the engine's threads, their events delivered
// to each socket's DSocketHandler. The engine creates, starts, stops and
// deletes one back end, chosen by the engine mode in CreateBackend alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "netengine/d_net_engine_backend.h"
#include "netengine/d_socket_handler.h"

namespace orb {

class DNetEngine {
 public:
  enum Mode : int32_t {
    kModeIocpThenSelect = 1,  // completion port, select when it fails to start
    kModeSelect = 2,
    kModeIocp = 3,  // the system's mode
  };
  static constexpr int32_t kMaxSockets = 2048;
  static constexpr int32_t kThreads = 4;

  explicit DNetEngine(int32_t mode = kModeIocp);
  // Stops the engine when its owner has not.
  virtual ~DNetEngine();
  DNetEngine(const DNetEngine&) = delete;
  DNetEngine& operator=(const DNetEngine&) = delete;

  // Owner. Stops a running back end, then creates and starts the one of the
  // mode (2048 sockets, 4 threads). The back end's result (0 or more), its
  // negative result (no back end is kept), or -1 when none can be made.
  int32_t Start();
  // Owner. Stops and deletes the back end. Every user of the engine must
  // have stopped using it first. 0.
  int32_t Stop();

  // The back end's operations (d_net_engine_backend.h). Without a back end:
  // CreateSocket -1 (and -15000000 is not stored), Connect and Send
  // -10000000, the others -1. Connect to a port outside 1..65535: -1.
  int32_t CreateSocket(DRef<DSocketHandler> handler, int32_t* error = nullptr);
  int32_t Close(int32_t sid);
  int32_t Listen(int32_t sid, const char* host, int32_t port);
  int32_t Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs);
  int32_t OpenUdp(int32_t sid, const char* localHost, int32_t localPort, const char* remoteHost,
                  int32_t remotePort);
  int32_t Send(int32_t sid, const char* data, int32_t length);
  int32_t SendTo(int32_t sid, const char* data, int32_t length, const char* host, int32_t port);
  int32_t SetSendBufferLimit(int32_t sid, int32_t bytes);
  int32_t SetKeepAlive(int32_t sid, bool on);
  int32_t GetSocketAddress(int32_t sid, char* localHost, int32_t localHostSize,
                           int32_t* localPort, char* peerHost, int32_t peerHostSize,
                           int32_t* peerPort);

  // The running back end, or null (tests and diagnostics).
  DNetEngineBackend* GetBackend() const { return m_backend.load(std::memory_order_acquire); }

  // The one place that maps a mode to a back end: 3 (and 1) the completion
  // port, 2 select.
  static std::unique_ptr<DNetEngineBackend> CreateBackend(int32_t mode);

 private:
  const int32_t m_mode;
  std::unique_ptr<DNetEngineBackend> m_owned;
  // Read by callers' threads while the owner may clear it in Stop.
  std::atomic<DNetEngineBackend*> m_backend{nullptr};
};

}  // namespace orb
