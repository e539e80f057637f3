/*
 * Keeps the client's session with one DMS server, passes camera, alarm-input and device commands
 * to it, and turns what comes back into replies and notices. The constructor fills the dispatch
 * tables, so control enters through their rows and handlers rather than by direct calls. A
 * command's message waits while its request is out; the answer handler writes the result into that
 * same message's body and releases it with Response. What the server pushes by itself becomes a
 * new message that Notify posts to the callback module. The login state and server id live in
 * m_link: SendLogin starts a login, OnLoginAnswer records it, and ServesCommand accepts nothing
 * until that has happened.
 */
#include "modules/dms/dms_client_mdl.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_str.h"
#include "base/d_ref_obj.h"
#include "core/gbt_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/server_conn_msgs.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/server/device_channel_lookup.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_device_status.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_cu_ptz_arrange.h"
#include "protocol/messages/client/cfl_cu_ptz_notify.h"
#include "protocol/messages/extended/cfl_option.h"
#include "protocol/messages/extended/cfl_option_message.h"

namespace Qovra {

namespace {

constexpr ServerClientModule::Shape kDmsShape{kModuleDms, kReplyDmsStatusBase, kReplyNoDmsSession,
                                              kCmdDisConnectToDms, DMSClientMdl::kLogModule};

// The device's alarm inputs are unit 0 of unit type 3.
constexpr int32_t kAlarmInUnitType = 3;
// "Channel" of an alarm-input report: its first three characters count.
constexpr size_t kReportChannelDigits = 3;

// The three body families each carry a server id of their own, so the body is tried against one
// after the other. A null body or one of another family gives null, which ServesCommand takes as
// "not for this server". The result is the body's own field, not a copy, and must not be used
// after the message is gone.
const char* ServerIdOf(const QOVRACBMessage* body) {
  if (auto* ptz = dynamic_cast<const ServerBaseMsg*>(body)) return ptz->m_serverId;
  if (auto* ivs = dynamic_cast<const IntelligentBaseMsg*>(body)) return ivs->m_serverId;
  if (auto* gbt = dynamic_cast<const GBTBaseMsg*>(body)) return gbt->m_serverId;
  return nullptr;
}

// The option document of a message as received (a large body is gathered
// by the parser, not by the message's decoder).
CFLOption ReadOption(const ServerClientModule::ServerMessage& message) {
  CFLOption option;
  // Without a body the option stays as constructed. Callers notice this by a name that matches
  // none of theirs or by a required key that is missing.
  if (message.body != nullptr && message.length > 0) {
    option.FromXml(message.body, static_cast<size_t>(message.length));
  }
  return option;
}

template <size_t N>
void CopyOptionValue(char (&field)[N], const CFLOption& option, const char* key) {
  orb::DFieldCopy(field, option.Get(key));
}

// A key of an option answer and the field its value is copied into.
struct OptionKey {
  // The entry only points at the key and at the message's field, so a list of them is good for the
  // one copy call it is built for and must not be kept.
  const char* key;
  char* field;
  size_t size;
};
// Takes the size from the array type, so fields of different widths can stand in one list without
// a size written by hand. A plain pointer does not compile here.
template <size_t N>
OptionKey KeyInto(const char* key, char (&field)[N]) {
  return {key, field, N};
}

// Copies the required keys in order, then the optional ones that are
// present. A missing required key is named in the error text and ends the
// copy with false; what was copied before it stays.
bool CopyOptionKeys(const CFLOption& option, GBTBaseMsg& body, std::initializer_list<OptionKey> required,
                    std::initializer_list<OptionKey> optional) {
  for (const OptionKey& k : required) {
    // Presence is tested on the parameter map and not on the copied text, so a key sent with an
    // empty value counts as present. If "Record" is missing from a status answer, "AlarmNum" is
    // already copied, the text reads "GetParam Record is NULL" and "DeviceTime" is not looked at.
    if (option.Parameters().count(k.key) == 0) {
      orb::DSnprintf(body.m_errorText, static_cast<int32_t>(sizeof(body.m_errorText)),
                     "GetParam %s is NULL", k.key);
      return false;
    }
    orb::DFieldCopy(k.field, k.size, option.Get(k.key));
  }
  for (const OptionKey& k : optional) orb::DFieldCopy(k.field, k.size, option.Get(k.key));
  return true;
}

// The order of the required keys decides which one the error text names: an answer lacking both
// "DeviceTime" and "Online" is reported for "DeviceTime". Only two alarm inputs are read, and both
// may be absent.
bool FillDeviceStatusInfo(GetDeviceStatusInfoMsg& s, const CFLOption& option) {
  return CopyOptionKeys(option, s,
                        {KeyInto("AlarmNum", s.m_alarmNum), KeyInto("Record", s.m_record),
                         KeyInto("DeviceTime", s.m_deviceTime), KeyInto("Status", s.m_status),
                         KeyInto("DevId", s.m_devId), KeyInto("Online", s.m_online)},
                        {KeyInto("AlarmId1", s.m_alarmId1), KeyInto("AlarmStatus1", s.m_alarmStatus1),
                         KeyInto("AlarmId2", s.m_alarmId2), KeyInto("AlarmStatus2", s.m_alarmStatus2)});
}

// "Record" is optional here although the status query requires it. Moving a key from the second
// list to the first turns answers that lack it from a success into kReplyBadBody.
bool FillDeviceInfo(GetDeviceInfoMsg& i, const CFLOption& option) {
  return CopyOptionKeys(option, i,
                        {KeyInto("DevId", i.m_devId), KeyInto("DevType", i.m_devType),
                         KeyInto("Manu", i.m_manu), KeyInto("Model", i.m_model),
                         KeyInto("Firmware", i.m_firmware), KeyInto("MaxCamera", i.m_maxCamera),
                         KeyInto("MaxAlarm", i.m_maxAlarm), KeyInto("DiskNum", i.m_diskNum),
                         KeyInto("DiskTotal", i.m_diskTotal), KeyInto("DiskUsed", i.m_diskUsed),
                         KeyInto("DiskRemained", i.m_diskRemained)},
                        {KeyInto("Encode", i.m_encode), KeyInto("Record", i.m_record)});
}

}  // namespace

DMSClientMdl::DMSClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId,
                           const char* userName)
    : ServerLinkModule(kDmsShape, env, serverId, kReplyNoDmsSession, userId),
      m_userName(userName != nullptr ? userName : "") {
  SetThreadName(kQueueName);
  // Three tables go in together: the commands served by m_commands, the answers by operation, and
  // the operations whose answers are dropped. The handlers capture this, so none may run once the
  // module is gone. The lock command has no answer handler, just one for a refusal, because a
  // granted lock brings nothing to copy.
  SetRows(
      LoggedInRows(kReplyNoDmsSession, m_commands,
                   {
                       {kCmdPtzDirection, &DmsCommands::HandlePtzDirection},
                       {kCmdPtzCameraOperation, &DmsCommands::HandleCameraOperation},
                       {kCmdPtzSit, &DmsCommands::HandlePtzSit},
                       {kCmdPtzLockCamera, &DmsCommands::HandleLockCamera},
                       {kCmdPtzOpenOper, &DmsCommands::HandlePtzOpenOper},
                       {kCmdPtzPrePointOper, &DmsCommands::HandlePrePointOper},
                       {kCmdPtzCtrlOut, &DmsCommands::HandleCtrlOut},
                       {kCmdQueryAlarmIn, &DmsCommands::HandleQueryAlarmIn},
                       {kCmdAlarmInEnable, &DmsCommands::HandleAlarmInEnable},
                       {kCmdGetIvsRule, &DmsCommands::HandleGetIvsRule},
                       {kCmdQueryPersonCount, &DmsCommands::HandleQueryPersonCount},
                       {kCmdQueryPersonCountByPage, &DmsCommands::HandleQueryPersonCountByPage},
                       {kCmdStopQueryPersonCount, &DmsCommands::HandleStopQueryPersonCount},
                       {kCmdIntelligentManualTrack, &DmsCommands::HandleManualTrack},
                   }),
      {
          Answer(CFLCUConnectToDMSRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnLoginAnswer(w, a); })
              .WithFailed([this](QOVRAMessage*) { m_link.OnLoginRefused(); }),
          Answer(CFLCUGetIVSRuleRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnIvsRuleAnswer(w, a); }),
          Answer(
              CFLCUStartQueryPersonCountRequest::kOperation,
              [this](QOVRAMessage* w, const ServerMessage& a) { OnStartPersonCountAnswer(w, a); }),
          Answer(CFLCUQueryPersonCountRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnPersonCountAnswer(w, a); }),
          Answer(CFLOptionRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnOptionAnswer(w, a); })
              .WithRefused(
                  [this](QOVRAMessage* w, const ServerMessage& a) { OnOptionRefused(w, a); }),
          Answer(CFLCUPtzArrangeRequest::kOperation, nullptr)
              .WithRefused(
                  [this](QOVRAMessage* w, const ServerMessage& a) { OnLockRefused(w, a); }),
      },
      // Answers nobody waits for.
      {CFLCUHeartBeatRequest::kOperation});
  // These commands share one handler and differ in the option name sent and the key their value
  // travels under, so a further command of this kind needs just a row. "AdjustTime" sends its
  // value as "Time", the others as "SN".
  AddRows(
      {
          OptionRow(kCmdAdjustTime, "AdjustTime", "Time"),
          OptionRow(kCmdGetDeviceStatusInfo, "DeviceStatusInfo", "SN"),
          OptionRow(kCmdGetDeviceInfo, "DeviceInfo", "SN"),
          OptionRow(kCmdStartManualRecord, "DeviceManuRecord", "SN"),
          OptionRow(kCmdStopManualRecord, "StopManuRecord", "SN"),
          OptionRow(kCmdDeviceRecovery, "DeviceRecovery", "SN"),
          OptionRow(kCmdStopRecovery, "StopRecovery", "SN"),
          OptionRow(kCmdDeviceAlarmReset, "DeviceAlarmReset", "SN"),
          OptionRow(kCmdDeviceReboot, "DeviceReboot", "SN"),
      },
      {});
  // The option operation is also in the answer table: there it is the reply to a command of ours,
  // here a message the server starts itself. The handlers return nothing and the rows return 0, so
  // a push that cannot be read is dropped without being reported as a failure.
  AddPushedRows({
      {CFLCUDeviceStatusRequest::kOperation,
       [this](const ServerMessage& r) {
         OnDeviceStatusRequest(r);
         return 0;
       }},
      {CFLCUPtzNotifyRequest::kOperation,
       [this](const ServerMessage& r) {
         OnPtzNotifyRequest(r);
         return 0;
       }},
      {CFLOptionRequest::kOperation,
       [this](const ServerMessage& r) {
         OnOptionRequest(r);
         return 0;
       }},
  });
}

