// The real-video interface (type 2): opens, pauses, resumes and closes live
// streams through the transit module, and asks for or releases a stream's
// media URL. The sequence of an open is the stream's id in every later
// close, pause or resume. Operations return the sequence, or -1 when
// nothing was sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"
#include "qovra/qovra.h"

namespace Qovra {

class IQOVRAReal : public IQOVRAFuncBase {
 public:
  // 102: the stream goes to fn (which may be null).
  virtual int32_t OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                            int32_t transport, QOVRAMediaDataCallback fn, void* user) = 0;
  // 150: the stream goes to dstAddr:dstPort instead of a data callback.
  virtual int32_t OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType,
                              int32_t transport, const char* dstAddr, uint16_t dstPort,
                              const char* secondText) = 0;
  // 103, 104, 105: mark the session closing, paused or playing first; no
  // login needed.
  virtual int32_t CloseVideo(int32_t sessionId) = 0;
  virtual int32_t PauseVideo(int32_t sessionId) = 0;
  virtual int32_t ResumeVideo(int32_t sessionId) = 0;
  // 151 and 152: the media URL of a stream, without playing it.
  virtual int32_t GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType,
                               int32_t transport) = 0;
  virtual int32_t CloseStreamUrl(int32_t sessionNumber) = 0;
};

}  // namespace Qovra
