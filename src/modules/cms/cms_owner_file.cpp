// The management-server client's data family: the user's owner file and the
// area-rights document (both a "cuLoadData" by name), and the configuration
// the server keeps (type 0: the electronic-map server, "getEmapInfo").
#include "modules/cms/cms_owner_file.h"

#include "base/d_logger.h"
#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"

namespace Qovra {

namespace {

// The server's name of the document of the user's rights on map areas.
constexpr const char* kAreaRightsFile = "rightconfig-m.xml";

}  // namespace

int32_t CmsOwnerFile::HandleGetOwnerFile(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetOwnerFileMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendLoadData(msg, body->m_fileName);
}

int32_t CmsOwnerFile::HandleAskForAreaRights(QOVRAMessage* msg) {
  if (msg->GetBodyAs<AskForAreaRightsMsg>() == nullptr) return kReplyNoBody;
  return SendLoadData(msg, kAreaRightsFile);
}

int32_t CmsOwnerFile::SendLoadData(QOVRAMessage* msg, const char* fileName) {
  if (m_module.Env() == nullptr) return ServerSession::kSendFailed;
  const uint32_t id = m_module.GetSessionId();
  // A name holding "&", CR or LF would rewrite the form: the encoder
  // refuses it, and so the request is answered 2 at once.
  return m_module.SendRequest<CFLCULoadDataRequest>(msg, [&](CFLCULoadDataRequest& request) {
    request.m_clientid = id;
    orb::DFieldCopy(request.m_filename, fileName);
  });
}

int32_t CmsOwnerFile::HandleGetConfigInfo(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetConfigInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  // The server keeps only the electronic-map server's address.
  if (body->m_configType != 0) return kReplyConfigTypeNotServed;
  if (m_module.Env() == nullptr) return ServerSession::kSendFailed;
  return m_module.SendRequest<CFLCUGetEmapInfoRequest>(msg, [](CFLCUGetEmapInfoRequest&) {});
}

void CmsOwnerFile::OnLoadDataAnswer(QOVRAMessage* waiting,
                                    const ServerClientModule::ServerMessage& answerText) {
  const char* body = answerText.body;
  const int32_t length = answerText.length;
  DataBlock* target = nullptr;
  if (auto* file = waiting->GetBodyAs<GetOwnerFileMsg>()) {
    target = &file->m_data;
  } else if (auto* rights = waiting->GetBodyAs<AskForAreaRightsMsg>()) {
    target = &rights->m_data;
  }
  CFLCULoadDataResponse answer;
  if (target == nullptr || CFLCULoadDataResponse::DecodeBody(body, &answer, length) != 0) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // The size is the server's word; the copy never reaches past the data
  // that came.
  const std::string_view data = answer.Xml();
  if (answer.m_size > data.size()) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl loaded data of %u bytes holds only %zu", answer.m_size,
                  data.size());
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // The block keeps a NUL after the data, so a text file reads as a string.
  if (!target->Assign(data.data(), answer.m_size)) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl loaded data of %u bytes: no memory", answer.m_size);
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

void CmsOwnerFile::OnEmapInfoAnswer(QOVRAMessage* waiting,
                                    const ServerClientModule::ServerMessage& answer) {
  CFLMessage* response = answer.message;
  auto* config = waiting->GetBodyAs<GetConfigInfoMsg>();
  const auto* emap = CFLMessageCast<CFLCUGetEmapInfoResponse>(response);
  if (config == nullptr || emap == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  orb::DFieldCopy(config->m_address, emap->m_ip);
  config->m_port = static_cast<int32_t>(emap->m_port);
  QOVRAMessage::Response(waiting, kReplyOk);
}

}  // namespace Qovra
