#include "modules/cms/cms_scheme_requests.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/alarm_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/tv_wall_msgs.h"
#include "modules/cms/cms_record_requests.h"
#include "protocol/messages/client/cfl_cu_alarm_dictionary.h"
#include "protocol/messages/client/cfl_cu_cruise.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/client/cfl_cu_matrix.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/client/cfl_cu_query_point.h"
#include "protocol/messages/extended/cfl_cu_delete_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_delete_userfile.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_task_info.h"
#include "protocol/messages/extended/cfl_cu_query_tv_wall_task_list.h"
#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"
#include "protocol/messages/extended/cfl_cu_tv_wall_task_update.h"

namespace Qovra {

namespace {

using ServerMessage = ServerClientModule::ServerMessage;

// The file type of a TV wall's configuration ("cuGetFile").
constexpr uint32_t kTvWallFileType = 10;
// The matrix operation that switches a screen on or off.
constexpr uint32_t kMatrixPower = 8;

// A fixed text field of a pushed function message, read no further than
// the field.
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
  return orb::DFieldView(field);
}

// The peers' requests to the tasks of a TV wall carry no address.
void Unaddressed(CFLMessageRequest& request) {
  request.m_host[0] = '\0';
  request.m_port = 0;
}

// A body-only request of Request filled by fill(body, request): the
// request rows of the commands that differ only in operation and fields.
template <class Body, class Request, class Fill>
ServerClientModule::RequestRow FormRow(ServerClientModule& module, int32_t cmdId, Fill fill) {
  return {cmdId, [&module, fill](QOVRAMessage* msg) -> int32_t {
            auto* body = msg->GetBodyAs<Body>();
            if (body == nullptr) return kReplyNoBody;
            return module.SendRequest<Request>(msg, [&](Request& r) { fill(*body, r); });
          }};
}

// An answer whose body the answer class Response reads with DecodeBody,
// copied into the waiting body by copy(decoded, body), which gives the
// reply. A body that does not read answers kReplyBadBody.
template <class Response, class Body, class Copy>
void CopyDecoded(QOVRAMessage* waiting, const ServerMessage& answer, Copy&& copy) {
  auto* body = waiting->GetBodyAs<Body>();
  const orb::DRef<Response> decoded = orb::DMakeRef<Response>();
  if (body == nullptr || !decoded || answer.body == nullptr ||
      decoded->DecodeBody(answer.body, answer.length) != 0) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  QOVRAMessage::Response(waiting, copy(*decoded, *body));
}

// The row of an answer that is a list: each entry of the decoded list
// becomes an entry of the waiting body, written by copy(from, to).
template <class Response, class Body, class From, class To, class Copy>
ServerClientModule::AnswerRow ListRow(uint32_t operation, std::vector<From> Response::*list,
                                      std::vector<To> Body::*entries, Copy copy) {
  return ServerClientModule::Answer(
      operation, [list, entries, copy](QOVRAMessage* w, const ServerMessage& a) {
        CopyDecoded<Response, Body>(w, a, [&](const Response& decoded, Body& body) {
          const std::vector<From>& from = decoded.*list;
          std::vector<To>& to = body.*entries;
          to.assign(from.size(), To{});
          for (size_t i = 0; i < from.size(); ++i) copy(from[i], to[i]);
          return static_cast<int32_t>(kReplyOk);
        });
      });
}

// A 64-bit value of a notice in two 32-bit slots, low first.
void PutValue(int32_t* slots, uint64_t value) {
  slots[0] = static_cast<int32_t>(static_cast<uint32_t>(value));
  slots[1] = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
}
int32_t Low32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A decimal text of the server as a number; 0 when it is not one.
int64_t DecimalOf(std::string_view text) {
  const std::string digits(text);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(digits.c_str(), &end, 10);
  return errno == 0 && end != digits.c_str() ? static_cast<int64_t>(value) : 0;
}

// How a pushed alarm code fills its notice.
struct AlarmNoticeRow {
  int16_t code;
  int32_t kind;
  bool firstValue;   // param1
  bool secondValue;  // param2
  bool number;       // msg1 as a decimal number
  int32_t text;      // 0 none, 1 msg1, 2 msg2
};
constexpr AlarmNoticeRow kAlarmNotices[] = {
    {184, 1, false, false, false, 1}, {185, 2, false, false, false, 1},
    {186, 3, false, false, false, 1}, {87, 4, true, false, false, 0},
    {88, 5, true, true, true, 2},     {89, 6, true, false, false, 2},
};

// How a pushed TV-wall code fills its notice.
struct TvWallNoticeRow {
  int16_t code;
  int32_t kind;
  bool firstValueAndTexts;  // param2 as the first value, msg1 and msg2
  bool secondValue;         // param2 as the second value
};
constexpr TvWallNoticeRow kTvWallNotices[] = {
    {205, 0, true, false}, {206, 1, true, false}, {207, 2, false, false}, {212, 3, false, true}};

}  // namespace

