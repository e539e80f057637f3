// The playback interface (type 4): record queries and tags through the
// management-server module, playback starts and controls through the
// transit module, tag images through the FTP module. The sequence of a start
// is the playback's id in every later control. Operations return the
// sequence, or -1 when nothing was sent.
#pragma once

#include <cstdint>

#include "core/playback_msgs.h"
#include "core/qovra_func_base.h"
#include "qovra/qovra.h"

namespace Qovra {

class IQOVRAPlayback : public IQOVRAFuncBase {
 public:
  // 302: the recordings of a camera between two times.
  virtual int32_t QueryRecord(const char* cameraId, int32_t source, int32_t recordType,
                              int64_t beginTime, int64_t endTime) = 0;
  // 303: the record status of the month of beginTime.
  virtual int32_t QueryDateHasRecord(const char* cameraId, int32_t source, int32_t value,
                                     int64_t beginTime, int64_t endTime) = 0;
  // A start from a raw 196-byte file block. No server takes such a start:
  // -1, nothing is sent.
  virtual int32_t StartPlaybackByFileBlock(const char* cameraId, const void* block,
                                           QOVRAMediaDataCallback fn, void* user) = 0;
  // 304, 350: one recorded file, to fn or forwarded (any create type).
  virtual int32_t StartPlaybackByFile(const char* cameraId, const PbFileInfo* file,
                                      QOVRAMediaDataCallback fn, void* user) = 0;
  virtual int32_t StartPlaybackByFileEx(const char* cameraId, const PbFileInfoEx* file) = 0;
  // 305, 351: a span of time, to fn or forwarded.
  virtual int32_t StartPlaybackByTime(const char* cameraId, int32_t source, int64_t beginTime,
                                      int64_t endTime, int32_t transport,
                                      QOVRAMediaDataCallback fn, void* user) = 0;
  virtual int32_t StartPlaybackByTimeEx(const char* cameraId, int32_t source, int64_t beginTime,
                                        int64_t endTime, int32_t transport,
                                        const char* dstAddr, uint16_t dstPort,
                                        const char* secondText) = 0;
  // 306 (marks the session closing first) and 308: no login needed.
  virtual int32_t StopPlayback(int32_t sessionId) = 0;
  virtual int32_t PausePlayback(int32_t sessionId) = 0;
  // 309 (marks the session playing first), 307, 310.
  virtual int32_t ResumePlayback(int32_t sessionId, float speed) = 0;
  virtual int32_t SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) = 0;
  virtual int32_t SetPlaybackSpeed(int32_t sessionId, float speed) = 0;
  // 312: the recordings of an alarm.
  virtual int32_t QueryAlarmRecord(const char* alarmId) = 0;
  // 313, 314: record tags; 315: a tag's image over FTP.
  virtual int32_t QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime,
                               int32_t source, int32_t owner, const char* subject) = 0;
  virtual int32_t OperatorTagInfo(RecordTagInfo tag, int32_t operType) = 0;
  virtual int32_t OperatorTagImage(int32_t operation, const char* remotePath,
                                   const char* localPath) = 0;
  // Do nothing; 0.
  virtual int32_t Spare1() = 0;
  virtual int32_t Spare2() = 0;
};

}  // namespace Qovra
