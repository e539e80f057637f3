/*
 * Keeps the tool kit's area document in step with the management server. The row table sends each
 * request to its handler, which completes it from the document where needed and forwards it, or
 * changes the document and answers at once. The answer to a forwarded request returns through
 * DealWithOneResponse, which applies it to the document and then answers the host; a good add or
 * delete also posts an upload of the relations. The worker and the reader methods share the
 * document under m_areaLock, and requests are forwarded only after that lock is released.
 */
#include "modules/extra/extra_module.h"

#include <vector>

#include "base/d_logger.h"
#include "core/extra_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "toolkit/tool_kit_impl.h"
#include "toolkit/xml_area.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "ExtraModule";
// First guesses of the documents' sizes; a document that needs more gets
// it, it is never sent cut.
constexpr int32_t kPositionBytes = 2048;
// Multiplied by the number of changed relations: three of them start with a buffer of 3072 bytes.
constexpr int32_t kRelationBytesEach = 1024;
// The OSD text is a run of 34-byte records; its document gets 512 bytes
// for each.
constexpr int32_t kOsdRecordLength = 34;
constexpr int32_t kOsdBytesEach = 512;

// Runs build(buffer, capacity, &count) into block, growing the buffer once
// to what the builder says it needs. The builder's result.
template <class Build>
int32_t BuildInto(DataBlock* block, int32_t capacity, Build&& build) {
  // The extra byte lies beyond the capacity the builder is told, and the vector starts out zeroed.
  std::vector<char> buffer(static_cast<size_t>(capacity) + 1);
  int32_t count = 0;
  int32_t result = build(buffer.data(), capacity, &count);
  // The retry needs both the error code and a count that really exceeds what was offered. With a
  // capacity of 2048 and a reported need of 3000, the buffer becomes 3001 bytes and the builder is
  // told 3001. A second failure is not retried.
  if (result == QovraToolKit::kAreaBufferTooSmall && count >= capacity) {
    buffer.assign(static_cast<size_t>(count) + 1, '\0');
    result = build(buffer.data(), count + 1, &count);
  }
  if (result == 0) {
    block->Assign(buffer.data(), static_cast<uint32_t>(count));
  } else {
    // A failed build leaves the block empty, so the command cannot carry a document from an
    // earlier attempt.
    block->Clear();
  }
  return result;
}

}  // namespace

// DealWithOneRequest searches this table from the top and the first matching id wins. A command
// without a row is answered kReplyNotHandled. A row whose answer must change the document also
// needs a case in ApplyAnswer.
const ExtraModule::RequestRow ExtraModule::kRequestRows[] = {
    {kCmdAskForAreaInfo, &ExtraModule::ForwardToCms},
    {kCmdAskForDevAreaRelation, &ExtraModule::ForwardToCms},
    {kCmdAskForAreaPoints, &ExtraModule::ForwardToCms},
    {kCmdAskForAreaRights, &ExtraModule::ForwardToCms},
    {kCmdDelArea, &ExtraModule::ForwardToCms},
    {kCmdAddArea, &ExtraModule::SendArea},
    {kCmdModArea, &ExtraModule::SendArea},
    {kCmdUploadRelation, &ExtraModule::UploadRelations},
    {kCmdAddAreaInDev, &ExtraModule::RelateDevice},
    {kCmdDelAreaInDev, &ExtraModule::UnrelateDevice},
    {kCmdSetDeviceOsdInfo, &ExtraModule::SendOsdConfig},
};

ExtraModule::ExtraModule(QOVRAModuleEnv* env) : QOVRAModule(kModuleExtra, env) {}

// The worker calls this class's overrides and uses its lock, so it must have ended before the
// members and the derived part of the object are gone; the base destructor would be too late.
ExtraModule::~ExtraModule() { StopWorkers(); }

// A missing tool kit, or an object of another type, gives a null document. That is logged but does
// not stop the module: plain requests are still forwarded, while work on the document is answered
// kReplyAreaFailed. The pointer is set before the worker starts, so the first request already sees
// it.
int32_t ExtraModule::Start() {
  QovraToolKit::IToolKitEntity* toolKit = m_env != nullptr ? m_env->GetToolKit() : nullptr;
  auto* area =
      toolKit != nullptr
          ? dynamic_cast<QovraToolKit::IXMLArea*>(toolKit->GetXMLObject(QovraToolKit::kXMLArea))
          : nullptr;
  {
    platform::ScopedLock guard(m_areaLock);
    m_area = area;
  }
  if (area == nullptr) ORB_LOG_ERROR(kLogModule, "no area document");
  return QOVRAModule::Start();
}