std::vector<ServerClientModule::RequestRow> CmsSchemeRequests::RequestRows() {
  ServerClientModule& m = m_module;
  return {
      {kCmdPtzPointQuery, [this](QOVRAMessage* msg) { return HandleQueryPoint(msg); }},
      {kCmdPtzCruiseQuery, [this](QOVRAMessage* msg) { return HandleLoadCruise(msg); }},
      {kCmdPtzSaveCruise, [this](QOVRAMessage* msg) { return HandleSaveCruise(msg); }},
      FormRow<GetSchemeListMsg, CFLCuGetSchemeListRequest>(
          m, kCmdGetSchemeList, [](GetSchemeListMsg&, CFLCuGetSchemeListRequest&) {}),
      FormRow<GetSchemeFileMsg, CFLCUGetSchemeInfoRequest>(
          m, kCmdGetSchemeFile,
          [](GetSchemeFileMsg& b, CFLCUGetSchemeInfoRequest& r) { r.m_id = b.m_schemeId; }),
      {kCmdSaveSchemeFile, [this](QOVRAMessage* msg) { return HandleSaveSchemeFile(msg); }},
      FormRow<DelSchemeFileMsg, CFLCUDeleteSchemeInfoRequest>(
          m, kCmdDelSchemeFile,
          [](DelSchemeFileMsg& b, CFLCUDeleteSchemeInfoRequest& r) { r.m_id = b.m_schemeId; }),
      FormRow<TimeTemplateMsg, CFLCUDatetimeTemplateQueryRequest>(
          m, kCmdTimeTemplate, [](TimeTemplateMsg& b, CFLCUDatetimeTemplateQueryRequest& r) {
            r.m_id = static_cast<uint32_t>(b.m_templateId);
          }),
      FormRow<GetTvWallListMsg, CFLCuGetTVWallListRequest>(
          m, kCmdGetTvWallList, [](GetTvWallListMsg&, CFLCuGetTVWallListRequest&) {}),
      {kCmdGetTvWallInfo, [this](QOVRAMessage* msg) { return HandleGetTvWallInfo(msg); }},
      {kCmdMapToTvWall, [this](QOVRAMessage* msg) { return HandleMapToTvWall(msg); }},
      {kCmdTvWallPowerControl,
       [this](QOVRAMessage* msg) { return HandleTvWallPowerControl(msg); }},
      FormRow<GetTvWallSchemeListMsg, CFLCUQueryTVWallTaskListRequest>(
          m, kCmdGetTvWallSchemeList,
          [](GetTvWallSchemeListMsg& b, CFLCUQueryTVWallTaskListRequest& r) {
            Unaddressed(r);
            r.m_tvwallId = static_cast<uint32_t>(b.m_wallId);
          }),
      FormRow<GetTvWallSchemeInfoMsg, CFLCUGetTVWallTaskInfoRequest>(
          m, kCmdGetTvWallSchemeInfo,
          [](GetTvWallSchemeInfoMsg& b, CFLCUGetTVWallTaskInfoRequest& r) {
            Unaddressed(r);
            r.m_taskId = static_cast<uint32_t>(b.m_taskId);
            r.m_tvwallId = static_cast<uint32_t>(b.m_wallId);
            orb::DFieldCopy(r.m_deviceCode, b.m_deviceCode);
            r.m_type = static_cast<uint32_t>(b.m_type);
          }),
      FormRow<DelTvWallTaskMsg, CFLCUDeleteUserfileRequest>(
          m, kCmdDelTvWallTask, [](DelTvWallTaskMsg& b, CFLCUDeleteUserfileRequest& r) {
            Unaddressed(r);
            r.m_tvwallId = static_cast<uint32_t>(b.m_wallId);
            r.m_taskId = static_cast<uint32_t>(b.m_taskId);
          }),
      FormRow<ModifySchemeBaseInfoMsg, CFLCUTVWallTaskUpdateRequest>(
          m, kCmdModifySchemeBaseInfo,
          [](ModifySchemeBaseInfoMsg& b, CFLCUTVWallTaskUpdateRequest& r) {
            Unaddressed(r);
            r.m_taskId = static_cast<uint32_t>(b.m_taskId);
            r.m_tvwallId = static_cast<uint32_t>(b.m_wallId);
            // The body's fields hold at most 63 and 255 characters.
            orb::DFieldCopy(r.m_name, b.m_name);
            orb::DFieldCopy(r.m_desc, b.m_description);
          }),
  };
}

