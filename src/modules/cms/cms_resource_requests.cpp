#include "modules/cms/cms_resource_requests.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "base/d_logger.h"
#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/tv_wall_msgs.h"
#include "modules/cms/cms_session.h"
#include "protocol/messages/client/cfl_cu_area.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/client/cfl_cu_save_data.h"
#include "protocol/messages/extended/cfl_cu_get_menu_right.h"
#include "protocol/messages/extended/cfl_cu_operate_record_tag.h"
#include "protocol/messages/extended/cfl_cu_opt_notify.h"
#include "protocol/messages/extended/cfl_cu_query_record_tag.h"
#include "protocol/messages/extended/cfl_get_linked_resource.h"

namespace Qovra {

namespace {

using ServerMessage = ServerClientModule::ServerMessage;

// The server's names of the two state files "cuGetFile" serves by type.
constexpr uint32_t kFileLastGpsStatus = 21;
constexpr uint32_t kFileLastDevStatus = 20;

void SetText(orb::DStr& field, std::string_view text) {
  field.Assign(text.data(), static_cast<int32_t>(text.size()));
}

// A request whose body ends with a document (length bytes of data): fill
// writes the pairs before it. One reference holds the request from its
// build to the end of its send; a text the form cannot carry is refused
// unsent with kReplyNotEncodable, as every request's form is.
template <class Request, class Fill>
int32_t SendDocument(ServerClientModule& module, QOVRAMessage* waiting, const DataBlock& document,
                     Fill&& fill) {
  const int32_t seq = module.NextSeq();
  const orb::DRef<Request> request = orb::DMakeRef<Request>();
  if (!request) return kReplyNotSent;
  module.AddressRequest(request.Get(), seq);
  fill(*request);
  // The framing of these requests is written without a request line.
  request->WriteUri();
  request->SetData(document.Data(), document.Length());
  if (request->EncodeBody() != 0) {
    ORB_LOG_ERROR(module.LogName(), "%s body of operation %u refused by the codec",
                  module.LogName(), request->m_operation);
    return kReplyNotEncodable;
  }
  if (request->BodyLength() > static_cast<uint32_t>(INT32_MAX)) return kReplyNotSent;
  return module.SendAndPark(request.Get(), seq, waiting, request->Body(),
                            static_cast<int32_t>(request->BodyLength()));
}

// Answers waiting with result.
void Answer(QOVRAMessage* waiting, int32_t result) { QOVRAMessage::Response(waiting, result); }

// The answer's whole body into block (NUL after it); nothing for an empty
// answer. 0, or 51 when memory runs out.
int32_t CopyBody(DataBlock& block, const ServerMessage& answer) {
  if (answer.body == nullptr || answer.length <= 0) return kReplyOk;
  return block.Assign(answer.body, static_cast<uint32_t>(answer.length)) ? kReplyOk : kReplyBadBody;
}

// ---------------------------------------------------------------- builders

int32_t SaveOwnerFile(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SaveOwnerFileMsg>();
  if (body == nullptr) return kReplyNoBody;
  const uint32_t id = m.GetSessionId();
  return SendDocument<CFLCUSaveDataRequest>(m, msg, body->m_data, [&](CFLCUSaveDataRequest& r) {
    r.m_clientid = id;
    orb::DFieldCopy(r.m_filename, body->m_fileName);
    r.m_tvwallId = body->m_tvWallId;
    r.m_taskId = body->m_taskId;
    orb::DFieldCopy(r.m_desc, body->m_description);
    r.m_type = static_cast<uint32_t>(body->m_type);
  });
}

int32_t GetMenuRight(ServerClientModule& m, QOVRAMessage* msg) {
  if (msg->GetBodyAs<GetMenuRightMsg>() == nullptr) return kReplyNoBody;
  const std::string id = std::to_string(m.GetSessionId());
  return m.SendRequest<CFLCUGetMenuRightRequest>(
      msg, [&](CFLCUGetMenuRightRequest& r) { orb::DFieldCopy(r.m_userId, id); });
}

int32_t AskForAreaInfo(ServerClientModule& m, QOVRAMessage* msg) {
  if (msg->GetBodyAs<AskForAreaInfoMsg>() == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUGetAreaInfoRequest>(msg, [](CFLCUGetAreaInfoRequest& r) { r.m_type = 0; });
}

int32_t AskForDevAreaRelation(ServerClientModule& m, QOVRAMessage* msg) {
  if (msg->GetBodyAs<AskForDevAreaRelationMsg>() == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUGetDeviceAreaRequest>(msg, [](CFLCUGetDeviceAreaRequest&) {});
}

int32_t AskForAreaPoints(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<AskForAreaPointsMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUGetAreaPointsRequest>(
      msg, [&](CFLCUGetAreaPointsRequest& r) { r.m_id = static_cast<uint32_t>(body->m_areaId); });
}

template <uint32_t kFileType>
int32_t AskForStateFile(ServerClientModule& m, QOVRAMessage* msg) {
  const uint32_t id = m.GetSessionId();
  return m.SendRequest<CFLCUGetFileRequest>(msg, [&](CFLCUGetFileRequest& r) {
    r.m_id = id;
    r.m_type = kFileType;
    r.m_compresstype = 0;
  });
}

int32_t SaveArea(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<AddAreaMsg>();  // ModAreaMsg too
  if (body == nullptr) return kReplyNoBody;
  return SendDocument<CFLCUSaveAreaInfoRequest>(m, msg, body->m_positions, [&](CFLCUSaveAreaInfoRequest& r) {
    r.m_type = static_cast<uint32_t>(body->m_areaType);
    // The server takes a change as a new save of the area: "id" is 0 for
    // both, and the area keeps its id here.
    r.m_id = 0;
    orb::DFieldCopy(r.m_attribute, body->m_attr);
    orb::DFieldCopy(r.m_name, body->m_name);
    r.m_speed = static_cast<uint32_t>(body->m_maxSpeed);
    r.m_carLimit = static_cast<uint32_t>(body->m_carLimit);
  });
}

int32_t DelArea(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<DelAreaMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUDeleteAreaInfoRequest>(msg, [&](CFLCUDeleteAreaInfoRequest& r) {
    orb::DSnprintf(r.m_id, sizeof(r.m_id), "%d$", body->m_areaId);
  });
}

int32_t UploadRelation(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<UploadRelationMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendDocument<CFLCUModifyDevAreaRelationRequest>(m, msg, body->m_data,
                                                         [](CFLCUModifyDevAreaRelationRequest&) {});
}

int32_t QueryTagInfo(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryTagInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUQueryRecordTagRequest>(msg, [&](CFLCUQueryRecordTagRequest& r) {
    orb::DFieldCopy(r.m_cameraid, body->m_cameraId);
    r.m_begintime = static_cast<uint64_t>(body->m_beginTime);
    r.m_endtime = static_cast<uint64_t>(body->m_endTime);
    r.m_source = CmsResourceRequests::TagQuerySource(body->m_source);
    r.m_owner = static_cast<uint32_t>(body->m_owner);
    orb::DFieldCopy(r.m_subject, body->m_subject);
  });
}

int32_t OperatorTagInfo(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<OperatorTagInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  const RecordTagInfo& tag = body->m_tag;
  return m.SendRequest<CFLCUOperateRecordTagRequest>(msg, [&](CFLCUOperateRecordTagRequest& r) {
    r.m_operationType = static_cast<uint32_t>(body->m_operType);
    r.m_id = tag.m_id;
    orb::DFieldCopy(r.m_cameraid, tag.m_cameraId);
    r.m_source = CmsResourceRequests::TagOperationSource(tag.m_source);
    r.m_time = tag.m_time;
    orb::DFieldCopy(r.m_subject, tag.m_subject);
    orb::DFieldCopy(r.m_content, tag.m_content);
    r.m_owner = tag.m_owner;
    r.m_ownerTime = tag.m_ownerTime;
    orb::DFieldCopy(r.m_url, tag.m_url);
  });
}

int32_t SaveDoorInfo(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SaveDoorInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  const DoorAccessInfo& d = body->m_info;
  return m.SendRequest<CFLCUSaveCarInfoRequest>(msg, [&](CFLCUSaveCarInfoRequest& r) {
    orb::DFieldCopy(r.m_doorID, d.m_doorId);
    orb::DFieldCopy(r.m_doorName, d.m_doorName);
    orb::DFieldCopy(r.m_orgCode, d.m_orgCode);
    orb::DFieldCopy(r.m_orgName, d.m_orgName);
    orb::DFieldCopy(r.m_cardID, d.m_cardId);
    orb::DFieldCopy(r.m_swipeName, d.m_swipeName);
    r.m_time = static_cast<uint64_t>(d.m_time);
    orb::DFieldCopy(r.m_username, d.m_userName);
    r.m_open = static_cast<uint32_t>(d.m_open);
    r.m_operation = static_cast<uint64_t>(d.m_operation);
    orb::DFieldCopy(r.m_url, d.m_url);
    orb::DFieldCopy(r.m_url2, d.m_url2);
    orb::DFieldCopy(r.m_url3, d.m_url3);
    orb::DFieldCopy(r.m_url4, d.m_url4);
    orb::DFieldCopy(r.m_remark, d.m_remark);
  });
}

int32_t QueryCardInfo(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryCardInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLCUQueryCarInfoRequest>(
      msg, [&](CFLCUQueryCarInfoRequest& r) { orb::DFieldCopy(r.m_cameraid, body->m_cameraId); });
}

int32_t GetLinkResource(ServerClientModule& m, QOVRAMessage* msg) {
  if (msg->GetBodyAs<GetLinkResourceMsg>() == nullptr) return kReplyNoBody;
  return m.SendRequest<CFLGetLinkedResourceRequest>(msg, [](CFLGetLinkedResourceRequest&) {});
}

int32_t GetLinkChangeResource(ServerClientModule& m, QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetLinkChangeResourceMsg>();
  if (body == nullptr) return kReplyNoBody;
  // The body's text goes as it stands; there is nothing to send without
  // one (52).
  if (body->m_data.IsEmpty()) return kReplyEmptyBody;
  if (body->m_data.Length() > static_cast<uint32_t>(INT32_MAX)) return kReplyNotSent;
  const int32_t seq = m.NextSeq();
  const orb::DRef<CFLGetLinkedResourceRequest> request = orb::DMakeRef<CFLGetLinkedResourceRequest>();
  if (!request) return kReplyNotSent;
  m.AddressRequest(request.Get(), seq);
  return m.SendAndPark(request.Get(), seq, msg, body->m_data.Data(),
                       static_cast<int32_t>(body->m_data.Length()));
}

// ----------------------------------------------------------------- answers

void OnMenuRightAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<GetMenuRightMsg>();
  const auto* rights = CFLMessageCast<CFLCUGetMenuRightResponse>(answer.message);
  if (body == nullptr || rights == nullptr) return Answer(waiting, kReplyBadBody);
  body->m_rights = rights->m_types;
  Answer(waiting, kReplyOk);
}

// The area documents ("size=<n>&xml=<document>"): the text handed on is the
// "xml" value, no longer than the server's "size" and never longer than
// what came.
void OnAreaTextAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  DataBlock* target = nullptr;
  if (auto* info = waiting->GetBodyAs<AskForAreaInfoMsg>()) target = &info->m_data;
  if (auto* relation = waiting->GetBodyAs<AskForDevAreaRelationMsg>()) target = &relation->m_data;
  if (auto* points = waiting->GetBodyAs<AskForAreaPointsMsg>()) target = &points->m_data;
  CFLDocumentAnswer document;
  if (target == nullptr || CFLDocumentAnswer::DecodeBody(answer.body, &document, answer.length) != 0) {
    return Answer(waiting, kReplyBadBody);
  }
  const std::string_view xml = document.Xml();
  const size_t length = std::min<size_t>(document.m_size, xml.size());
  target->Clear();
  if (length > 0 && !target->Assign(xml.data(), static_cast<uint32_t>(length))) {
    return Answer(waiting, kReplyBadBody);
  }
  Answer(waiting, kReplyOk);
}

// The state files of "cuGetFile" (a TV wall's configuration is the scheme
// family's).
void OnStateFileAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  DataBlock* target = nullptr;
  if (auto* gps = waiting->GetBodyAs<AskForLastGpsStatusMsg>()) target = &gps->m_data;
  if (auto* dev = waiting->GetBodyAs<AskForLastDevStatusMsg>()) target = &dev->m_data;
  if (target == nullptr) return Answer(waiting, kReplyBadBody);
  target->Clear();
  Answer(waiting, CopyBody(*target, answer));
}

void OnAreaSavedAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  const auto* saved = CFLMessageCast<CFLCUSaveAreaInfoResponse>(answer.message);
  if (saved == nullptr) return Answer(waiting, kReplyBadBody);
  // A new area takes the server's id; a changed one keeps its own.
  if (waiting->GetBody()->m_cmdId == kCmdAddArea) {
    waiting->GetBodyAs<AddAreaMsg>()->m_areaId = static_cast<int32_t>(saved->m_id);
  }
  Answer(waiting, kReplyOk);
}

void OnTagListAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryTagInfoMsg>();
  CFLCUQueryRecordTagResponse tags;
  if (body == nullptr) return Answer(waiting, kReplyBadBody);
  // An empty answer is an empty list; anything else must be the tags.
  const bool empty = answer.body == nullptr || answer.length <= 0;
  if (!empty && tags.DecodeBody(answer.body, answer.length) != 0) return Answer(waiting, kReplyBadBody);
  body->m_tags.clear();
  for (const CFLRecordTagInfo& t : tags.m_tags) {
    RecordTagInfo entry;
    entry.m_source = CmsResourceRequests::TagSourceOfAnswer(t.source);
    entry.m_id = static_cast<uint32_t>(t.tagid);
    orb::DFieldCopy(entry.m_cameraId, t.cameraId);
    entry.m_time = t.tagtime;
    orb::DFieldCopy(entry.m_subject, t.subject);
    orb::DFieldCopy(entry.m_content, t.content);
    entry.m_owner = static_cast<uint32_t>(t.ownerid);
    entry.m_ownerTime = t.ownertime;
    orb::DFieldCopy(entry.m_url, t.picURL);
    body->m_tags.push_back(entry);
  }
  Answer(waiting, kReplyOk);
}

void OnTagOperationAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<OperatorTagInfoMsg>();
  const auto* done = CFLMessageCast<CFLCUOperateRecordTagResponse>(answer.message);
  if (body == nullptr || done == nullptr) return Answer(waiting, kReplyBadBody);
  body->m_tag.m_id = done->m_id;
  Answer(waiting, kReplyOk);
}

void OnCardInfoAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryCardInfoMsg>();
  const auto* card = CFLMessageCast<CFLCUQueryCarInfoResponse>(answer.message);
  if (body == nullptr || card == nullptr) return Answer(waiting, kReplyBadBody);
  orb::DFieldCopy(body->m_name, card->m_name);
  body->m_gender = static_cast<int32_t>(card->m_gender);
  orb::DFieldCopy(body->m_department, card->m_department);
  orb::DFieldCopy(body->m_mobile, card->m_mobile);
  orb::DFieldCopy(body->m_phone, card->m_phone);
  orb::DFieldCopy(body->m_remark, card->m_remark);
  orb::DFieldCopy(body->m_url, card->m_url);
  Answer(waiting, kReplyOk);
}

void OnLinkResourceAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  if (auto* list = waiting->GetBodyAs<GetLinkResourceMsg>()) {
    return Answer(waiting, CopyBody(list->m_data, answer));
  }
  auto* change = waiting->GetBodyAs<GetLinkChangeResourceMsg>();
  if (change == nullptr) return Answer(waiting, kReplyBadBody);
  // The request's text gives way to the answer, also to an empty one.
  change->m_data.Clear();
  Answer(waiting, CopyBody(change->m_data, answer));
}

}  // namespace

uint32_t CmsResourceRequests::TagQuerySource(int32_t source) {
  switch (source) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}

