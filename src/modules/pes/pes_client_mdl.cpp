/*
 * Keeps the session with one server and translates between its protocol and the host's messages.
 * The constructor ties host commands, answers and pushed requests to their handlers, and the base
 * class calls them. A query's answer is decoded into the body of the message that waits for it,
 * whereas a pushed state or report becomes a new notice posted to the callback module. Channel
 * references in query answers and reports are first translated into ids of the device tree,
 * because the host knows channels only by those.
 */
#include "modules/pes/pes_client_mdl.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "core/pec_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/server/device_channel_lookup.h"
#include "modules/pes/pes_env_fields.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_device_status.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_env.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_set_alarm_host.h"

namespace Qovra {

namespace {

// Every refused answer is 44 (the rows say so), whatever its status.
constexpr ServerClientModule::Shape kPesShape{kModulePes, kReplyPesStatus, kReplyNoPesSession,
                                              kCmdServerDisConnect, PESClientMdl::kLogModule};

// Unit types of the channels the server's references name.
constexpr int32_t kAlarmInUnitType = 3;
constexpr int32_t kDoorUnitType = 7;

constexpr int32_t kDeviceOnline = 1;
constexpr int32_t kDeviceOffline = 2;

// The view ends at the first NUL or at the end of the array, so data that fills the whole field
// without a terminator is still read within bounds. It points into entry and is valid only as long
// as entry lives.
std::string_view EntryData(const CFLEnvInfo& entry) {
  return std::string_view(entry.m_data, strnlen(entry.m_data, sizeof(entry.m_data)));
}

}  // namespace

// Login is the one answer row with a failure handler of its own, because a refusal must also reach
// the link through OnLoginRefused. The lambdas capture this, so the rows must not be called once
// the module is gone.
PESClientMdl::PESClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId)
    : ServerLinkModule(kPesShape, env, serverId, kReplyNoPesSession, userId) {
  SetThreadName(kQueueName);
  SetRows(LoggedInRows(kReplyNoPesSession, m_commands,
                       {
                           {kCmdSetDoorCmd, &PesCommands::HandleSetDoorCmd},
                           {kCmdSetAHost, &PesCommands::HandleSetAHost},
                           {kCmdQueryAHostAbility, &PesCommands::HandleQueryAHostAbility},
                           {kCmdQueryDefInfo, &PesCommands::HandleQueryDefInfo},
                           {kCmdQueryDoorInfo, &PesCommands::HandleQueryDoorInfo},
                       }),
          {
              Answered(
                  CFLCUConnectToDMSRequest::kOperation,
                  [this](QOVRAMessage* w, const ServerMessage&) { OnLoginAnswer(w); },
                  [this](QOVRAMessage*) { m_link.OnLoginRefused(); }),
              Answered(CFLCUEnvQueryRequest::kOperation,
                       [this](QOVRAMessage* w, const ServerMessage& a) { OnEnvQueryAnswer(w, a); }),
              // The commands' answers carry nothing but their status.
              Answered(CFLCUDoorProgramRequest::kOperation, nullptr),
              Answered(CFLCUSetAlarmHostRequest::kOperation, nullptr),
          },
          // Answers nobody waits for.
          {CFLCUHeartBeatRequest::kOperation});
  // The server waits for no answer to its requests.
  AddPushedRows({
      {CFLCUDeviceStatusRequest::kOperation,
       [this](const ServerMessage& r) {
         // The row returns 0 even when the handler drops the request, so a push that cannot be
         // used is not reported as an error.
         OnDeviceStatusRequest(r);
         return 0;
       }},
      {CFLCUEnvReportRequest::kOperation,
       [this](const ServerMessage& r) {
         OnEnvReportRequest(r);
         return 0;
       }},
  });
}

// Stopping belongs here and not in a base destructor: the members that the command and answer
// handlers use are still alive at this point. Inside a destructor the virtual call no longer
// reaches a further derived class.
PESClientMdl::~PESClientMdl() {
  Stop();
  DetachHandler();
  ORB_LOG_INFO(kLogModule, "PESClientMdl::~PESClientMdl serverId[%s]", m_link.ServerId());
}

// The login flag is cleared only after the base class has stopped successfully; on any other
// result this override leaves it alone and passes the result on.
int32_t PESClientMdl::Stop() {
  const int32_t result = ServerLinkModule::Stop();
  if (result == 0) SetLoggedIn(false);
  ORB_LOG_INFO(kLogModule, "PESClientMdl::StopMdl serverId[%s]", m_link.ServerId());
  return result;
}

// With the non-throwing new, a failed allocation yields a null pointer instead of an exception, so
// the caller must check the returned reference.
orb::DRef<QOVRAModule> MakePesClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId) {
  return orb::DRef<QOVRAModule>(new (std::nothrow) PESClientMdl(env, serverId, userId));
}