std::vector<ServerClientModule::AnswerRow> CmsSchemeRequests::AnswerRows() {
  return {
      Answer(CFLCUQueryPointRequest::kOperation,
             [](QOVRAMessage* w, const ServerMessage& a) {
               auto* body = w->GetBodyAs<PtzPointQueryMsg>();
               if (body == nullptr) {
                 QOVRAMessage::Response(w, kReplyBadBody);
                 return;
               }
               // The body holds the records whether they came in the message or
               // after it.
               CopyPresets(a.body,
                           a.body != nullptr && a.length > 0 ? static_cast<size_t>(a.length) : 0,
                           body);
               QOVRAMessage::Response(w, kReplyOk);
             }),
      Answer(CFLCULoadCruiseRequest::kOperation,
             [](QOVRAMessage* w, const ServerMessage& a) {
               auto* body = w->GetBodyAs<PtzCruiseQueryMsg>();
               const auto* cruise = CFLMessageCast<CFLCULoadCruiseResponse>(a.message);
               if (body == nullptr || cruise == nullptr) {
                 QOVRAMessage::Response(w, kReplyBadBody);
                 return;
               }
               orb::DFieldCopy(body->m_data, cruise->m_xml);
               QOVRAMessage::Response(w, kReplyOk);
             }),
      ListRow(CFLCuGetSchemeListRequest::kOperation, &CFLCuGetSchemeListResponse::m_schemes,
              &GetSchemeListMsg::m_schemes,
              [](const CFLSchemeInfo& from, AlarmSchemeInfo& to) {
                to.m_status = static_cast<uint32_t>(from.status);
                to.m_schemeId = from.dbid;
                orb::DFieldCopy(to.m_name, from.schemename);
                to.m_templateId = from.templateid;
                orb::DFieldCopy(to.m_description, from.desc);
              }),
      Answer(CFLCUGetSchemeInfoRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) {
               CopyDecoded<CFLCUGetSchemeInfoResponse, GetSchemeFileMsg>(
                   w, a, [this](const CFLCUGetSchemeInfoResponse& scheme, GetSchemeFileMsg& b) {
                     b.m_templateId = scheme.m_templateid;
                     b.m_status = scheme.m_status;
                     orb::DFieldCopy(b.m_name, scheme.m_schemename);
                     orb::DFieldCopy(b.m_description, scheme.m_desc);
                     // "size" is the server's word: the copy never reaches past
                     // the document that came.
                     const std::string_view xml = scheme.Xml();
                     const size_t n = std::min<size_t>(scheme.m_size, xml.size());
                     if (n < scheme.m_size) {
                       ORB_LOG_ERROR(m_module.LogName(),
                                     "CMSClientMdl scheme document of %u bytes holds only %zu",
                                     scheme.m_size, xml.size());
                     }
                     if (n == 0) {
                       b.m_document.Clear();
                     } else if (!b.m_document.Assign(xml.data(), static_cast<uint32_t>(n))) {
                       return kReplyBadBody;
                     }
                     return kReplyOk;
                   });
             }),
      Answer(CFLCUSaveSchemeFileRequest::kOperation,
             [](QOVRAMessage* w, const ServerMessage& a) {
               auto* body = w->GetBodyAs<SaveSchemeFileMsg>();
               const auto* saved = CFLMessageCast<CFLCUSaveSchemeFileResponse>(a.message);
               if (body == nullptr || saved == nullptr) {
                 QOVRAMessage::Response(w, kReplyBadBody);
                 return;
               }
               body->m_schemeId = saved->m_id;
               QOVRAMessage::Response(w, kReplyOk);
             }),
      ListRow(CFLCUDatetimeTemplateQueryRequest::kOperation,
              &CFLCUDatetimeTemplateQueryResponse::m_templateList, &TimeTemplateMsg::m_templates,
              [](const CFLDatetimeTemplate& from, TimeTemplateInfo& to) {
                to.m_id = from.m_DTIId;
                orb::DFieldCopy(to.m_name, from.m_DTIName);
                orb::DFieldCopy(to.m_remark, from.m_DTIRemark);
                orb::DFieldCopy(to.m_flag, from.m_DTIFlag);
              }),
      ListRow(CFLCuGetTVWallListRequest::kOperation, &CFLCuGetTVWallListResponse::m_walls,
              &GetTvWallListMsg::m_walls,
              [](const CFLTVWallInfo& from, TvWallInfo& to) {
                to.m_dbId = static_cast<int32_t>(from.dbid);
                orb::DFieldCopy(to.m_name, from.name);
                orb::DFieldCopy(to.m_orgCode, from.orgCode);
                to.m_state = from.stat;
                to.m_right = from.right;
              }),
      ListRow(CFLCUQueryTVWallTaskListRequest::kOperation,
              &CFLCUQueryTVWallTaskListResponse::m_tasks, &GetTvWallSchemeListMsg::m_tasks,
              [](const CFLTVWallTaskInfo& from, TvWallTaskInfo& to) {
                to.m_id = static_cast<int32_t>(from.id);
                orb::DFieldCopy(to.m_name, from.name);
                orb::DFieldCopy(to.m_description, from.des);
              }),
      Answer(CFLCUGetTVWallTaskInfoRequest::kOperation,
             [](QOVRAMessage* w, const ServerMessage& a) {
               CopyDecoded<CFLCUGetTVWallTaskInfoResponse, GetTvWallSchemeInfoMsg>(
                   w, a, [](const CFLCUGetTVWallTaskInfoResponse& task, GetTvWallSchemeInfoMsg& b) {
                     // "count" is the server's word: the copy never reaches past
                     // the data that came.
                     const std::string_view data = task.Data();
                     const size_t n = std::min<size_t>(task.m_count, data.size());
                     if (n == 0) return kReplyBadBody;
                     // The block keeps a NUL after the data: its size is n + 1.
                     return b.m_document.Assign(data.data(), static_cast<uint32_t>(n))
                                ? kReplyOk
                                : kReplyBadBody;
                   });
             }),
      Answer(CFLCUGetFileRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) {
               if (!OnGetFileAnswer(w, a)) QOVRAMessage::Response(w, kReplyBadBody);
             })
          .ForCommands({kCmdGetTvWallInfo}),
  };
}

