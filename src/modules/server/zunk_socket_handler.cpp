/*
 * Engine callbacks are forwarded to the attached session under one lock, which Detach takes as
 * well, so callbacks that come after a detach find a null session and do nothing.
 */
#include "modules/server/zunk_socket_handler.h"

#include "modules/server/server_session.h"

namespace Qovra {

ZUNKSocketHandler::ZUNKSocketHandler(ServerSession* owner)
    : orb::DSocketHandler(static_cast<orb::DRefObj*>(this)), m_session(owner) {}

void ZUNKSocketHandler::OnAccept(int32_t, int32_t, const char*, int32_t,
                                 orb::DRef<orb::DSocketHandler>* outHandler) {
  if (outHandler != nullptr) *outHandler = nullptr;
}

void ZUNKSocketHandler::OnRecv(int32_t sid, const char* data, int32_t length, const char*,
                               int32_t) {
  // Held across the call, so Detach waits for it. The session only copies
  // and posts under it.
  orb::DScopedLock lock(m_lock);
  if (m_session != nullptr) m_session->OnRecvData(sid, data, length);
}

void ZUNKSocketHandler::OnClose(int32_t sid, int32_t error) {
  orb::DScopedLock lock(m_lock);
  if (m_session == nullptr) return;
  // Recorded before the close is reported: once the worker reacts to it, MayClose already rejects
  // the session's current sid and the released id is not closed twice.
  m_session->OnSocketReleased(sid);
  m_session->DealWithNetClose(sid, error);
}

void ZUNKSocketHandler::Detach() {
  orb::DScopedLock lock(m_lock);
  m_session = nullptr;
}

}  // namespace Qovra