// Stopping belongs in this destructor and not in a base class's: m_userName and the other members
// of this class are destroyed as soon as this body ends, and a handler still running would then
// use them.
DMSClientMdl::~DMSClientMdl() {
  Stop();
  DetachHandler();
  ORB_LOG_INFO(kLogModule, "DMSClientMdl::~DMSClientMdl sessionid[%d]", 0);
}

// With nothrow, a failed allocation of the module gives an empty reference instead of an
// exception, so the caller has to test the result.
orb::DRef<QOVRAModule> MakeDmsClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId, const char* userName) {
  return orb::DRef<QOVRAModule>(new (std::nothrow)
                                    DMSClientMdl(env, serverId, userId, userName));
}

// ---------------------------------------------------------------- routing

bool DMSClientMdl::ServesCommand(QOVRAMessage* msg) const {
  // Decides whether a command is meant for this module when several servers may be connected. The
  // login is part of the test, so while the session is down even a command with the right id is
  // declined. A new command body must belong to a family ServerIdOf knows, or it is never accepted
  // here.
  const char* serverId = ServerIdOf(msg->GetBody());
  if (serverId == nullptr || !IsLoggedIn()) return false;
  char id[31] = {};
  orb::DFieldCopy(id, serverId);
  return std::strcmp(id, m_link.ServerId()) == 0;
}