// --------------------------------------------------------------- presets

int32_t CmsSchemeRequests::HandleQueryPoint(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzPointQueryMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  std::string device;
  int32_t index = 0;
  if (!m_channels.EncoderChannelOf(body->m_cameraId, &device, &index)) return kReplyChannelUnknown;
  return m_module.SendRequest<CFLCUQueryPointRequest>(msg, [&](CFLCUQueryPointRequest& r) {
    r.m_clientid = 0;
    r.m_channelno = static_cast<uint32_t>(index);
    orb::DFieldCopy(r.m_devid, device);
  });
}

void CmsSchemeRequests::CopyPresets(const char* data, size_t length, PtzPointQueryMsg* body) {
  constexpr size_t kRecord = CFLCUQueryPointResponse::kRecordSize;
  constexpr size_t kNameAt = 4;
  // Counted from the length, so that a long list cannot wrap the 8-bit count.
  const size_t count = data != nullptr ? std::min<size_t>(length / kRecord, kPtzPresetEntries) : 0;
  for (size_t i = 0; i < count; ++i) {
    const char* at = data + i * kRecord;
    PtzPresetEntry& entry = body->m_points[i];
    entry.m_number = static_cast<uint8_t>(at[0]);
    entry.m_text[0] = at[1];
    entry.m_text[1] = at[2];
    entry.m_text[2] = '\0';
    // A name is read within its 32 bytes, whatever the wire holds.
    orb::DFieldCopy(entry.m_name, std::string_view(at + kNameAt, strnlen(at + kNameAt, 31)));
  }
  body->m_count = static_cast<uint8_t>(count);
}

