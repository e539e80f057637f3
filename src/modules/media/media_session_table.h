// The transit module's sessions, live, playback and talk, in one table
// keyed by media type and session id under one lock. The worker enters and
// erases; the host's threads look sessions up (the interfaces' lookups, the
// host marking a state, the talk send path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "modules/media/media_session.h"
#include "platform/thread_annotations.h"

namespace Qovra {

class MediaSessionTable {
 public:
  using SessionRef = orb::DRef<MediaSession>;
  using Match = std::function<bool(const MediaSession&)>;

  // Any thread. The session of that type and id with a reference, or null.
  SessionRef Find(int32_t mediaType, int32_t sessionId) const;
  // As Find, cast to the variant of its media type.
  template <class T>
  orb::DRef<T> FindAs(int32_t mediaType, int32_t sessionId) const {
    SessionRef found = Find(mediaType, sessionId);
    return orb::DRef<T>(static_cast<T*>(found.Get()));
  }
  // Worker. Keeps the session under its type and id, in place of any
  // session there.
  void Enter(MediaSession* session);
  // Worker. 0 erased, -1 not there.
  int32_t Erase(int32_t mediaType, int32_t sessionId);
  // Any thread. The sessions of one type, or of every type for 0.
  size_t Count(int32_t mediaType) const;
  // Any thread. The sessions that match, in type and id order.
  std::vector<SessionRef> Collect(const Match& match) const;
  // Any thread. The first of them, or null.
  SessionRef FindFirst(const Match& match) const;
  // Any thread. Runs visit on every session of one type in id order with
  // the table's lock held: a close erases a session before it gives up
  // what the session uses, so nothing visited is torn down meanwhile. visit
  // returns false to stop.
  void VisitLocked(int32_t mediaType, const std::function<bool(MediaSession&)>& visit) const;
  // Owner. Empties the table and hands over what it held.
  std::vector<SessionRef> TakeAll();

 private:
  using Key = std::pair<int32_t, int32_t>;  // media type, session id

  mutable orb::DCriticalSection m_lock;
  std::map<Key, SessionRef> m_sessions QOVRA_GUARDED_BY(m_lock);
};

}  // namespace Qovra
