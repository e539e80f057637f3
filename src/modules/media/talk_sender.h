// The host's audio for the device end of its talks: sent on the host's
// thread through the RTP session of every playing talk, in id order.
#pragma once

#include <cstdint>

#include "modules/media/transit_road_host.h"

namespace Qovra {

class TalkSender {
 public:
  explicit TalkSender(const TransitParts& parts) : m_parts(parts) {}

  // Host thread (the talk interface). 0; -1 when a session's RTSP module is
  // gone or not connected, or the session has no send path (UDP), and the
  // sessions after it get nothing.
  int32_t Send(const char* data, int32_t length);

 private:
  TransitParts m_parts;
};

}  // namespace Qovra