ServerClientModule::RequestRow DMSClientMdl::OptionRow(int32_t cmdId, const char* name,
                                                       const char* valueKey) {
  // The lambda keeps name and valueKey as bare pointers for as long as the row exists. The
  // constructor passes string literals, which live that long; the text of a temporary string would
  // not.
  return LoggedInRow(cmdId, kReplyNoDmsSession, [this, name, valueKey](QOVRAMessage* msg) {
    return m_commands.HandleDeviceOption(msg, name, valueKey);
  });
}

// Posted without a reply queue, as nobody waits for the outcome. Null is accepted and ignored.
void DMSClientMdl::Notify(QOVRAMessage* notice) {
  if (notice != nullptr) QOVRAMessage::Post(notice, ModuleOf(kModuleCallback), nullptr, false);
}

// ------------------------------------------------------------------ login

int32_t DMSClientMdl::SendLogin() {
  ORB_DCHECK_ON_WORKER(this);
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdConnectToDms);
  auto* body = login ? login->GetBodyAs<ConnectToDmsMsg>() : nullptr;
  // No request has gone out at this point, so OnLoginAnswer will not run for this attempt and -1
  // is the only sign of the failure.
  if (body == nullptr) return -1;
  orb::DFieldCopy(body->m_serverId, m_link.ServerId());
  orb::DFieldCopy(body->m_serverIp, ServerAddr().c_str());
  // The id the server will know this client by is the module's own session id. It is not the
  // session the server hands out in its answer, which OnLoginAnswer stores in m_link.
  const uint32_t client = GetSessionId();
  // The login carries no secret: the server knows the client by its id.
  return SendRequest<CFLCUConnectToDMSRequest>(login.Get(), [&](CFLCUConnectToDMSRequest& r) {
    r.m_clientid = client;
    r.m_extend = 1;
    orb::DFieldCopy(r.m_clientname, m_userName.c_str());
    r.m_token = 0;
  });
}