uint32_t CmsResourceRequests::TagOperationSource(int32_t source) {
  // The server's own numbering, which differs from the query's for 1.
  switch (source) {
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}

int32_t CmsResourceRequests::TagSourceOfAnswer(int32_t source) {
  switch (source) {
    case 3: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 1;
  }
}

std::vector<ServerClientModule::RequestRow> CmsResourceRequests::RequestRows() {
  ServerClientModule* m = &m_module;
  auto row = [m](int32_t cmd, int32_t (*build)(ServerClientModule&, QOVRAMessage*)) {
    return ServerClientModule::RequestRow{cmd, [m, build](QOVRAMessage* msg) { return build(*m, msg); }};
  };
  return {
      row(kCmdSaveOwnerFile, &SaveOwnerFile),
      {kCmdSaveOptLog,
       [this](QOVRAMessage* msg) {
         auto* body = msg->GetBodyAs<SaveOptLogMsg>();
         if (body == nullptr) return static_cast<int32_t>(kReplyNoBody);
         const std::string id = std::to_string(m_module.GetSessionId());
         const std::string time = std::to_string(body->m_time);
         const std::string type = std::to_string(body->m_type);
         const char* local = m_session.LocalAddr();
         // Texts holding "&", CR or LF are refused by the encoder (2).
         return m_module.SendRequest<CFLCUOptNotifyRequest>(msg, [&](CFLCUOptNotifyRequest& r) {
           SetText(r.m_userId, id);
           SetText(r.m_time, time);
           SetText(r.m_type, type);
           SetText(r.m_channelid, orb::DFieldView(body->m_channelId));
           SetText(r.m_ip, local);
           SetText(r.m_msg1, orb::DFieldView(body->m_message));
         });
       }},
      row(kCmdGetMenuRight, &GetMenuRight),
      row(kCmdAskForAreaInfo, &AskForAreaInfo),
      row(kCmdAskForDevAreaRelation, &AskForDevAreaRelation),
      row(kCmdAskForAreaPoints, &AskForAreaPoints),
      row(kCmdAskForLastGpsStatus, &AskForStateFile<kFileLastGpsStatus>),
      row(kCmdAskForLastDevStatus, &AskForStateFile<kFileLastDevStatus>),
      row(kCmdAddArea, &SaveArea),
      row(kCmdModArea, &SaveArea),
      row(kCmdDelArea, &DelArea),
      row(kCmdUploadRelation, &UploadRelation),
      row(kCmdQueryTagInfo, &QueryTagInfo),
      row(kCmdOperatorTagInfo, &OperatorTagInfo),
      row(kCmdSaveDoorInfo, &SaveDoorInfo),
      row(kCmdQueryCardInfo, &QueryCardInfo),
      row(kCmdGetLinkResource, &GetLinkResource),
      row(kCmdGetLinkChangeResource, &GetLinkChangeResource),
  };
}

std::vector<ServerClientModule::AnswerRow> CmsResourceRequests::AnswerRows() {
  // The saves and deletes whose answers carry nothing are answered 0 by the
  // gate.
  return {
      Answer(CFLCUGetMenuRightRequest::kOperation, &OnMenuRightAnswer),
      Answer(CFLCUGetAreaInfoRequest::kOperation, &OnAreaTextAnswer),
      Answer(CFLCUGetDeviceAreaRequest::kOperation, &OnAreaTextAnswer),
      Answer(CFLCUGetAreaPointsRequest::kOperation, &OnAreaTextAnswer),
      Answer(CFLCUGetFileRequest::kOperation, &OnStateFileAnswer)
          .ForCommands({kCmdAskForLastGpsStatus, kCmdAskForLastDevStatus}),
      Answer(CFLCUSaveAreaInfoRequest::kOperation, &OnAreaSavedAnswer),
      Answer(CFLCUQueryRecordTagRequest::kOperation, &OnTagListAnswer),
      Answer(CFLCUOperateRecordTagRequest::kOperation, &OnTagOperationAnswer),
      Answer(CFLCUQueryCarInfoRequest::kOperation, &OnCardInfoAnswer),
      Answer(CFLGetLinkedResourceRequest::kOperation, &OnLinkResourceAnswer),
  };
}

}  // namespace Qovra
