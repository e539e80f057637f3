// The host's requests on a running media session: pause, resume, speed and
// seek of every road, each one RTSP request to the session's RTSP module,
// answered once it is posted; and the PAUSE answer that carries a playback
// speed change on to its PLAY.
#pragma once

#include <cstdint>

#include "modules/media/transit_road_host.h"

namespace Qovra {

class MediaSessionControl {
 public:
  explicit MediaSessionControl(const TransitParts& parts) : m_parts(parts) {}

  // Worker. 0 once the RTSP request is posted (the host is answered), or
  // the reply code.
  int32_t HandleControl(QOVRAMessage* msg);
  // Worker. A PAUSE of a playback speed change goes on with the PLAY at the
  // new speed, also when the server refused it.
  int32_t OnPauseAnswer(QOVRAMessage* msg);

 private:
  TransitParts m_parts;
};

}  // namespace Qovra