void DMSClientMdl::OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* login = CFLMessageCast<CFLCUConnectToDMSResponse>(answer.message);
  // An answer that cannot be read counts as a refused login. The link has to be told as well as
  // the waiting message, or it would go on expecting a result.
  if (login == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    m_link.OnLoginRefused();
    return;
  }
  m_link.OnLoggedIn(login->m_session);
  ORB_LOG_INFO(kLogModule, "DMSClientMdl login to [%s] session[%u]", m_link.ServerId(),
               login->m_session);
  // The login has no reply route: nothing is delivered.
  QOVRAMessage::Response(waiting, kReplyOk);
}

void DMSClientMdl::Announce(bool loggedIn) {
  ORB_DCHECK_ON_WORKER(this);
  // Just the loss of the session is announced; a successful login ends here without a notice.
  if (loggedIn) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDisConnectToDms);
  auto* body = notice ? notice->GetBodyAs<DisConnectToDmsMsg>() : nullptr;
  if (body == nullptr) return;
  orb::DFieldCopy(body->m_serverId, m_link.ServerId());
  orb::DFieldCopy(body->m_serverIp, ServerAddr().c_str());
  ORB_LOG_INFO(kLogModule, "DMSClientMdl connection to [%s] lost", m_link.ServerId());
  Notify(notice.Get());
}

// ---------------------------------------------------------------- answers

