// Bodies of the playback commands (302 to 351) and the records they carry.
#pragma once

#include <cstdint>
#include <vector>

#include "core/body_fields.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// A recorded file to play.
struct PbFileInfo {
  int32_t m_source = 1;
  int32_t m_transport = 1;
  char m_fileName[64] = {};
  int32_t m_storageServerId = 0;
  char m_diskId[64] = {};
  int64_t m_fileHandle = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
};

// A recorded file to play and forward to another receiver.
struct PbFileInfoEx : PbFileInfo {
  char m_dstAddr[46] = {};
  char m_secondText[22] = {};
  int32_t m_dstPort = 0;
};

// A bookmark on a recording.
struct RecordTagInfo {
  int32_t m_source = 1;  // where the recording is stored
  uint32_t m_id = 0;     // the tag's id at the server
  char m_cameraId[64] = {};
  int64_t m_time = 0;
  char m_subject[128] = {};
  char m_content[256] = {};
  uint32_t m_owner = 0;
  int64_t m_ownerTime = 0;
  char m_url[1024] = {};  // the tag's picture
};

// One recording of a record-query answer. The unnamed values are the
// server's, passed on unchanged. Times are seconds.
struct RecordFileInfo {
  uint8_t m_source = 0;
  int32_t m_secondValue = 0;
  uint32_t m_beginTime = 0;
  uint32_t m_endTime = 0;
  char m_fileName[64] = {};
  uint32_t m_thirdValue = 0;
  int64_t m_fourthValue = 0;
  uint32_t m_storageServerId = 0;
  char m_diskId[64] = {};
  uint32_t m_fileHandle = 0;
  char m_text[64] = {};
  int32_t m_spare = 0;
};

class QueryRecordMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  int32_t m_source = 1;
  int32_t m_recordType = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  std::vector<RecordFileInfo> m_records;  // out
};

class QueryDateHasRecordMsg : public QOVRACBMessage {
 public:
  int32_t m_value = 0;  // the caller's; not sent
  char m_cameraId[64] = {};
  int32_t m_source = 1;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  char m_status[128] = {};  // out
};

// Size of the by-file start's spare block, which nothing reads.
constexpr int32_t kPbFileBlockSize = 196;

// Base of the by-file starts 304 and 350.
class StartPbByFileMsg : public QOVRACBMessage, public SetupAnswerFields {
 public:
  int32_t m_source = 1;
  int32_t m_transport = 1;
  int32_t m_sessionId = 0;  // the playback session's id, written by the media transport
  char m_cameraId[64] = {};
  char m_fileName[64] = {};
  int32_t m_storageServerId = 0;
  char m_diskId[64] = {};
  int64_t m_fileHandle = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  QOVRAMediaDataCallback m_dataCallback = nullptr;
  void* m_user = nullptr;
  uint8_t m_fileBlock[kPbFileBlockSize] = {};
};

class StartPbByFileExMsg : public StartPbByFileMsg, public MediaUrlFields {};
class StartPbByFileExMsgEx : public StartPbByFileExMsg, public StreamForwardFields {};

// Base of the by-time starts 305 and 351.
class StartPbByTimeMsg : public QOVRACBMessage, public SetupAnswerFields {
 public:
  int32_t m_source = 1;
  int32_t m_transport = 1;
  int32_t m_sessionId = 0;  // written by the media transport
  char m_cameraId[64] = {};
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  QOVRAMediaDataCallback m_dataCallback = nullptr;
  void* m_user = nullptr;
};

class StartPbByTimeExMsg : public StartPbByTimeMsg, public MediaUrlFields {};
class StartPbByTimeExMsgEx : public StartPbByTimeExMsg, public StreamForwardFields {};

class StopPlaybackMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class StopPlaybackExMsg : public StopPlaybackMsg {
 public:
  int32_t m_cmsSession = 0;
};

class SeekPlaybackMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
};

class PausePlaybackMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class ResumePlaybackMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
  float m_speed = 1.0f;
};

class SetSpeedPlaybackMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
  float m_speed = 1.0f;
};

// No more data comes for a playback (or its RTSP server sent a request).
class DataOverMsg : public QOVRACBMessage {
 public:
  int32_t m_transport = 1;
  int32_t m_sessionNumber = 0;
};

class QueryAlarmRecordMsg : public QOVRACBMessage {
 public:
  char m_alarmId[64] = {};
  std::vector<RecordFileInfo> m_records;  // out
};

class QueryTagInfoMsg : public QOVRACBMessage {
 public:
  int32_t m_source = 0;
  char m_cameraId[64] = {};
  int64_t m_beginTime = 0;
  int64_t m_endTime = 0;
  int32_t m_owner = 0;
  char m_subject[128] = {};
  std::vector<RecordTagInfo> m_tags;  // out
};

class OperatorTagInfoMsg : public QOVRACBMessage {
 public:
  OperatorTagInfoMsg() { m_tag.m_source = 0; }

  int32_t m_operType = 0;
  RecordTagInfo m_tag;  // the answer writes the server's tag id into m_tag.m_id
};

// A tag image moved by the FTP module.
class OperatorTagImageMsg : public QOVRACBMessage, public FtpTransferFields {};

// Notice of the management-server module to the media transport that
// playbacks have ended.
class SSExpctionMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  int32_t m_sessionId = 0;
  char m_notice[1024] = {};
};

}  // namespace Qovra
