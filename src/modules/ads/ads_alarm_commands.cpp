/*
 * Turns the host's alarm commands into requests to the alarm server. The two queries share
 * SendAlarmQuery: the unit type is read out of the channel id, the matching record is looked up in
 * the main device tree, and the request is filled from that record plus a lambda for the pairs
 * that differ. Confirming takes the unit type from the alarm type instead, and enabling builds its
 * request by hand because it carries a whole document. A handler returns either its own refusal,
 * given before anything is sent, or the code of the send.
 */
#include "modules/ads/ads_alarm_commands.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "core/alarm_msgs.h"
#include "core/qovra_codes.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "protocol/messages/client/cfl_cu_alarm_update.h"
#include "protocol/messages/client/cfl_cu_query_alarm.h"
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"
#include "protocol/messages/client/cfl_notify_alarm_scheme_change.h"
#include "protocol/messages/client/cfl_secret.h"
#include "protocol/messages/client/cfl_set_alarm_enable.h"

namespace Qovra {

namespace {

// The type part of a channel id has to be one of these three; RecordOf and AlarmTypeFits refuse
// the rest, the -1 of a malformed id included.
constexpr int32_t kEncoderUnit = 1;
constexpr int32_t kAlarmInUnit = 3;
constexpr int32_t kDoorUnit = 7;
// The scheme notice's "State" of an invalidated scheme.
constexpr uint32_t kSchemeInvalidated = 2;

bool IsAlarmInType(int32_t type) { return type == 2 || (type >= 81 && type <= 84); }
// Both bounds count: 40 and 70 are door types, while 39 and 71 fall through to the encoder in
// UnitTypeOfAlarm.
bool IsDoorType(int32_t type) { return type >= 40 && type <= 70; }

// The unit type of a channel id "<device>$<type>$<unit>$<index>", read from
// the end (a device id may hold "$"); -1 when the id has no such parts.
int32_t UnitTypeOfChannelId(const char* id) {
  const std::string text = id;
  size_t end = text.size();
  // Positions of the last three "$", the last one first. In "D$1$0$5" they are 5, 3 and 1, so the
  // type is the text between cut[2] and cut[1], here "1".
  size_t cut[3] = {};
  for (size_t& at : cut) {
    // With end at 0, end - 1 would wrap to npos and rfind would search the whole text again. An
    // empty id, or one whose leading "$" was just found, stops here.
    if (end == 0) return -1;
    at = text.rfind('$', end - 1);
    if (at == std::string::npos) return -1;
    end = at;
  }
  const std::string type = text.substr(cut[2] + 1, cut[1] - cut[2] - 1);
  char* stop = nullptr;
  const long value = std::strtol(type.c_str(), &stop, 10);
  // strtol yields 0 for an empty text and stops at the first character it cannot use, so both an
  // empty part and "3x" have to be refused here.
  if (type.empty() || *stop != '\0') return -1;
  return static_cast<int32_t>(value);
}

// The record of the kind unitType names.
std::unique_ptr<DGP::ChannelInfo> RecordOf(int32_t unitType) {
  switch (unitType) {
    case kEncoderUnit:
      return std::make_unique<DGP::EncChannelInfo>();
    case kAlarmInUnit:
      return std::make_unique<DGP::AlarmInChannelInfo>();
    case kDoorUnit:
      return std::make_unique<DGP::DoorCtrlChannelInfo>();
    default:
      return nullptr;
  }
}

bool Lookup(QOVRAModuleEnv* env, const char* channelId, DGP::ChannelInfo& record) {
  // An empty id is refused before the tree is asked; only a 0 from GetChannelInfo counts as found.
  return env != nullptr && channelId[0] != '\0' &&
         env->GetMainTree()->GetImp()->GetChannelInfo(channelId, &record) == 0;
}

// Whether a query's alarm type fits the kind of channel it names.
bool AlarmTypeFits(int32_t unitType, int32_t alarmType) {
  switch (unitType) {
    case kEncoderUnit:
      // Looser than UnitTypeOfAlarm: an encoder channel may also be queried for types 40 to 70 and
      // 81 to 84; only 2 is refused.
      return alarmType != 2;
    case kAlarmInUnit:
      // Type 0 passes for an alarm input, as it does for an encoder, but not for a door.
      return alarmType == 0 || IsAlarmInType(alarmType);
    case kDoorUnit:
      return IsDoorType(alarmType);
    default:
      return false;
  }
}

// The channel of an alarm query: 0 and the record filled, or the reply.
int32_t QueryChannel(QOVRAModuleEnv* env, const AlarmQueryInfo& query,
                     std::unique_ptr<DGP::ChannelInfo>& record) {
  const int32_t unitType = UnitTypeOfChannelId(query.m_channelId);
  record = RecordOf(unitType);
  // The null test comes first because RecordOf gives nothing for a unit type other than 1, 3 or 7,
  // and Lookup takes a reference.
  if (!record || !Lookup(env, query.m_channelId, *record)) return kReplyChannelUnknown;
  return AlarmTypeFits(unitType, query.m_alarmType) ? kReplyOk : kReplyAlarmTypeMismatch;
}

// The request's times are the low 32 bits of the query's.
uint32_t Low32(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }

// The pairs both alarm queries share.
template <class Request>
void FillQuery(Request& r, uint32_t user, const DGP::ChannelInfo& channel, const AlarmQueryInfo& q) {
  // Device id and channel number come from the tree's record, not from the text of the channel id.
  // The alarm type is left to the caller's fill, since the two requests hold it in different
  // fields.
  r.m_userId = user;
  orb::DFieldCopy(r.m_devid, channel.m_devId.c_str());
  r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
  r.m_startTime = Low32(q.m_startTime);
  r.m_endtime = Low32(q.m_endTime);
  r.m_alarmLevel = static_cast<uint32_t>(q.m_alarmLevel);
  r.m_source = static_cast<uint32_t>(q.m_source);
  r.m_devtype = static_cast<uint32_t>(q.m_deviceType);
}

// An alarm query to the channel it names, with the pairs both queries
// share; fill writes the rest.
template <class Request, size_t N, class Fill>
int32_t SendAlarmQuery(ServerClientModule& module, QOVRAMessage* msg, const AlarmQueryInfo& q,
                       const char (&planName)[N], Fill&& fill) {
  std::unique_ptr<DGP::ChannelInfo> channel;
  const int32_t fits = QueryChannel(module.Env(), q, channel);
  // A query that does not fit ends here with its own code, before a request is built.
  if (fits != kReplyOk) return fits;
  // The form carries the plan name as it stands.
  if (!CFLCredentialFits(planName)) return kReplyNotEncodable;
  const uint32_t user = module.GetSessionId();
  // Everything is captured by reference, the record on this stack frame included, so the lambda
  // must run before SendRequest returns and must not be kept.
  return module.SendRequest<Request>(msg, [&](Request& r) {
    FillQuery(r, user, *channel, q);
    orb::DFieldCopy(r.m_planname, planName);
    fill(r);
  });
}

}  // namespace

// Has an answer for any value: 83 gives 3, 70 gives 7, and 0, 71 or a negative type gives 1.
// RecordOf therefore has a record for each result.
int32_t AdsAlarmCommands::UnitTypeOfAlarm(int32_t alarmType) {
  if (IsAlarmInType(alarmType)) return kAlarmInUnit;
  if (IsDoorType(alarmType)) return kDoorUnit;
  return kEncoderUnit;
}

int32_t AdsAlarmCommands::HandleSetAlarmEnable(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SetAlarmEnableMsg>();
  if (body == nullptr) return kReplyNoBody;
  // This handler does not go through SendRequest, so it draws the sequence number itself; the
  // address, the parking and the log line must all use the same one.
  const int32_t seq = m_module.NextSeq();
  auto* request = new (std::nothrow) CFLSetAlarmEnableRequest();
  if (request == nullptr) return ServerSession::kSendFailed;
  // Holds a reference for the rest of the method, so the early returns below release the request.
  orb::DRef<CFLMessage> hold(request);
  m_module.AddressRequest(request, seq);
  const auto* document = reinterpret_cast<const uint8_t*>(body->m_document.Data());
  if (request->EncodeBody(document, body->m_document.Length()) != 0) return kReplyNotEncodable;
  // "size=<n>&xml=" and the document; a long one goes after the head.
  std::string wire(request->BodyPrefix());
  wire.append(request->Document());
  // The length is handed on as an int32_t, and a longer text would not survive the cast below.
  if (wire.size() > static_cast<size_t>(INT32_MAX)) return kReplyNotEncodable;
  const int32_t sent = m_module.SendAndPark(request, seq, msg, wire.data(),
                                            static_cast<int32_t>(wire.size()));
  // Logged for a failed send too; sent then shows the send's code.
  ORB_LOG_INFO(m_module.LogName(), "ADSClientSession::HandleSetAlarmEnable sequence[%d] ip[%s] sent[%d]",
               seq, m_module.ServerAddr().c_str(), sent);
  return sent;
}

int32_t AdsAlarmCommands::HandleSchemeInvalidate(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<NotifySchemeInvalidateMsg>();
  if (body == nullptr) return kReplyNoBody;
  ORB_LOG_INFO(m_module.LogName(), "ADSClientSession::HandleSchemeInvalidate schemeID[%lld]",
               static_cast<long long>(body->m_schemeId));
  return m_module.SendRequest<CFLNotifyAlarmSchemeChangeRequest>(
      msg, [&](CFLNotifyAlarmSchemeChangeRequest& r) {
        r.m_SchemeID = body->m_schemeId;
        r.m_NotifyType = static_cast<uint32_t>(body->m_notifyType);
        // The state is fixed for this command; the host chooses only the scheme and the notify
        // type.
        r.m_State = kSchemeInvalidated;
      });
}

int32_t AdsAlarmCommands::HandleQueryAlarmCount(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryAlarmCountMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendAlarmQuery<CFLCUQueryAlarmCountRequest>(
      m_module, msg, body->m_query, body->m_planName, [&](CFLCUQueryAlarmCountRequest& r) {
        // The alarm type has a field of its own here because m_type holds the query type. In
        // HandleQueryAlarm it is m_type that holds the alarm type.
        r.m_alarmtype = static_cast<uint32_t>(body->m_query.m_alarmType);
        r.m_type = static_cast<uint32_t>(body->m_queryType);
      });
}

int32_t AdsAlarmCommands::HandleQueryAlarm(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryAlarmMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendAlarmQuery<CFLCUQueryAlarmRequest>(
      m_module, msg, body->m_query, body->m_planName, [&](CFLCUQueryAlarmRequest& r) {
        r.m_type = static_cast<uint32_t>(body->m_query.m_alarmType);
        r.m_firstNo = static_cast<uint32_t>(body->m_firstNo);
        r.m_count = static_cast<uint32_t>(body->m_recordCount);
      });
}

int32_t AdsAlarmCommands::HandleConfirmAlarm(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<ConfirmAlarmMsg>();
  if (body == nullptr) return kReplyNoBody;
  const AlarmConfirmInfo& c = body->m_confirm;
  // The alarm type decides the record, not the channel id as in the queries, so AlarmTypeFits is
  // not asked. Type 82, for example, looks the channel up as an alarm input.
  std::unique_ptr<DGP::ChannelInfo> channel = RecordOf(UnitTypeOfAlarm(c.m_alarmType));
  if (!channel || !Lookup(m_module.Env(), c.m_channelId, *channel)) return kReplyChannelUnknown;
  // A text that does not fit is refused whole, before the request is made, rather than sent in a
  // changed form.
  if (!CFLCredentialFits(c.m_message)) return kReplyNotEncodable;
  const uint32_t user = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUAlarmUpdateRequest>(msg, [&](CFLCUAlarmUpdateRequest& r) {
    r.m_channelno = static_cast<uint32_t>(channel->m_chIdx);
    orb::DFieldCopy(r.m_devid, channel->m_devId.c_str());
    r.m_type = static_cast<uint32_t>(c.m_alarmType);
    r.m_status = static_cast<uint8_t>(c.m_status);
    r.m_alarmLevel = static_cast<uint32_t>(c.m_alarmLevel);
    r.m_alarmTime = Low32(c.m_alarmTime);
    r.m_userId = user;
    r.m_confirmTime = Low32(c.m_confirmTime);
    orb::DFieldCopy(r.m_message, c.m_message);
  });
}

}  // namespace Qovra