void DMSClientMdl::OnIvsRuleAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  if (auto* body = waiting->GetBodyAs<GetIvsRuleMsg>()) {
    // The rule document is handed on as received, without parsing. An empty answer is a success
    // that leaves m_rule as it was; kReplyNoAlarmData is returned when the bytes could not be
    // stored.
    if (answer.body != nullptr && answer.length > 0 &&
        !body->m_rule.Assign(answer.body, static_cast<uint32_t>(answer.length))) {
      QOVRAMessage::Response(waiting, kReplyNoAlarmData);
      return;
    }
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

// Starting a count brings no records, just their number and the server's query session. The
// records come page by page through OnPersonCountAnswer.
void DMSClientMdl::OnStartPersonCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* started = CFLMessageCast<CFLCUStartQueryPersonCountResponse>(answer.message);
  auto* body = waiting->GetBodyAs<QueryPersonCountMsg>();
  if (started == nullptr || body == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  body->m_count = static_cast<int32_t>(started->m_count);
  body->m_querySession = static_cast<int32_t>(started->m_querySession);
  QOVRAMessage::Response(waiting, kReplyOk);
}

void DMSClientMdl::OnPersonCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryPersonCountByPageMsg>();
  CFLCUQueryPersonCountResponse page;
  if (body == nullptr || answer.body == nullptr ||
      CFLCUQueryPersonCountResponse::DecodeBody(answer.body, &page, answer.length) != 0) {
    // A page that cannot be read still releases its caller.
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // Each answer replaces the records, so a message body that is used for a second page does not
  // keep those of the first.
  body->m_records.clear();
  body->m_records.reserve(page.m_personList.size());
  for (const CFLPersonCount& person : page.m_personList) {
    PersonCountInfo record;
    record.m_channel = person.m_channel;
    orb::DFieldCopy(record.m_ruleName, person.m_ruleName);
    record.m_startTime = static_cast<int32_t>(person.m_startTime);
    record.m_endTime = static_cast<int32_t>(person.m_endTime);
    record.m_enteredSubTotal = person.m_enteredSubTotal;
    record.m_exitedSubTotal = person.m_exitedSubtotal;
    record.m_avgInside = person.m_avgInside;
    record.m_maxInside = person.m_maxInside;
    body->m_records.push_back(record);
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

// Works in three steps that do not depend on each other: a report of an alarm input is delivered
// by option name, a query is filled by the type of the waiting body, and the waiting message is
// released. A command such as a reboot matches neither query, so complete stays true and it gets
// kReplyOk.
void DMSClientMdl::OnOptionAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  const CFLOption option = ReadOption(answer);
  if (option.m_name == "AlarmInEnableReport") {
    DeliverAlarmInReport(option, 1);
  } else if (option.m_name == "AlarmInDisableReport") {
    DeliverAlarmInReport(option, 0);
  }
  // The two queries are filled from their answer; one that lacks a key
  // they need (another option, an empty or unreadable body) is no success.
  bool complete = true;
  if (auto* status = waiting->GetBodyAs<GetDeviceStatusInfoMsg>()) {
    complete = FillDeviceStatusInfo(*status, option);
  } else if (auto* info = waiting->GetBodyAs<GetDeviceInfoMsg>()) {
    complete = FillDeviceInfo(*info, option);
  }
  if (!complete) {
    // complete is false only after one of the two fills has run, and both of their bodies are
    // GBTBaseMsg bodies, so the error text read here exists and names the missing key.
    ORB_LOG_ERROR(kLogModule, "DMSClientMdl option answer [%.63s]: %s", option.m_name.c_str(),
                  waiting->GetBodyAs<GBTBaseMsg>()->m_errorText);
  }
  QOVRAMessage::Response(waiting, complete ? kReplyOk : kReplyBadBody);
}

// Adds details to a refusal and sends no reply itself, unlike the answer handlers. Calling
// Response here as well would risk releasing the message twice. If either cast fails, the body
// stays as it was.
void DMSClientMdl::OnLockRefused(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* refused = CFLMessageCast<CFLCUPtzArrangeResponse>(answer.message);
  auto* body = waiting->GetBodyAs<PtzLockCameraMsg>();
  if (refused == nullptr || body == nullptr) return;
  // Who holds the lock.
  orb::DFieldCopy(body->m_clientName, refused->m_clientname);
  body->m_level = refused->m_level;
}

void DMSClientMdl::OnOptionRefused(QOVRAMessage* waiting, const ServerMessage& answer) {
  // Only the device commands have a reply text; the alarm-input bodies
  // begin with the server id, which the phrase must not overwrite.
  auto* body = waiting->GetBodyAs<GBTBaseMsg>();
  auto* refused = CFLMessageCast<CFLMessageResponse>(answer.message);
  if (body == nullptr || refused == nullptr) return;
  orb::DFieldCopy(body->m_errorText, refused->Http().m_reason);
}

// --------------------------------------------------------- server requests

void DMSClientMdl::OnDeviceStatusRequest(const ServerMessage& request) {
  auto* pushed = CFLMessageCast<CFLCUDeviceStatusRequest>(request.message);
  if (pushed == nullptr) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDevStatusNotify);
  auto* body = notice ? notice->GetBodyAs<DevStatusNotifyMsg>() : nullptr;
  if (body == nullptr) return;
  orb::DFieldCopy(body->m_deviceId, pushed->m_id);
  // Exactly 1 means online; 0, 2 or any other value is passed on as offline. The CMS path differs:
  // it forwards the low byte of its parameter unchanged.
  body->m_status = pushed->m_status == 1 ? kDeviceOnline : kDeviceOffline;
  Notify(notice.Get());
}

void DMSClientMdl::OnPtzNotifyRequest(const ServerMessage& request) {
  auto* pushed = CFLMessageCast<CFLCUPtzNotifyRequest>(request.message);
  if (pushed == nullptr) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdPtzNotify);
  // A failed allocation skips the notice but does not return, because the server must still get
  // its answer below. An unreadable push has already left above, as there is no request to build a
  // response from.
  if (auto* body = notice ? notice->GetBodyAs<PtzNotifyMsg>() : nullptr) {
    body->m_msgType = static_cast<uint8_t>(pushed->m_msgtype);
    orb::DFieldCopy(body->m_deviceId, pushed->m_id);
    body->m_channelNo = static_cast<int32_t>(pushed->m_channelno);
    orb::DFieldCopy(body->m_clientName, pushed->m_clientname);
    body->m_level = pushed->m_level;
    Notify(notice.Get());
  }
  // The only push the server waits an answer for; it goes back on the
  // connection the push came on, the module's one.
  SendPdu(CFLMessage::CreateResponse(*pushed));
}