// --------------------------------------------------------------- cruises

namespace {

// A cruise request of a camera: the user, the channel's device and index,
// and the device-channel text; extra(request) writes the rest.
template <class Request, class Extra>
int32_t SendCruiseRequest(ServerClientModule& module, const CmsRecordRequests& channels,
                          QOVRAMessage* msg, const char* cameraId, Extra&& extra) {
  std::string device;
  std::string camera;
  int32_t index = 0;
  if (!channels.EncoderChannelOf(cameraId, &device, &index) ||
      !channels.CameraTextOf(cameraId, &camera)) {
    return kReplyChannelUnknown;
  }
  const uint32_t user = module.GetSessionId();
  return module.SendRequest<Request>(msg, [&](Request& r) {
    r.m_clientid = user;
    r.m_channelno = static_cast<uint32_t>(index);
    orb::DFieldCopy(r.m_devid, device);
    orb::DFieldCopy(r.m_cameraid, camera);
    extra(r);
  });
}

}  // namespace

int32_t CmsSchemeRequests::HandleLoadCruise(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzCruiseQueryMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  return SendCruiseRequest<CFLCULoadCruiseRequest>(m_module, m_channels, msg, body->m_cameraId,
                                                   [](CFLCULoadCruiseRequest&) {});
}

int32_t CmsSchemeRequests::HandleSaveCruise(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzSaveCruiseMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  // The track is text: up to its first NUL within the block.
  const std::string_view track =
      body->m_data.IsEmpty()
          ? std::string_view()
          : std::string_view(body->m_data.Data(), strnlen(body->m_data.Data(), body->m_data.Length()));
  // A track cut to the field would be saved as a broken document.
  if (track.size() > kMaxCruiseLength) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl cruise of %zu characters refused, at most %zu",
                  track.size(), kMaxCruiseLength);
    return kReplyNotSent;
  }
  // A track holding "&", CR or LF would rewrite the form: the encoder
  // refuses it, and the request is answered at once.
  return SendCruiseRequest<CFLCUSaveCruiseRequest>(
      m_module, m_channels, msg, body->m_cameraId,
      [&](CFLCUSaveCruiseRequest& r) { orb::DFieldCopy(r.m_xml, track); });
}