int32_t ExtraModule::Stop() {
  const int32_t result = QOVRAModule::Stop();
  platform::ScopedLock guard(m_areaLock);
  m_area = nullptr;
  return result;
}

// Returns the table by value, so the caller can go on using it after the lock is released and
// while the worker changes the document.
QovraToolKit::AreaMap ExtraModule::GetAreaInfos() {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr ? m_area->GetAreaInfos() : QovraToolKit::AreaMap();
}

QovraToolKit::DeviceAreaMap ExtraModule::GetDevAreaRelations() {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr ? m_area->GetDeviceAreaRelations() : QovraToolKit::DeviceAreaMap();
}

bool ExtraModule::IsRightEnabled(int32_t bit) {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr && m_area->IsRightEnabled(bit);
}

int32_t ExtraModule::GetAreaInfo(int32_t areaId, AreaInfo* info) {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr ? m_area->GetAreaInfo(areaId, info) : -1;
}

int32_t ExtraModule::GetAreaCountByType(int32_t areaType) {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr ? m_area->GetAreaCountByType(areaType) : 0;
}

int32_t ExtraModule::GetDevAreaCount(const orb::DStr& deviceId) {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr ? m_area->GetDeviceAreaCount(deviceId) : 0;
}

bool ExtraModule::IsAreaNameUsed(const orb::DStr& name) {
  platform::ScopedLock guard(m_areaLock);
  return m_area != nullptr && m_area->FindAreaByName(name);
}

int32_t ExtraModule::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  const int32_t cmdId = msg->GetBody()->m_cmdId;
  for (const RequestRow& row : kRequestRows) {
    if (row.cmdId == cmdId) return (this->*row.handle)(msg);
  }
  return kReplyNotHandled;
}

// The message is handed over under its sequence number, the same key by which DealWithOneResponse
// takes it back. A missing target module and a failed hand-over give the same reply.
int32_t ExtraModule::Forward(QOVRAMessage* msg, int32_t moduleType) {
  QOVRAModule* target = m_env != nullptr ? m_env->GetModule(moduleType) : nullptr;
  if (target == nullptr) return kReplyNotHandled;
  return ForwardMsg(msg->GetBody()->m_seq, msg, target) == 0 ? 0 : kReplyNotHandled;
}

int32_t ExtraModule::ForwardToCms(QOVRAMessage* msg) { return Forward(msg, kModuleCms); }

// Adding and modifying share one body type; the command id tells them apart.
int32_t ExtraModule::SendArea(QOVRAMessage* msg) {
  auto* area = msg->GetBodyAs<AddAreaMsg>();
  if (area == nullptr) return kReplyNoBody;
  {
    platform::ScopedLock guard(m_areaLock);
    QovraToolKit::IXMLArea* const document = m_area;
    if (document == nullptr) return kReplyAreaFailed;
    // Cleared first, so a command that ends up without points goes out with no positions.
    area->m_positions.Clear();
    // A modification without points means that the outline stays. The stored points must be filled
    // in here because ApplyAnswer later writes the command's points back as the whole record;
    // without them the area would lose its outline. An unknown id leaves the points empty.
    if (msg->GetBody()->m_cmdId == kCmdModArea && area->m_points.empty()) {
      // Looked up in a copy: the document's GetAreaInfo would add an empty
      // area of an unknown id.
      const QovraToolKit::AreaMap areas = m_area->GetAreaInfos();
      const auto stored = areas.find(area->m_areaId);
      if (stored != areas.end()) area->m_points = stored->second.points;
    }
    if (!area->m_points.empty()) {
      const int32_t built = BuildInto(
          &area->m_positions, kPositionBytes, [&](char* buffer, int32_t capacity, int32_t* count) {
            return document->BuildAreaPosition(area->m_points, buffer, capacity, count);
          });
      if (built != 0) return kReplyAreaFailed;
    }
  }
  // The block above has ended, so the area lock is free while the other module is handed the
  // message.
  return ForwardToCms(msg);
}

