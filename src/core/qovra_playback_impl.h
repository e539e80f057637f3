// The playback interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_playback.h"

namespace Qovra {

// Declares the overrides only; the login test, Send and the m_services pointer that the methods
// use are inherited from QOVRAFuncSender. With no fields of its own, whatever must last between a
// start and its later controls is found by the session id the caller passes in.
class QOVRAPlayback : public QOVRAFuncSender<IQOVRAPlayback> {
 public:
  // The entity goes straight to the base class, and nothing else is set up here.
  explicit QOVRAPlayback(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncPlayback; }

  int32_t QueryRecord(const char* cameraId, int32_t source, int32_t recordType,
                      int64_t beginTime, int64_t endTime) override;
  int32_t QueryDateHasRecord(const char* cameraId, int32_t source, int32_t value,
                             int64_t beginTime, int64_t endTime) override;
  // The block, the callback and the user pointer are ignored, so fn is not called as a result of
  // this method.
  int32_t StartPlaybackByFileBlock(const char* cameraId, const void* block,
                                   QOVRAMediaDataCallback fn, void* user) override;
  // Gives -1 for a null file as well as for a null camera.
  int32_t StartPlaybackByFile(const char* cameraId, const PbFileInfo* file,
                              QOVRAMediaDataCallback fn, void* user) override;
  int32_t StartPlaybackByFileEx(const char* cameraId, const PbFileInfoEx* file) override;
  int32_t StartPlaybackByTime(const char* cameraId, int32_t source, int64_t beginTime,
                              int64_t endTime, int32_t transport, QOVRAMediaDataCallback fn,
                              void* user) override;
  // Gives -1 unless there is a destination address and a non-zero port.
  int32_t StartPlaybackByTimeEx(const char* cameraId, int32_t source, int64_t beginTime,
                                int64_t endTime, int32_t transport, const char* dstAddr,
                                uint16_t dstPort, const char* secondText) override;
  int32_t StopPlayback(int32_t sessionId) override;
  int32_t PausePlayback(int32_t sessionId) override;
  int32_t ResumePlayback(int32_t sessionId, float speed) override;
  int32_t SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) override;
  int32_t SetPlaybackSpeed(int32_t sessionId, float speed) override;
  int32_t QueryAlarmRecord(const char* alarmId) override;
  int32_t QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime, int32_t source,
                       int32_t owner, const char* subject) override;
  // The tag is taken by value, so the caller's own record is not changed when its texts are cut.
  int32_t OperatorTagInfo(RecordTagInfo tag, int32_t operType) override;
  int32_t OperatorTagImage(int32_t operation, const char* remotePath,
                           const char* localPath) override;
  int32_t Spare1() override { return 0; }
  int32_t Spare2() override { return 0; }
};

}  // namespace Qovra
