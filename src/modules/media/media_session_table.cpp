/*
 * Holds the sessions in an ordered map, and every operation takes the one lock for its whole body.
 * Lookups hand out counted references, so a session found stays alive after the lock is released,
 * even if the worker erases it meanwhile.
 */
#include "modules/media/media_session_table.h"

namespace Qovra {

MediaSessionTable::SessionRef MediaSessionTable::Find(int32_t mediaType, int32_t sessionId) const {
  orb::DScopedLock lock(m_lock);
  auto it = m_sessions.find(Key(mediaType, sessionId));
  return it != m_sessions.end() ? it->second : nullptr;
}

void MediaSessionTable::Enter(MediaSession* session) {
  orb::DScopedLock lock(m_lock);
  m_sessions[Key(session->m_mediaType, session->m_sessionId)] = session;
}

int32_t MediaSessionTable::Erase(int32_t mediaType, int32_t sessionId) {
  orb::DScopedLock lock(m_lock);
  return m_sessions.erase(Key(mediaType, sessionId)) != 0 ? 0 : -1;
}

size_t MediaSessionTable::Count(int32_t mediaType) const {
  orb::DScopedLock lock(m_lock);
  if (mediaType == 0) return m_sessions.size();
  size_t n = 0;
  for (const auto& entry : m_sessions) n += entry.first.first == mediaType ? 1 : 0;
  return n;
}

std::vector<MediaSessionTable::SessionRef> MediaSessionTable::Collect(const Match& match) const {
  std::vector<SessionRef> found;
  orb::DScopedLock lock(m_lock);
  for (const auto& entry : m_sessions) {
    // The predicate runs under the lock, so it should be brief; the copy pushed here adds a
    // reference.
    if (match(*entry.second)) found.push_back(entry.second);
  }
  return found;
}

MediaSessionTable::SessionRef MediaSessionTable::FindFirst(const Match& match) const {
  orb::DScopedLock lock(m_lock);
  for (const auto& entry : m_sessions) {
    if (match(*entry.second)) return entry.second;
  }
  return nullptr;
}

void MediaSessionTable::VisitLocked(int32_t mediaType,
                                    const std::function<bool(MediaSession&)>& visit) const {
  orb::DScopedLock lock(m_lock);
  // Keys sort by type first, so the lowest id lands on the type's first session: with (1,7),
  // (2,5), (2,9), (3,1), type 2 starts at (2,5) and stops at (3,1). The callback must not enter or
  // erase sessions while this iterator walks the map.
  for (auto it = m_sessions.lower_bound(Key(mediaType, INT32_MIN));
       it != m_sessions.end() && it->first.first == mediaType; ++it) {
    if (!visit(*it->second)) return;
  }
}

std::vector<MediaSessionTable::SessionRef> MediaSessionTable::TakeAll() {
  std::vector<SessionRef> taken;
  orb::DScopedLock lock(m_lock);
  for (auto& entry : m_sessions) taken.push_back(std::move(entry.second));
  m_sessions.clear();
  return taken;
}

}  // namespace Qovra