int32_t ExtraModule::UploadRelations(QOVRAMessage* msg) {
  auto* upload = msg->GetBodyAs<UploadRelationMsg>();
  if (upload == nullptr) return kReplyNoBody;
  {
    platform::ScopedLock guard(m_areaLock);
    QovraToolKit::IXMLArea* const document = m_area;
    if (document == nullptr) return kReplyAreaFailed;
    const int32_t changed = document->GetRelationCount();
    // With nothing changed the command is answered here and never reaches the server. The result
    // must be 0, since any other value would stand for a reply still to be given.
    if (changed == 0) {
      QOVRAMessage::Response(msg, kReplyOk);
      return 0;
    }
    const int32_t built =
        BuildInto(&upload->m_data, changed * kRelationBytesEach,
                  [&](char* buffer, int32_t capacity, int32_t* count) {
                    return document->BuildDeviceAreaRelations(buffer, capacity, count);
                  });
    if (built != 0) return kReplyAreaFailed;
  }
  return ForwardToCms(msg);
}

// Changes the document only; nothing is sent to the server here. The relation travels with a later
// kCmdUploadRelation, whose document is built from the same relations.
int32_t ExtraModule::RelateDevice(QOVRAMessage* msg) {
  auto* relation = msg->GetBodyAs<AddAreaInDevMsg>();
  if (relation == nullptr) return kReplyNoBody;
  {
    platform::ScopedLock guard(m_areaLock);
    if (m_area == nullptr) return kReplyAreaFailed;
    m_area->SetDeviceAreaRelation(relation->m_deviceId, relation->m_areaId, relation->m_areaType);
  }
  // Answered, so that a caller waiting for it does not wait out its time-out.
  QOVRAMessage::Response(msg, kReplyOk);
  return 0;
}

int32_t ExtraModule::UnrelateDevice(QOVRAMessage* msg) {
  auto* relation = msg->GetBodyAs<DelAreaInDevMsg>();
  if (relation == nullptr) return kReplyNoBody;
  {
    platform::ScopedLock guard(m_areaLock);
    if (m_area == nullptr) return kReplyAreaFailed;
    // The same call that ApplyAnswer makes for each device of a deleted area.
    m_area->MoveDeviceAreaRelation(relation->m_deviceId, relation->m_areaId);
  }
  QOVRAMessage::Response(msg, kReplyOk);
  return 0;
}

int32_t ExtraModule::SendOsdConfig(QOVRAMessage* msg) {
  auto* osd = msg->GetBodyAs<SetDeviceOsdInfoMsg>();
  if (osd == nullptr) return kReplyNoBody;
  {
    platform::ScopedLock guard(m_areaLock);
    if (m_area == nullptr) return kReplyAreaFailed;
    // The division comes first and drops an incomplete record: 70 bytes of text make 2 records and
    // a capacity of 1024. A text under 34 bytes gives 0, and the added byte still leaves a valid
    // buffer.
    const int32_t capacity = osd->m_osdText.GetLength() / kOsdRecordLength * kOsdBytesEach;
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1);
    int32_t count = 0;
    m_area->BuildOsdConfig(osd->m_deviceId, osd->m_osdText, buffer.data(), capacity, &count);
    // Capped at the capacity, so that a larger reported count cannot make Assign read past the
    // buffer.
    osd->m_data.Assign(buffer.data(), static_cast<uint32_t>(std::min(count, capacity)));
  }
  // The server manager routes no command of this id, so the command comes
  // back 50 by design: no server of the platform takes an OSD
  // configuration from a client.
  return Forward(msg, kModuleServerMgr);
}

int32_t ExtraModule::DealWithOneResponse(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  orb::DRef<QOVRAMessage> waiting;
  // An answer counts only if its sequence number is still waiting and belongs to this very message
  // object; anything else is dropped without a reply. The reference in waiting also keeps the
  // message alive for the reads after Response.
  if (PopWaitingMsg(msg->GetBody()->m_seq, waiting) != 0 || waiting.Get() != msg) return 0;
  const int32_t result = msg->GetBody()->m_result;
  // The answer is applied before the host gets its reply, so a host that reads the areas on that
  // reply finds the new state. An error from the server skips the document and is passed on
  // unchanged.
  QOVRAMessage::Response(msg, result != kReplyOk ? result : ApplyAnswer(msg));
  if (result == kReplyOk) {
    const int32_t cmdId = msg->GetBody()->m_cmdId;
    // A modification is left out because ApplyAnswer changes no relations for it. The test uses
    // the server's result, not the one ApplyAnswer returned.
    if (cmdId == kCmdAddArea || cmdId == kCmdDelArea) PostRelationUpload();
  }
  return 0;
}

