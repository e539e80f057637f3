// The talk interface (type 5): two-way audio with a device through the
// transit module, which asks the management server for the talk URL and
// opens the RTSP and RTP path. Operations return the sequence, or -1 when
// nothing was sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"
#include "qovra/qovra.h"

namespace Qovra {

// Sends the host's audio into every talk session that is playing, in id
// order; a talk over UDP receives audio but sends none. context is the
// address of the value GetTalkDataSender wrote: 0 and nothing sent when
// that value is null; -1 once its interface is gone or the transit module
// cannot send; otherwise the transit module's result: -1 when any talk's
// RTSP connection is gone or down (the other talks still get the audio),
// else 0. Any thread.
typedef int32_t(QOVRA_CALL* QOVRATalkDataSender)(const char* data, int32_t length,
                                                  void** context);

class IQOVRATalk : public IQOVRAFuncBase {
 public:
  // 402: received audio goes to fn with user while the session plays.
  virtual int32_t StartTalk(const char* cameraId, int32_t talkType, int32_t audioType,
                            int32_t audioBits, int32_t sampleRate, int32_t rtspMode,
                            QOVRAMediaDataCallback fn, void* user) = 0;
  // 403, 404: mark the session stopping or paused first; no login needed.
  // cameraId is only tested for null.
  virtual int32_t StopTalk(const char* cameraId, int32_t unused, int32_t sessionId) = 0;
  virtual int32_t PauseTalk(int32_t sessionId) = 0;
  // 405: needs the login; marks the session playing first.
  virtual int32_t ResumeTalk(int32_t sessionId) = 0;
  // Under create type 1 writes the sender and its context value; writes
  // nothing for a null context or another create type. Always 0.
  virtual int32_t GetTalkDataSender(QOVRATalkDataSender* sender, void** context) = 0;
};

}  // namespace Qovra