// Rows are built here so that none can miss the kReplyPesStatus reply for a refusal. A null handle
// is allowed, for answers that carry no data.
ServerClientModule::AnswerRow PESClientMdl::Answered(uint32_t operation, AnswerRow::Handle handle,
                                                     AnswerRow::Failed failed) {
  return Answer(operation, std::move(handle))
      .WithFailed(std::move(failed))
      .WithFailedReply(kReplyPesStatus);
}

void PESClientMdl::Notify(QOVRAMessage* notice) {
  if (notice != nullptr) QOVRAMessage::Post(notice, ModuleOf(kModuleCallback), nullptr, false);
}

// ------------------------------------------------------------------ login

int32_t PESClientMdl::SendLogin() {
  ORB_DCHECK_ON_WORKER(this);
  // No host command stands behind a login, so an empty message is created to play the waiting one;
  // OnLoginAnswer gets it back as its argument.
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdServerLogin);
  if (!login) return -1;
  const uint32_t client = GetSessionId();
  ORB_LOG_INFO(kLogModule, "PESClientSession::SendLoginPdu serverId[%s] ip[%s]", m_link.ServerId(),
               ServerAddr().c_str());
  // The login carries no secret: the server knows the client by its id.
  return SendRequest<CFLCUConnectToDMSRequest>(login.Get(), [client](CFLCUConnectToDMSRequest& r) {
    r.m_clientid = client;
    r.m_extend = 1;
  });
}

void PESClientMdl::OnLoginAnswer(QOVRAMessage* waiting) {
  // The server's session number is not used: requests to it carry 0.
  m_link.OnLoggedIn(0);
  ORB_LOG_INFO(kLogModule, "PESClientMdl login to [%s]", m_link.ServerId());
  // The placeholder has no reply route: nothing is delivered.
  QOVRAMessage::Response(waiting, kReplyOk);
}

void PESClientMdl::Announce(bool loggedIn) {
  ORB_DCHECK_ON_WORKER(this);
  // The host hears of this server only through its commands' results.
  if (!loggedIn)
    ORB_LOG_INFO(kLogModule, "PESClientSession::DealWithNetClose serverId[%s]", m_link.ServerId());
}

// ---------------------------------------------------------------- answers

void PESClientMdl::OnEnvQueryAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  // The three queries share one operation, so the answer alone does not tell which was asked; the
  // body type of the waiting message decides. Decoding comes first, so an unreadable answer is
  // replied to with kReplyBadBody before anything is written into that body.
  CFLCUEnvQueryResponse decoded;
  if (answer.body == nullptr || decoded.DecodeBody(answer.body, answer.length) != 0) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  const std::vector<CFLEnvInfo>& entries = decoded.m_envList;
  if (auto* ability = waiting->GetBodyAs<QueryAHostAbilityMsg>()) {
    // An ability is a single record, read from the first entry, so an answer without data is an
    // error here. The two list queries differ: zero entries give an empty list and kReplyOk.
    if (entries.empty() || entries.front().m_dataLen < 1) {
      QOVRAMessage::Response(waiting, kReplyBadBody);
      return;
    }
    ParseAbilityData(EntryData(entries.front()), ability);
  } else if (auto* areas = waiting->GetBodyAs<QueryDefInfoMsg>()) {
    ReadEntries(entries, kAlarmInUnitType, &areas->m_items, &ParseDefenceData);
  } else if (auto* doors = waiting->GetBodyAs<QueryDoorInfoMsg>()) {
    ReadEntries(entries, kDoorUnitType, &doors->m_items, &ParseDoorData);
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

// Shared by the area and door queries: parse fills one Item from an entry's text and hands back
// the server's channel reference, which is translated here. Item therefore needs an m_channelId
// field. Earlier content of items is replaced.
template <class Item>
void PESClientMdl::ReadEntries(const std::vector<CFLEnvInfo>& entries, int32_t unitType,
                               std::vector<Item>* items,
                               void (*parse)(std::string_view, Item*, std::string*)) const {
  // One record per entry, in order; an entry without data stays zeroed.
  items->assign(entries.size(), Item{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].m_dataLen < 1) continue;
    std::string reference;
    parse(EntryData(entries[i]), &(*items)[i], &reference);
    // Written after parse so that the tree's id is what stays in the field. A record whose
    // reference cannot be translated is kept in the list, unlike a pushed report, which is dropped
    // in that case.
    orb::DFieldCopy((*items)[i].m_channelId, TranslateChannelId(reference, unitType).c_str());
  }
}

