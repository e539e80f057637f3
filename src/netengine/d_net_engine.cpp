/*
 * Puts one interface over two interchangeable back ends. Start creates and starts a back end,
 * keeps it in m_owned and publishes it through m_backend; the socket calls fetch that pointer and
 * forward their arguments unchanged. Without a back end they return an error code at once, so
 * Start must have succeeded before a socket can be created.
 */
#include "netengine/d_net_engine.h"

#include "netengine/d_net_engine_iocp.h"
#include "netengine/d_net_engine_select.h"

namespace orb {

DNetEngine::DNetEngine(int32_t mode) : m_mode(mode) {}

DNetEngine::~DNetEngine() { Stop(); }

std::unique_ptr<DNetEngineBackend> DNetEngine::CreateBackend(int32_t mode) {
  switch (mode) {
    case kModeIocpThenSelect:
    case kModeIocp:
      return std::make_unique<DNetEngineIOCP>();
    case kModeSelect:
      return std::make_unique<DNetEngineSelect>();
    default:
      return nullptr;
  }
}

// Replaces a running back end, whose sockets end with it. If no mode starts, the engine is left
// without one and the last error is returned.
int32_t DNetEngine::Start() {
  Stop();
  int32_t rc = kNEFailed;
  // With kModeIocpThenSelect the select back end is the second choice, tried only when the
  // completion-port one fails to start.
  const int32_t modes[2] = {m_mode, m_mode == kModeIocpThenSelect ? kModeSelect : 0};
  for (int32_t mode : modes) {
    std::unique_ptr<DNetEngineBackend> backend = CreateBackend(mode);
    // For an unknown m_mode nothing has been tried yet, and rc is still kNEFailed.
    if (!backend) break;
    rc = backend->Start(kMaxSockets, kThreads);
    if (rc >= 0) {
      // Ownership is settled before the pointer is published, and only a started back end gets
      // this far. One that failed is destroyed at the end of its loop pass.
      m_owned = std::move(backend);
      m_backend.store(m_owned.get(), std::memory_order_release);
      return rc;
    }
  }
  return rc;
}

int32_t DNetEngine::Stop() {
  // Cleared first, so that calls arriving from here on get an error code and do not enter a back
  // end that is stopping. A repeated Stop finds m_owned empty and does nothing.
  m_backend.store(nullptr, std::memory_order_release);
  if (m_owned) {
    m_owned->Stop();
    m_owned.reset();
  }
  return 0;
}

// Without a back end the handler reference is dropped on return and *error is not written.
int32_t DNetEngine::CreateSocket(DRef<DSocketHandler> handler, int32_t* error) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->CreateSocket(std::move(handler), error) : kNEFailed;
}

int32_t DNetEngine::Close(int32_t sid) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->Close(sid) : kNEFailed;
}

int32_t DNetEngine::Listen(int32_t sid, const char* host, int32_t port) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->Listen(sid, host, port) : kNEFailed;
}

// The port is checked first, so a bad one gives kNEFailed even when no back end runs; a missing
// back end gives kNEWrongState.
int32_t DNetEngine::Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) {
  // The address keeps 16 bits of the port: 65536 + p would reach port p.
  if (port < kNEMinPort || port > kNEMaxPort) return kNEFailed;
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->Connect(sid, host, port, timeoutMs) : kNEWrongState;
}

int32_t DNetEngine::OpenUdp(int32_t sid, const char* localHost, int32_t localPort,
                            const char* remoteHost, int32_t remotePort) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->OpenUdp(sid, localHost, localPort, remoteHost, remotePort)
                            : kNEFailed;
}

// Reports a missing back end as kNEWrongState, like Connect, whereas SendTo returns kNEFailed.
int32_t DNetEngine::Send(int32_t sid, const char* data, int32_t length) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->Send(sid, data, length) : kNEWrongState;
}

int32_t DNetEngine::SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                           int32_t port) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->SendTo(sid, data, length, host, port) : kNEFailed;
}

int32_t DNetEngine::SetSendBufferLimit(int32_t sid, int32_t bytes) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->SetSendBufferLimit(sid, bytes) : kNEFailed;
}

int32_t DNetEngine::SetKeepAlive(int32_t sid, bool on) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->SetKeepAlive(sid, on) : kNEFailed;
}

// Without a back end none of the outputs is written.
int32_t DNetEngine::GetSocketAddress(int32_t sid, char* localHost, int32_t localHostSize,
                                     int32_t* localPort, char* peerHost, int32_t peerHostSize,
                                     int32_t* peerPort) {
  DNetEngineBackend* backend = GetBackend();
  return backend != nullptr ? backend->GetSocketAddress(sid, localHost, localHostSize, localPort,
                                                        peerHost, peerHostSize, peerPort)
                            : kNEFailed;
}

}  // namespace orb
