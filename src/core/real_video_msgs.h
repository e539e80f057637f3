// Bodies of the live-video commands (102 to 152).
#pragma once

#include <cstdint>

#include "core/body_fields.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Base of the open requests 102 and 150.
class OpenVideoMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;  // the media session's id: the request's sequence
  char m_cameraId[64] = {};
  int32_t m_streamType = 0;
  int32_t m_mediaType = 0;
  int32_t m_transport = 1;
  QOVRAMediaDataCallback m_dataCallback = nullptr;
  void* m_user = nullptr;
  // Filled by the media transport from the SETUP answer.
  char m_serverHost[46] = {};
  int32_t m_serverPort = 0;
};

class OpenVideoExMsg : public OpenVideoMsg, public MediaUrlFields {};

// A live stream sent to another receiver instead of the data callback.
class OpenVideoExMsgEx : public OpenVideoExMsg, public StreamForwardFields {
 public:
  char m_ssrc[32] = {};  // from the SETUP answer
};

class CloseVideoMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class CloseVideoExMsg : public CloseVideoMsg {
 public:
  int32_t m_cmsSession = 0;
};

class PauseVideoMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class ResumeVideoMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

// Notice of the management-server module to the media transport that live
// streams have ended.
class VideoExpctionMsg : public QOVRACBMessage {
 public:
  int32_t m_noticeType = -1;  // 0: carries the text, 1: carries the number
  char m_cameraId[64] = {};
  int32_t m_session = 0;
  char m_url[1024] = {};
};

class GetStreamUrlMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  int32_t m_streamType = 0;
  int32_t m_mediaType = 0;
  int32_t m_transport = 1;
  char m_url[1024] = {};  // out
};

class CloseStreamUrlMsg : public QOVRACBMessage {
 public:
  int32_t m_cmsSession = 0;  // the management server's session of the stream
};

}  // namespace Qovra