// The lambda looks up one device and index in the tree, and an empty result means that no channel
// was found. The Qovra:: qualifier is needed, as the plain name would find this member function
// instead of the free one.
std::string PESClientMdl::TranslateChannelId(std::string_view reference, int32_t unitType) const {
  return Qovra::TranslateChannelId(reference, [this, unitType](const std::string& device,
                                                               int32_t index, std::string* id) {
    // The lookup fills a concrete channel record through its base class. Both casts give
    // references, so record names door or input itself and not a sliced copy. Any unit type other
    // than kDoorUnitType uses the alarm input record.
    DGP::AlarmInChannelInfo input;
    DGP::DoorCtrlChannelInfo door;
    DGP::ChannelInfo& record = unitType == kDoorUnitType ? static_cast<DGP::ChannelInfo&>(door)
                                                         : static_cast<DGP::ChannelInfo&>(input);
    if (!LookupUnitChannel(Env(), device.c_str(), unitType, index, record)) return false;
    *id = record.m_id.c_str();
    return true;
  });
}

// --------------------------------------------------------- server requests

void PESClientMdl::OnDeviceStatusRequest(const ServerMessage& request) {
  // A message of another type casts to null and is dropped without a notice.
  auto* pushed = CFLMessageCast<CFLCUDeviceStatusRequest>(request.message);
  if (pushed == nullptr) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdPecDevStatusNotify);
  auto* body = notice ? notice->GetBodyAs<PecDevStatusNotifyMsg>() : nullptr;
  if (body == nullptr) return;
  // The sequence number is drawn only once the body exists, so a notice that could not be created
  // uses up no number. The two report notices below keep the same order.
  body->m_seq = NextSeq();
  orb::DFieldCopy(body->m_deviceId, pushed->m_id);
  // Only 1 counts as online: a pushed 0, 2 or 5 becomes kDeviceOffline.
  body->m_status = pushed->m_status == 1 ? kDeviceOnline : kDeviceOffline;
  // The tree is updated before the notice is posted, so that a host reacting to the notice does
  // not get ahead of the update. Both use the id and status stored in body and so agree.
  if (Env() != nullptr)
    Env()->GetMainTree()->GetImp()->SetDeviceStatus(body->m_deviceId, body->m_status);
  Notify(notice.Get());
}

// The device type picks the kind of notice, and the subtype then filters it; reports of other
// types or subtypes are dropped silently. The text fields are viewed with strnlen, so they need no
// terminator.
void PESClientMdl::OnEnvReportRequest(const ServerMessage& request) {
  auto* report = CFLMessageCast<CFLCUEnvReportRequest>(request.message);
  if (report == nullptr) return;
  const std::string_view reference(report->m_id, strnlen(report->m_id, sizeof(report->m_id)));
  int32_t message = 0;
  ReadPesDecimal(
      std::string_view(report->m_message, strnlen(report->m_message, sizeof(report->m_message))),
      &message);
  if (report->m_devtype == kReportDoor) {
    if (report->m_subType != kDoorOpenSubType && report->m_subType != kDoorCloseSubType) return;
    // A door the tree does not have is no event the host can place.
    const std::string channel = TranslateChannelId(reference, kDoorUnitType);
    if (channel.empty()) return;
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDCtrlReport);
    auto* body = notice ? notice->GetBodyAs<DCtrlReportMsg>() : nullptr;
    if (body == nullptr) return;
    body->m_seq = NextSeq();
    orb::DFieldCopy(body->m_channelId, channel.c_str());
    // The state comes from the message's number, while the subtype only admits the report: 1 gives
    // 1, and 0 or 7 gives 0.
    body->m_doorState = message == 1 ? 1 : 0;
    body->m_time = report->m_time;
    Notify(notice.Get());
  } else if (report->m_devtype == kReportAlarmHost) {
    if (report->m_subType != kAlarmHostStateSubType && report->m_subType != kAlarmHostBothSubType)
      return;
    // Only a reference to an alarm input of the tree is reported.
    std::string device;
    int32_t index = 0;
    if (!SplitChannelReference(reference, &device, &index)) return;
    const std::string channel = TranslateChannelId(reference, kAlarmInUnitType);
    if (channel.empty()) return;
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdAHostReport);
    auto* body = notice ? notice->GetBodyAs<AHostReportMsg>() : nullptr;
    if (body == nullptr) return;
    body->m_seq = NextSeq();
    // The filter above let just two subtypes through, so the else branch means
    // kAlarmHostBothSubType. Only that one sets m_reportType2.
    if (report->m_subType == kAlarmHostStateSubType) {
      body->m_reportType = 1;
    } else {
      body->m_reportType = 2;
      body->m_reportType2 = 2;
    }
    // Unlike the door state, the number is passed on unchanged, so the host sees values other than
    // 0 and 1 too.
    body->m_reportValue = message;
    body->m_time = report->m_time;
    orb::DFieldCopy(body->m_channelId, channel.c_str());
    Notify(notice.Get());
  }
}

}  // namespace Qovra
