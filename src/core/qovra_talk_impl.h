// The talk interface's implementation. Its only state is the key under which
// the sender it hands out finds the transit module.
#pragma once

#include <cstdint>

#include "core/qovra_func_sender.h"
#include "core/qovra_talk.h"

namespace Qovra {

class QOVRATalk : public QOVRAFuncSender<IQOVRATalk> {
 public:
  explicit QOVRATalk(IQOVRAInterfaceEntity* entity);
  // From here on the sender this interface handed out returns -1.
  ~QOVRATalk() override;

  int32_t GetType() const override { return kFuncTalk; }

  int32_t StartTalk(const char* cameraId, int32_t talkType, int32_t audioType,
                    int32_t audioBits, int32_t sampleRate, int32_t rtspMode,
                    QOVRAMediaDataCallback fn, void* user) override;
  int32_t StopTalk(const char* cameraId, int32_t unused, int32_t sessionId) override;
  int32_t PauseTalk(int32_t sessionId) override;
  int32_t ResumeTalk(int32_t sessionId) override;
  int32_t GetTalkDataSender(QOVRATalkDataSender* sender, void** context) override;

 private:
  // The context value of the sender: a key, never a pointer, so that a host
  // calling the sender after the entity is gone reaches nothing freed.
  const uintptr_t m_senderKey;
};

}  // namespace Qovra