// ---------------------------------------------------------- alarm schemes

int32_t CmsSchemeRequests::HandleSaveSchemeFile(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SaveSchemeFileMsg>();
  if (body == nullptr) return kReplyNoBody;
  const int32_t seq = m_module.NextSeq();
  // Held across the send: the session may keep the request past the call.
  const orb::DRef<CFLCUSaveSchemeFileRequest> request = orb::DMakeRef<CFLCUSaveSchemeFileRequest>();
  if (!request) return kReplyNotSent;
  m_module.AddressRequest(request.Get(), seq);
  request->m_id = body->m_schemeId;
  request->m_templateid = body->m_templateId;
  orb::DFieldCopy(request->m_schemename, body->m_name);
  orb::DFieldCopy(request->m_desc, body->m_description);
  request->m_status = body->m_status;
  if (body->m_document.Length() > static_cast<uint32_t>(INT32_MAX)) return kReplyNotSent;
  request->SetData(body->m_document.Data(), static_cast<int32_t>(body->m_document.Length()));
  // A name or description the form cannot carry is refused, nothing sent.
  if (request->EncodeBody() != 0) return kReplyNotEncodable;
  if (request->Body().empty()) return kReplyNotSent;
  const std::string_view form = request->Body();
  return m_module.SendAndPark(request.Get(), seq, msg, form.data(), static_cast<int32_t>(form.size()));
}

// ---------------------------------------------------------------- TV wall

int32_t CmsSchemeRequests::HandleGetTvWallInfo(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetTvWallInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m_module.SendRequest<CFLCUGetFileRequest>(msg, [&](CFLCUGetFileRequest& r) {
    r.m_id = 0;
    r.m_type = kTvWallFileType;
    r.m_compresstype = 0;
    // Wall 0 is asked with an empty name.
    if (body->m_wallId != 0) orb::DFieldCopy(r.m_filename, std::to_string(body->m_wallId));
  });
}

bool CmsSchemeRequests::OnGetFileAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<GetTvWallInfoMsg>();
  if (body == nullptr) return false;
  const uint32_t length = answer.body != nullptr && answer.length > 0 ? static_cast<uint32_t>(answer.length) : 0;
  // The block keeps a NUL after the file: its size counts it.
  if (length == 0) {
    body->m_file.Clear();
  } else if (!body->m_file.Assign(answer.body, length)) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return true;
  }
  QOVRAMessage::Response(waiting, kReplyOk);
  return true;
}

namespace {

// Sends a matrix request of the screen (matrixId, tvIndex, subTvIndex) for
// the user, whose body ends with the task text (none when task is null or
// empty); fill(request) writes the operation's own fields. The body build
// is checked: nothing is sent when it fails. The request is held across
// the send.
template <class Fill>
int32_t SendMatrixControl(ServerClientModule& module, QOVRAMessage* msg, const char (&matrixId)[32],
                          int32_t tvIndex, int32_t subTvIndex, const DataBlock* task, Fill&& fill) {
  const int32_t seq = module.NextSeq();
  const orb::DRef<CFLCUMatrixControlRequest> request = orb::DMakeRef<CFLCUMatrixControlRequest>();
  if (!request) return kReplyNotSent;
  module.AddressRequest(request.Get(), seq);
  request->m_clientid = module.GetSessionId();
  orb::DFieldCopy(request->m_matrixId, matrixId);
  request->m_tvIndex = static_cast<uint32_t>(tvIndex);
  request->m_subTvIndex = static_cast<uint32_t>(subTvIndex);
  fill(*request);
  if (task != nullptr && !task->IsEmpty()) request->SetData(task->Data(), task->Length());
  if (request->EncodeBody() != 0) return kReplyNotEncodable;
  if (request->BodyLength() == 0) return kReplyNotSent;
  return module.SendAndPark(request.Get(), seq, msg, request->Body(),
                            static_cast<int32_t>(request->BodyLength()));
}

}  // namespace

