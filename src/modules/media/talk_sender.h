// The host's audio for the device end of its talks: sent on the host's
// thread through the RTP session of every playing talk, in id order.
#pragma once

#include <cstdint>

#include "modules/media/transit_road_host.h"

namespace Qovra {

class TalkSender {
 public:
  explicit TalkSender(const TransitParts& parts) : m_parts(parts) {}

  // Host thread (the talk interface). Sends the audio through every playing
  // talk session, in id order; a UDP talk has no send path and sends
  // nothing. -1 once every talk was tried when any talk's RTSP module was
  // gone or not connected, else 0.
  int32_t Send(const char* data, int32_t length);

 private:
  TransitParts m_parts;
};

}  // namespace Qovra
