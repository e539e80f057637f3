// Bodies of the talk commands (402 to 406).
#pragma once

#include <cstdint>

#include "core/body_fields.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

class StartTalkMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;  // the talk session, written by the transit module
  char m_cameraId[64] = {};
  int32_t m_talkType = 1;
  int32_t m_audioType = 1;
  int32_t m_audioBits = 0;
  int32_t m_sampleRate = 0;
  int32_t m_rtspMode = 1;  // handed to the RTSP client module of the talk
  QOVRAMediaDataCallback m_dataCallback = nullptr;
  void* m_user = nullptr;
  // Granted by the management server.
  int32_t m_grantedAudioType = 0;
  int32_t m_grantedAudioBits = 0;
  int32_t m_grantedSampleRate = 0;
};

class StartTalkExMsg : public StartTalkMsg, public MediaUrlFields {};

class StopTalkMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  int32_t m_talkType = 1;
  int32_t m_sessionId = 0;
};

class StopTalkExMsg : public StopTalkMsg {
 public:
  int32_t m_cmsSession = 0;
};

class PauseTalkMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class ResumeTalkMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

// Notice of the management-server module that a talk broke.
class TalkExpctionMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = -1;
  char m_cameraId[64] = {};
  int32_t m_cmsSession = 0;
  int32_t m_talkType = 0;
  char m_url[1024] = {};
};

}  // namespace Qovra
