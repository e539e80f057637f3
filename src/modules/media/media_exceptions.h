// The ends a media session does not ask for: its RTSP connection lost, the
// management server's exception notice for one stream (live or talk), and
// the notice that a media or storage server failed, which ends every
// session served by a module of that server. The host hears of each.
#pragma once

#include <cstdint>

#include "modules/media/transit_road_host.h"

namespace Qovra {

class MediaCloser;

class MediaExceptions {
 public:
  MediaExceptions(const TransitParts& parts, MediaCloser& closer)
      : m_parts(parts), m_closer(closer) {}

  // Worker. The notices 83, 106, 316 and 406: 0 when a session ended, -1
  // for a notice that names none.
  int32_t OnNotice(QOVRAMessage* msg);

 private:
  int32_t OnRtspDisconnect(QOVRAMessage* msg);
  int32_t OnVideoSessionException(QOVRAMessage* msg);
  int32_t OnTalkSessionException(QOVRAMessage* msg);
  // 106 type 0 (live and talk) and 316 (playback): every session served by
  // a module of the named server ends, and the host hears of each.
  int32_t OnServerException(QOVRAMessage* msg, bool storage);

  TransitParts m_parts;
  MediaCloser& m_closer;
};

}  // namespace Qovra
