/*
 * Asks the management server for recordings and decodes its answers, and finds the device and
 * index of a channel for this family and the media one. A query by camera or by month resolves its
 * channel in the main device tree before anything is sent; a query by alarm needs only the alarm's
 * id. Record lists come back as packed binary records, which both record queries decode in the
 * same way, while the month query gets a status text. Each answer is written into the parked
 * command, which is then responded to.
 */
#include "modules/cms/cms_record_requests.h"

#include <cstring>
#include <memory>

#include "base/d_str.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgroup_parser.h"
#include "platform/clock.h"
#include "protocol/messages/client/cfl_cu_get_record_status.h"
#include "protocol/messages/client/cfl_cu_query_record.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"

namespace Qovra {

namespace {

// Little-endian fields of a wire record, read byte by byte so that the
// host's order and alignment do not matter.
uint32_t ReadU32(const unsigned char* at) {
  // The lowest byte comes first: 10 27 00 00 in hex reads as 10000. Each byte is widened before
  // its shift, because a top byte of 80 hex or more would not fit a signed int once shifted by 24.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
uint64_t ReadU64(const unsigned char* at) {
  // The low word comes first. The high word is widened before the shift, since shifting a 32-bit
  // value by 32 is undefined.
  return static_cast<uint64_t>(ReadU32(at)) | static_cast<uint64_t>(ReadU32(at + 4)) << 32;
}
// A 64-byte text of the record: up to its first NUL or 63 characters.
template <size_t N>
void ReadText(char (&field)[N], const unsigned char* at) {
  // The field's size also bounds the read from the wire. A larger field would run into the bytes
  // after the text, so another size does not compile.
  static_assert(N == 64, "record texts are 64 bytes");
  const char* text = reinterpret_cast<const char*>(at);
  const size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// The records of a packed answer into the body of a record query (302 or
// 312), which is answered. No body, or a length of 0 or less: no records.
template <class Body>
void AnswerRecords(QOVRAMessage* waiting, Body* body, const ServerClientModule::ServerMessage& answer) {
  if (body == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // The sign is tested before the cast: a length of -1 would otherwise become the largest size_t
  // and a huge record count.
  const size_t length = answer.body != nullptr && answer.length > 0 ? static_cast<size_t>(answer.length) : 0;
  // The assignment replaces what the list held. An answer without records is a success with an
  // empty list, not an error.
  body->m_records = CmsRecordRequests::DecodeRecords(answer.body, length);
  QOVRAMessage::Response(waiting, kReplyOk);
}

}  // namespace

// The two outputs are written only on success, so a caller may go on using its own defaults after
// a false return.
bool CmsRecordRequests::EncoderChannelOf(const char* channelId, std::string* deviceId,
                                         int32_t* index) const {
  if (m_module.Env() == nullptr || channelId == nullptr) return false;
  DGP::EncChannelInfo channel;
  if (m_module.Env()->GetMainTree()->GetImp()->GetChannelInfo(channelId, &channel) != 0) {
    return false;
  }
  *deviceId = channel.m_devId.c_str();
  *index = channel.m_chIdx;
  return true;
}

bool CmsRecordRequests::CameraTextOf(const char* channelId, std::string* text) const {
  std::string device;
  int32_t index = 0;
  if (!EncoderChannelOf(channelId, &device, &index)) return false;
  // Device "1000" with index 3 becomes "1000$3", the one text that names both.
  char camera[64] = {};
  orb::DSnprintf(camera, sizeof(camera), "%s$%d", device.c_str(), index);
  *text = camera;
  return true;
}

std::string CmsRecordRequests::MonthText(int64_t seconds) {
  platform::SystemTime local{};
  // The month is that of the local clock, not UTC. 1709251200 is midnight of 1 March 2024 in UTC
  // and gives "202403" there, but "202402" in a zone west of it.
  platform::UnixMsToLocalTime(seconds * 1000, &local);
  char text[16] = {};
  orb::DSnprintf(text, sizeof(text), "%04d%02d", local.year, local.month);
  return text;
}

int32_t CmsRecordRequests::HandleQueryRecord(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryRecordMsg>();
  if (body == nullptr) return kReplyNoBody;
  std::string camera;
  if (const int32_t unknown = CameraOf(*body, &camera)) return unknown;
  const uint32_t id = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUQueryRecordRequest>(msg, [&](CFLCUQueryRecordRequest& r) {
    r.m_id = id;
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    r.m_source = static_cast<uint8_t>(body->m_source);
    r.m_type = static_cast<uint32_t>(body->m_recordType);
    r.m_begintime = static_cast<uint32_t>(body->m_beginTime);
    r.m_endtime = static_cast<uint32_t>(body->m_endTime);
  });
}

void CmsRecordRequests::OnQueryRecordAnswer(QOVRAMessage* waiting,
                                            const ServerClientModule::ServerMessage& answer) {
  AnswerRecords(waiting, waiting->GetBodyAs<QueryRecordMsg>(), answer);
}

int32_t CmsRecordRequests::HandleQueryAlarmRecord(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryAlarmRecordMsg>();
  if (body == nullptr) return kReplyNoBody;
  // No channel is looked up here, so recordings of an alarm can be asked for even when their
  // camera is not in the tree.
  return m_module.SendRequest<CFLCUQueryRecordByAlarmInfoRequest>(
      msg, [&](CFLCUQueryRecordByAlarmInfoRequest& r) {
        orb::DFieldCopy(r.m_AlarmID, body->m_alarmId);
      });
}

void CmsRecordRequests::OnQueryAlarmRecordResponse(QOVRAMessage* waiting,
                                                   const ServerClientModule::ServerMessage& answer) {
  AnswerRecords(waiting, waiting->GetBodyAs<QueryAlarmRecordMsg>(), answer);
}

int32_t CmsRecordRequests::HandleQueryDateHasRecord(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryDateHasRecordMsg>();
  if (body == nullptr) return kReplyNoBody;
  // The lookup reads the id up to its NUL, so the last byte is set to one in case the id fills the
  // array.
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  std::string device;
  int32_t index = 0;
  if (!EncoderChannelOf(body->m_cameraId, &device, &index)) return kReplyChannelUnknown;
  // Only the begin time counts: the query covers the one month in which it falls.
  const std::string month = MonthText(body->m_beginTime);
  return m_module.SendRequest<CFLCUGetRecordStatusRequest>(msg, [&](CFLCUGetRecordStatusRequest& r) {
    // Here m_id carries the device id and the channel goes separately, whereas in
    // HandleQueryRecord m_id is the module's session id and the camera is the joined text.
    orb::DFieldCopy(r.m_id, device.c_str());
    r.m_channelno = static_cast<uint32_t>(index);
    // The server knows two sources: 2, and everything else as 1.
    r.m_type = body->m_source == 2 ? 2 : 1;
    orb::DFieldCopy(r.m_data, month.c_str());
  });
}

void CmsRecordRequests::OnRecordStatusAnswer(QOVRAMessage* waiting,
                                             const ServerClientModule::ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryDateHasRecordMsg>();
  const auto* status = CFLMessageCast<CFLCUGetRecordStatusResponse>(answer.message);
  if (body == nullptr || status == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  orb::DFieldCopy(body->m_status, status->m_day);
  QOVRAMessage::Response(waiting, kReplyOk);
}

std::vector<RecordFileInfo> CmsRecordRequests::DecodeRecords(const char* data, size_t length) {
  std::vector<RecordFileInfo> records;
  if (data == nullptr) return records;
  // The division drops an incomplete record at the end, so a record and a half yields one. The
  // loop therefore reads whole records only.
  const size_t count = length / kWireRecordSize;
  records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // The offsets below are counted from the start of each record. Bytes 1 to 3 and 8 to 11 are
    // passed over, and the last read ends at byte 235, so kWireRecordSize must be at least 236.
    const auto* at = reinterpret_cast<const unsigned char*>(data) + i * kWireRecordSize;
    RecordFileInfo& r = records[i];
    r.m_source = at[0];
    // The word is read unsigned and then taken as signed, so FFFFFFFF in hex becomes -1.
    r.m_secondValue = static_cast<int32_t>(ReadU32(at + 4));
    r.m_beginTime = ReadU32(at + 12);
    r.m_endTime = ReadU32(at + 16);
    ReadText(r.m_fileName, at + 20);
    r.m_thirdValue = ReadU32(at + 84);
    r.m_fourthValue = static_cast<int64_t>(ReadU64(at + 88));
    r.m_storageServerId = ReadU32(at + 96);
    ReadText(r.m_diskId, at + 100);
    r.m_fileHandle = ReadU32(at + 164);
    ReadText(r.m_text, at + 168);
    r.m_spare = static_cast<int32_t>(ReadU32(at + 232));
  }
  return records;
}

}  // namespace Qovra
