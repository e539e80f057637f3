// The real-video interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_real.h"

namespace Qovra {

// The base template supplies the IQOVRAReal interface together with the helpers the operations
// share, such as Send, IsLoginMissing and MarkMediaSession, so this class adds only the
// operations.
class QOVRAReal : public QOVRAFuncSender<IQOVRAReal> {
 public:
  explicit QOVRAReal(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncReal; }

  int32_t OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                    int32_t transport, QOVRAMediaDataCallback fn, void* user) override;
  // A null secondText is accepted and sent as empty text; a null cameraId or dstAddr gives -1.
  int32_t OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType,
                      int32_t transport, const char* dstAddr, uint16_t dstPort,
                      const char* secondText) override;
  int32_t CloseVideo(int32_t sessionId) override;
  int32_t PauseVideo(int32_t sessionId) override;
  int32_t ResumeVideo(int32_t sessionId) override;
  int32_t GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType,
                       int32_t transport) override;
  // Needs the login, unlike CloseVideo.
  int32_t CloseStreamUrl(int32_t sessionNumber) override;
};

}  // namespace Qovra
