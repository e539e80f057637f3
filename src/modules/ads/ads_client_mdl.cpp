/*
 * Serves one alarm server by filling the base's tables with command, answer and push handlers. A
 * command goes out through AdsAlarmCommands; the answer to a query is written into the body of the
 * message that waited for it, which Response then finishes. Pushed alarms and changes of the
 * connection have no waiting message, so each becomes a new notice posted to the callback module.
 * The login state is kept in m_link, which OnLoginAnswer hands the server's session.
 */
#include "modules/ads/ads_client_mdl.h"

#include <new>
#include <string_view>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_ref_obj.h"
#include "core/alarm_msgs.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/channel_info.h"
#include "modules/server/device_channel_lookup.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_alarm_update.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_query_alarm.h"
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"
#include "protocol/messages/client/cfl_login.h"
#include "protocol/messages/client/cfl_notify_alarm_scheme_change.h"
#include "protocol/messages/client/cfl_report_alarm.h"
#include "protocol/messages/client/cfl_set_alarm_enable.h"

namespace Qovra {

namespace {

// A refused answer reaches the host as the management server's are: an
// error, never success. Requests a lost connection leaves are answered at
// once with the code that names the alarm server (not left to their
// callers' time-outs, and not the device server's code).
constexpr ServerClientModule::Shape kAdsShape{kModuleAds, kReplyCmsStatusBase, kReplyNoAdsSession,
                                              kCmdServerDisConnect, ADSClientMdl::kLogModule};

}  // namespace

// Fills the tables and sends nothing. m_commands is already built when this body runs, so its rows
// can refer to it, and the lambdas hold this, so they must not be called once the module is gone.
ADSClientMdl::ADSClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId)
    : ServerLinkModule(kAdsShape, env, serverId, kReplyNoAdsSession, userId) {
  SetThreadName(kQueueName);
  // Enabling, invalidating and confirming have no answer row here, so no code in this class reads
  // what their answers hold. The two queries have one because their results must reach the host's
  // message; when refused, they reply kReplyAdsQueryFailed. A refused login goes to the link
  // instead.
  SetRows(
      LoggedInRows(kReplyNoAdsSession, m_commands,
                   {
                       {kCmdSetAlarmEnable, &AdsAlarmCommands::HandleSetAlarmEnable},
                       {kCmdQueryAlarmCount, &AdsAlarmCommands::HandleQueryAlarmCount},
                       {kCmdQueryAlarm, &AdsAlarmCommands::HandleQueryAlarm},
                       {kCmdNotifySchemeInvalidate, &AdsAlarmCommands::HandleSchemeInvalidate},
                       {kCmdConfirmAlarm, &AdsAlarmCommands::HandleConfirmAlarm},
                   }),
      {
          Answer(CFLLoginRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnLoginAnswer(w, a); })
              .WithFailed([this](QOVRAMessage*) { m_link.OnLoginRefused(); }),
          Answer(CFLCUQueryAlarmRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnQueryAlarmAnswer(w, a); })
              .WithFailedReply(kReplyAdsQueryFailed),
          Answer(CFLCUQueryAlarmCountRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnQueryAlarmCountAnswer(w, a); })
              .WithFailedReply(kReplyAdsQueryFailed),
      },
      // Answers nobody waits for.
      {CFLCUHeartBeatRequest::kOperation});
  // A report is a request the server starts, so its handler gets no waiting message and returns a
  // code instead.
  AddPushedRows({{CFLReportAlarmRequest::kOperation,
                  [this](const ServerMessage& r) { return OnAlarmReportRequest(r); }}});
}

ADSClientMdl::~ADSClientMdl() {
  // Both calls belong in this body: the handlers use m_commands and m_link, and the members of
  // this class are destroyed as soon as it ends.
  Stop();
  DetachHandler();
  ORB_LOG_INFO(kLogModule, "ADSClientMdl::~ADSClientMdl sessionId[%d]", 0);
}

// Gives an empty reference when the allocation fails, so the caller has to test it before use.
orb::DRef<QOVRAModule> MakeAdsClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId) {
  return orb::DRef<QOVRAModule>(new (std::nothrow) ADSClientMdl(env, serverId, userId));
}

// ------------------------------------------------------------------ login

int32_t ADSClientMdl::SendLogin() {
  ORB_DCHECK_ON_WORKER(this);
  // No host command stands behind a login, so a message is made here to be the one that waits;
  // OnLoginAnswer gets it back with the answer.
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdADSLogin);
  auto* body = login ? login->GetBodyAs<ADSLoginMsg>() : nullptr;
  if (body == nullptr) return -1;
  orb::DFieldCopy(body->m_serverId, m_link.ServerId());
  ORB_LOG_INFO(kLogModule, "ADSClientSession::SendLoginADSPdu serverId[%s] ip[%s]",
               m_link.ServerId(), ServerAddr().c_str());
  // The login carries no credential: the server takes the session as it is.
  return SendRequest<CFLLoginRequest>(login.Get(), [](CFLLoginRequest& r) {
    r.m_Expires = 0;
    r.m_Param = 0;
  });
}

// Runs for an accepted login; a refused one takes the WithFailed step of its row to
// OnLoginRefused.
void ADSClientMdl::OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  ORB_LOG_INFO(kLogModule, "login ads server success.");
  m_link.OnLoggedIn(answer.message->m_session);
  // The login has no reply route: nothing is delivered.
  QOVRAMessage::Response(waiting, kReplyOk);
}

