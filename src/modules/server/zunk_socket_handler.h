// The socket handler of a server session: the object the socket engine holds
// for a session's socket, through which received bytes and the end of the
// connection reach the session.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "netengine/d_socket_handler.h"

namespace Qovra {

class ServerSession;

// The engine keeps the handler (counted) for as long as a socket of the
// session exists; the handler does not keep the session. The session
// detaches itself before it goes, so an engine thread never reaches a
// session that is being destroyed.
class ZUNKSocketHandler : public orb::DSocketHandler, public orb::DRefObj {
 public:
  explicit ZUNKSocketHandler(ServerSession* owner);

  // Server sessions never listen: the connection is refused.
  void OnAccept(int32_t listenSid, int32_t newSid, const char* peerHost, int32_t peerPort,
                orb::DRef<orb::DSocketHandler>* outHandler) override;
  // Engine I/O thread. Passes the bytes on to the session, when attached.
  void OnRecv(int32_t sid, const char* data, int32_t length, const char* peerHost,
              int32_t peerPort) override;
  // Engine housekeeping thread. Reports the end of sid to the session, when
  // attached.
  void OnClose(int32_t sid, int32_t error) override;

  // Any thread but an engine callback of this handler. Cuts the link to the
  // session; returns once no call into the session is in progress.
  void Detach();

 protected:
  ~ZUNKSocketHandler() override = default;

 private:
  orb::DCriticalSection m_lock;
  ServerSession* m_session QOVRA_GUARDED_BY(m_lock);  // null once detached
};

}  // namespace Qovra