// Pushed options are told apart by name, and a name not listed here is ignored. The two
// alarm-input reports can also arrive as answers, so OnOptionAnswer has the same two branches; a
// change to one belongs in the other too.
void DMSClientMdl::OnOptionRequest(const ServerMessage& request) {
  const CFLOption option = ReadOption(request);
  if (option.m_name == "AlarmInEnableReport") {
    DeliverAlarmInReport(option, 1);
  } else if (option.m_name == "AlarmInDisableReport") {
    DeliverAlarmInReport(option, 0);
  } else if (option.m_name == "DeviceAlarm") {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdGbtDeviceAlarmNotify);
    auto* body = notice ? notice->GetBodyAs<GbtDeviceAlarmNotifyMsg>() : nullptr;
    if (body == nullptr) return;
    CopyOptionValue(body->m_devId, option, "DevId");
    CopyOptionValue(body->m_alarmPriority, option, "AlarmPriority");
    CopyOptionValue(body->m_alarmTime, option, "AlarmTime");
    CopyOptionValue(body->m_alarmMethod, option, "AlarmMethod");
    CopyOptionValue(body->m_alarmDescription, option, "AlarmDescription");
    CopyOptionValue(body->m_longitude, option, "Longitude");
    CopyOptionValue(body->m_latitude, option, "Latitude");
    body->m_kind = kMsgKindNotify;
    Notify(notice.Get());
  }
}

// The server names an alarm input by device and number, while the host is told the channel id from
// the device tree, so the report is translated first. A report that cannot be translated is
// dropped without a notice.
void DMSClientMdl::DeliverAlarmInReport(const CFLOption& option, uint8_t enabled) {
  char devId[64] = {};
  orb::DFieldCopy(devId, option.Get("DevId"));
  // Room for three characters and the terminator: "012345" is cut to "012" and gives 12, and "7"
  // gives 7.
  char digits[kReportChannelDigits + 1] = {};
  orb::DFieldCopy(digits, option.Get("Channel"));
  char* end = nullptr;
  // Base 10 is given explicitly so that leading zeros do not select octal: "010" is 10, not 8.
  // Text without a leading number leaves end at digits and is dropped, as is "-1"; "12a" still
  // counts as 12.
  const long index = std::strtol(digits, &end, 10);
  if (end == digits || index < 0) return;
  DGP::AlarmInChannelInfo channel;
  // The tree must already hold the device and its alarm input. A report that comes before the tree
  // is loaded finds no channel and is not kept for later.
  if (!LookupUnitChannel(Env(), devId, kAlarmInUnitType, static_cast<int32_t>(index), channel)) {
    return;
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdAlarmInReport);
  auto* body = notice ? notice->GetBodyAs<AlarmInReportMsg>() : nullptr;
  if (body == nullptr) return;
  orb::DFieldCopy(body->m_channelId, channel.m_id.c_str());
  body->m_enabled = enabled;
  Notify(notice.Get());
}

}  // namespace Qovra