int32_t CmsSchemeRequests::HandleMapToTvWall(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<MapToTvWallMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendMatrixControl(m_module, msg, body->m_matrixId, body->m_tvIndex, body->m_subTvIndex,
                           &body->m_taskData, [body](CFLCUMatrixControlRequest& r) {
                             r.m_type = static_cast<uint32_t>(body->m_type);
                             r.m_splitNum = static_cast<uint32_t>(body->m_splitNum);
                             r.m_tvType = static_cast<uint32_t>(body->m_tvType);
                             r.m_left = body->m_left;
                             r.m_top = body->m_top;
                             r.m_width = body->m_width;
                             r.m_height = body->m_height;
                           });
}

int32_t CmsSchemeRequests::HandleTvWallPowerControl(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<TvWallPowerControlMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendMatrixControl(m_module, msg, body->m_matrixId, body->m_tvIndex, body->m_subTvIndex,
                           nullptr, [body](CFLCUMatrixControlRequest& r) {
                             r.m_type = kMatrixPower;
                             r.m_tvType = body->m_powerOn != 0 ? 1 : 0;
                           });
}

// ---------------------------------------------------------------- notices

namespace {

// The notice of Body (command cmdId) that a pushed code of rows becomes,
// filled by fill(row, body) and posted to the callback module. 0, or -1
// for a code outside rows.
template <class Body, class Row, size_t N, class Fill>
int32_t PostNotice(ServerClientModule& module, const Row (&rows)[N], int32_t cmdId,
                   const CFLCUMessageRequest& fun, Fill&& fill) {
  const Row* row = std::find_if(std::begin(rows), std::end(rows),
                                [&fun](const Row& r) { return r.code == fun.m_code; });
  if (row == std::end(rows)) return -1;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(cmdId);
  auto* body = notice ? notice->GetBodyAs<Body>() : nullptr;
  if (body == nullptr) return -1;
  body->m_seq = module.NextSeq();
  body->m_noticeKind = row->kind;
  fill(*row, *body);
  QOVRAMessage::Post(notice.Get(), module.ModuleOf(kModuleCallback), nullptr, false);
  return 0;
}

}  // namespace

int32_t CmsSchemeRequests::OnAlarmNotifyMessage(const CFLCUMessageRequest& fun) {
  return PostNotice<CMSAlarmNotifyMsg>(
      m_module, kAlarmNotices, kCmdCMSAlarmNotify, fun,
      [&fun](const AlarmNoticeRow& row, CMSAlarmNotifyMsg& body) {
        if (row.firstValue) PutValue(&body.m_values[0], fun.m_param1);
        if (row.secondValue) PutValue(&body.m_values[2], fun.m_param2);
        if (row.number) body.m_number = DecimalOf(TextOf(fun.m_msg1));
        if (row.text == 1) orb::DFieldCopy(body.m_text, TextOf(fun.m_msg1));
        if (row.text == 2) orb::DFieldCopy(body.m_text, TextOf(fun.m_msg2));
      });
}

int32_t CmsSchemeRequests::OnTvWallNotifyMessage(const CFLCUMessageRequest& fun) {
  return PostNotice<TvWallNotifyMsg>(
      m_module, kTvWallNotices, kCmdTvWallNotify, fun,
      [&fun](const TvWallNoticeRow& row, TvWallNotifyMsg& body) {
        body.m_wallId = Low32(fun.m_param1);
        if (row.firstValueAndTexts) {
          body.m_value1 = Low32(fun.m_param2);
          orb::DFieldCopy(body.m_text1, TextOf(fun.m_msg1));
          orb::DFieldCopy(body.m_text2, TextOf(fun.m_msg2));
        }
        if (row.secondValue) body.m_value2 = Low32(fun.m_param2);
      });
}

}  // namespace Qovra