int32_t ExtraModule::ApplyAnswer(QOVRAMessage* msg) {
  QOVRACBMessage* body = msg->GetBody();
  platform::ScopedLock guard(m_areaLock);
  if (m_area == nullptr) return kReplyAreaFailed;
  // A parse of the server's text: 58 when the tool kit cannot read it (its
  // readers give positive codes for a malformed or incomplete document).
  auto parsed = [](int32_t result) { return result != 0 ? kReplyAreaFailed : kReplyOk; };
  switch (body->m_cmdId) {
    case kCmdAskForAreaInfo: {
      auto* ask = msg->GetBodyAs<AskForAreaInfoMsg>();
      return parsed(m_area->ParseAreaInfos(ask->m_data.Data(), ask->m_data.Length()));
    }
    case kCmdAskForDevAreaRelation: {
      auto* ask = msg->GetBodyAs<AskForDevAreaRelationMsg>();
      return parsed(m_area->ParseDeviceAreaRelations(ask->m_data.Data(), ask->m_data.Length()));
    }
    case kCmdAskForAreaPoints: {
      auto* ask = msg->GetBodyAs<AskForAreaPointsMsg>();
      return parsed(
          m_area->ParseAreaPosition(ask->m_areaId, ask->m_data.Data(), ask->m_data.Length()));
    }
    case kCmdAskForAreaRights: {
      auto* ask = msg->GetBodyAs<AskForAreaRightsMsg>();
      return parsed(m_area->ParseRightConfig(ask->m_data.Data(), ask->m_data.Length()));
    }
    // The server has accepted the area, so the record is built from the command itself and
    // replaces the stored one whole. Every field must therefore be filled here, including the
    // points that SendArea may have added.
    case kCmdAddArea:
    case kCmdModArea: {
      auto* area = msg->GetBodyAs<AddAreaMsg>();
      AreaInfo record;
      record.areaid = area->m_areaId;
      record.areatype = area->m_areaType;
      orb::DStrCopy(record.areaattr, area->m_attr, sizeof(record.areaattr));
      orb::DStrCopy(record.areaname, area->m_name, sizeof(record.areaname));
      record.maxspeed = area->m_maxSpeed;
      record.carlimit = area->m_carLimit;
      record.points = area->m_points;
      m_area->SetAreaInfo(record.areaid, record);
      // Only an added area brings devices with it. Their relations are set in the document now and
      // reach the server with the upload posted after this answer.
      if (body->m_cmdId == kCmdAddArea) {
        for (const orb::DStr& device : area->m_deviceIds) {
          m_area->SetDeviceAreaRelation(device, record.areaid, record.areatype);
        }
        area->m_deviceIds.clear();
      }
      return kReplyOk;
    }
    case kCmdDelArea: {
      const int32_t areaId = msg->GetBodyAs<DelAreaMsg>()->m_areaId;
      m_area->DeleteAreaInfo(areaId);
      // A deleted area must not stay in any device's set of areas, so each device that has it is
      // updated. Devices without it are not touched and so cause no needless change.
      for (const auto& [device, areas] : m_area->GetDeviceAreaRelations()) {
        if (areas.count(areaId) != 0) m_area->MoveDeviceAreaRelation(device, areaId);
      }
      return kReplyOk;
    }
    // An answered relation upload ends here: the document needs no change for it.
    default:
      return kReplyOk;
  }
}

// Posts the upload to this module as an ordinary command, so UploadRelations handles it like one
// from the host and ends it at once when no relation has changed.
void ExtraModule::PostRelationUpload() {
  orb::DRef<QOVRAMessage> upload = QOVRAMessage::Create(kCmdUploadRelation);
  if (!upload || m_env == nullptr) return;
  // The message needs a sequence number of its own, because its answer is matched to the waiting
  // request by that number.
  upload->GetBody()->m_seq = m_env->NextRequestSeq();
  QOVRAModule* callback = m_env->GetModule(kModuleCallback);
  // The command that led here has already been answered, so a failed post can only be logged.
  if (QOVRAMessage::Post(upload.Get(), this, callback, true) != 0) {
    ORB_LOG_ERROR(kLogModule, "relation upload not posted");
  }
}

}  // namespace Qovra
