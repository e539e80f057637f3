// The management-server client's record family: the record list of a
// camera in a time span ("cuQueryRecord") or of an alarm
// ("queryRecordByAlarmInfo") and the days of a month that hold
// records ("cuGetRecordStatus"). The answer is a packed array of
// fixed 240-byte little-endian records, read field by field and bounded by
// the bytes received. All on the module's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/playback_msgs.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsRecordRequests : public ServerClientFamily {
 public:
  // The size of one wire record.
  static constexpr size_t kWireRecordSize = 240;

  using ServerClientFamily::ServerClientFamily;

  // The management server's name of a channel: its device id, "$" and the
  // channel index, cut to 63 characters; false when channelId is not an
  // encoder channel of the main tree.
  bool CameraTextOf(const char* channelId, std::string* text) const;
  // The camera text of a host body's camera id, which is first cut within
  // its field: 0, or kReplyChannelUnknown.
  template <class Body>
  int32_t CameraOf(Body& body, std::string* text) const {
    body.m_cameraId[sizeof(body.m_cameraId) - 1] = '\0';
    return CameraTextOf(body.m_cameraId, text) ? kReplyOk : kReplyChannelUnknown;
  }
  // The device id and channel index of an encoder channel; false when the
  // main tree has no such channel.
  bool EncoderChannelOf(const char* channelId, std::string* deviceId, int32_t* index) const;
  // The month of an instant in local time, as the server names it: "YYYYMM".
  static std::string MonthText(int64_t seconds);

  // Row of QueryRecordMsg (302).
  int32_t HandleQueryRecord(QOVRAMessage* msg);
  void OnQueryRecordAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  // Row of QueryDateHasRecordMsg (303).
  int32_t HandleQueryDateHasRecord(QOVRAMessage* msg);
  void OnRecordStatusAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);

  // Row of QueryAlarmRecordMsg (312): the records of an alarm.
  int32_t HandleQueryAlarmRecord(QOVRAMessage* msg);
  void OnQueryAlarmRecordResponse(QOVRAMessage* waiting,
                                  const ServerClientModule::ServerMessage& answer);

  // The records of a packed answer of length bytes; a partial record at
  // the end is not read.
  static std::vector<RecordFileInfo> DecodeRecords(const char* data, size_t length);
};

}  // namespace Qovra
