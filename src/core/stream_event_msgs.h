// Stream events that the media transport posts to the callback module; their
// callback category follows the media type.
#pragma once

#include <cstdint>

#include "core/qovra_cb_message.h"

namespace Qovra {

// Media types of a stream event.
enum StreamMediaType : int32_t {
  kMediaLive = 1,
  kMediaPlayback = 2,
  kMediaTalk = 3,
  kMediaPicture = 4,
};

class SessionNotfiyMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
  int32_t m_mediaType = 0;  // StreamMediaType
};

// The first media packet of a session arrived.
class VideoReceiveFirstDataMsg : public SessionNotfiyMsg {};
// A media session's RTSP connection was lost.
class VideoRtspDisconnectMsg : public SessionNotfiyMsg {};

}  // namespace Qovra