void ADSClientMdl::Announce(bool loggedIn) {
  ORB_DCHECK_ON_WORKER(this);
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdADSCommStatus);
  auto* body = notice ? notice->GetBodyAs<ADSCommStatusMsg>() : nullptr;
  // The method has no result and no waiting caller, so without a notice the change of state goes
  // unreported.
  if (body == nullptr) return;
  body->m_seq = NextSeq();
  orb::DFieldCopy(body->m_serverId, m_link.ServerId());
  orb::DFieldCopy(body->m_serverIp, ServerAddr().c_str());
  // The same notice serves both directions; this field alone tells a login from a loss, and the
  // server id tells which server it concerns.
  body->m_status = loggedIn ? kAdsLoggedIn : kAdsConnectionLost;
  QOVRAMessage::Post(notice.Get(), ModuleOf(kModuleCallback), nullptr, false);
}

// ---------------------------------------------------------------- answers

void ADSClientMdl::OnQueryAlarmAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryAlarmMsg>();
  // An answer without a body is no error: m_items stays as it was in the waiting message, and the
  // reply below is still kReplyOk.
  if (body != nullptr && answer.body != nullptr && answer.length > 0) {
    // Whole records only; every text ends inside its field.
    body->m_items = CFLCUQueryAlarmResponse::Records<AlarmInfoItem>(
        std::string_view(answer.body, static_cast<size_t>(answer.length)));
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

void ADSClientMdl::OnQueryAlarmCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* counted = CFLMessageCast<CFLCUQueryAlarmCountResponse>(answer.message);
  auto* body = waiting->GetBodyAs<QueryAlarmCountMsg>();
  // Unlike the list, a count needs a decoded answer of the right class; without it there is no
  // number to give, so the reply is an error. Either path answers the waiting message exactly
  // once.
  if (counted == nullptr || body == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  body->m_count = counted->m_count;
  QOVRAMessage::Response(waiting, kReplyOk);
}

// ----------------------------------------------------------- pushed alarms

int32_t ADSClientMdl::OnAlarmReportRequest(const ServerMessage& request) {
  CFLReportAlarmRequest alarm;
  // A report without a body counts as -1 and so shares the error path of one that does not decode.
  const int decoded = request.body != nullptr && request.length > 0
                          ? alarm.DecodeBody(request.body, static_cast<uint32_t>(request.length))
                          : -1;
  if (decoded != 0) {
    ORB_LOG_ERROR(kLogModule, "ADSClientMdl::OnAlarmReportRequest : decode failed! nRet[%d].",
                  decoded);
    // The report is dropped, and 0 marks it as dealt with.
    return 0;
  }
  const int32_t type = static_cast<int32_t>(alarm.m_Type);
  const int32_t unitType = AdsAlarmCommands::UnitTypeOfAlarm(type);
  // One record of each kind is at hand, but only the one for this alarm's unit type is filled:
  // type 82 gives unit 3 and alarmIn, type 45 gives unit 7 and door, type 0 gives encoder.
  DGP::EncChannelInfo encoder;
  DGP::AlarmInChannelInfo alarmIn;
  DGP::DoorCtrlChannelInfo door;
  DGP::ChannelInfo* channel = unitType == 3 ? static_cast<DGP::ChannelInfo*>(&alarmIn)
                              : unitType == 7 ? static_cast<DGP::ChannelInfo*>(&door)
                                              : static_cast<DGP::ChannelInfo*>(&encoder);
  // The server names a device and a channel number, while the host knows channel ids; the lookup
  // supplies the id. An alarm for a channel that is not found is dropped with 0 and without a log
  // line.
  if (!LookupUnitChannel(Env(), alarm.m_DeviceID.c_str(), unitType,
                         static_cast<int32_t>(alarm.m_Channel), *channel)) {
    return 0;
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdADSReportAlarm);
  auto* body = notice ? notice->GetBodyAs<ADSReportAlarmMsg>() : nullptr;
  if (body == nullptr) return kReplyNoAlarmData;
  body->m_seq = NextSeq();
  // The id is the tree's, but the device and channel names below are the ones the server sent with
  // the alarm.
  orb::DFieldCopy(body->m_channelId, channel->m_id.c_str());
  orb::DFieldCopy(body->m_deviceName, alarm.m_DeviceName);
  orb::DFieldCopy(body->m_channelName, alarm.m_ChannelName);
  body->m_alarmType = type;
  body->m_status = static_cast<int32_t>(alarm.m_Status);
  body->m_alarmTime = alarm.m_Time;
  body->m_deviceType = static_cast<int32_t>(alarm.m_DeviceType);
  orb::DFieldCopy(body->m_coding, alarm.m_Coding);
  body->m_alarmLevel = static_cast<int32_t>(alarm.m_AlarmLevel);
  orb::DFieldCopy(body->m_message, alarm.m_Message);
  orb::DFieldCopy(body->m_alarmId, alarm.m_AlarmID);
  // An empty block needs no copy and counts as done. If the alarm data cannot be copied, the
  // picture is not tried.
  const bool copied =
      (alarm.m_alarmData.empty() ||
       body->m_data.Assign(alarm.m_alarmData.data(), static_cast<uint32_t>(alarm.m_alarmData.size()))) &&
      (alarm.m_picture.empty() ||
       body->m_picture.Assign(alarm.m_picture.data(), static_cast<uint32_t>(alarm.m_picture.size())));
  // Without both blocks nothing is posted: the host gets a whole alarm or none.
  if (!copied) return kReplyNoAlarmData;
  // Posted last, once every field is filled.
  QOVRAMessage::Post(notice.Get(), ModuleOf(kModuleCallback), nullptr, false);
  return 0;
}

}  // namespace Qovra
