// What the socket engine tells the user of a socket. OnAccept and OnRecv run
// on the engine's I/O threads, OnClose on its housekeeping thread (or on the
// thread that stops the engine); none of them under an engine lock.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"

namespace orb {

// A DRefInterface: the engine's reference on a handler keeps its owner alive.
// OnClose must not open sockets on a stopping engine (no reconnect from
// OnClose during Stop): the new records would outlive it.
class DSocketHandler : public DRefInterface {
 public:
  // A listener's new connection. Leaving *outHandler null refuses it: the
  // connection is closed and no OnClose follows for newSid.
  virtual void OnAccept(int32_t listenSid, int32_t newSid, const char* peerHost, int32_t peerPort,
                        DRef<DSocketHandler>* outHandler) = 0;
  // Received bytes, valid only during the call. For UDP the sender's numeric
  // host and port; for TCP the host is null (completion-port back end) or ""
  // (select back end) and the port 0 or -1. Calls for one socket never
  // overlap and come in the order of the data.
  virtual void OnRecv(int32_t sid, const char* data, int32_t length, const char* peerHost,
                      int32_t peerPort) = 0;
  // The socket is gone and its id released; error is always 0. Comes once,
  // after the last OnRecv or OnAccept for the id has returned.
  virtual void OnClose(int32_t sid, int32_t error) = 0;

 protected:
  explicit DSocketHandler(DRefObj* owner = nullptr) : DRefInterface(owner) {}
  ~DSocketHandler() override = default;
};

}  // namespace orb
