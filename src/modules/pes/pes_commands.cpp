/*
 * Turns host commands into requests to the power-environment server and leaves the host message
 * waiting for the answer. Door and alarm-host commands resolve their channel first and go through
 * SendLarge, which numbers the request, has the handler's lambda fill it and encodes its document.
 * The environment queries share SendEnvQuery and differ in two numbers. Both paths end in the
 * owning module's send, whose code is passed back unchanged; an earlier return means that nothing
 * was sent.
 */
#include "modules/pes/pes_commands.h"

#include "base/d_field_text.h"
#include "base/d_str.h"
#include "core/pec_msgs.h"
#include "core/qovra_codes.h"
#include "devicegroup/channel_info.h"
#include "modules/server/device_channel_lookup.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_env.h"
#include "protocol/messages/client/cfl_cu_set_alarm_host.h"

namespace Qovra {

namespace {

// The wire's times are 32 bits wide: the low 32 bits go.
uint32_t LowWord(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }

// "<device id>$<channel index>" of a channel, as the server names it; false
// when it does not fit the field (it is never sent cut).
template <size_t N>
bool WriteChannelReference(char (&field)[N], const DGP::ChannelInfo& channel) {
  // One byte more than the field, so that a cut text shows.
  char text[N + 1] = {};
  const int32_t written = orb::DSnprintf(text, static_cast<int32_t>(sizeof(text)), "%s$%d",
                                         channel.m_devId.c_str(), channel.m_chIdx);
  // With a 64-byte field the buffer has 65 bytes: a text of 63 characters passes, while one of 64
  // still fits the buffer and is turned down by its length. A cut reference could name another
  // channel.
  if (written <= 0 || written > static_cast<int32_t>(N) - 1) return false;
  orb::DFieldCopy(field, text);
  return true;
}

}  // namespace

template <class Request, class Fill>
int32_t PesCommands::SendLarge(QOVRAMessage* waiting, int32_t unbuilt, Fill&& fill) {
  const int32_t seq = m_module.NextSeq();
  const orb::DRef<Request> request = orb::DMakeRef<Request>();
  if (!request) return ServerSession::kSendFailed;
  m_module.AddressRequest(request.Get(), seq);
  // The fill must run before EncodeBody, which writes the values into the document. When either
  // fails, the sequence number already taken goes unused.
  if (!fill(*request)) return unbuilt;
  if (request->EncodeBody() != 0 || request->m_largeBody == nullptr) return unbuilt;
  return m_module.SendAndPark(request.Get(), seq, waiting, request->m_largeBody.get(),
                              static_cast<int32_t>(request->m_largeBodyLength));
}

int32_t PesCommands::HandleSetDoorCmd(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SetDoorCmdMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::DoorCtrlChannelInfo door;
  // The record's class is part of the check: the id of an existing channel that is not a door also
  // ends here.
  if (!LookupChannel(m_module.Env(), body->m_id, door)) return kReplyChannelUnknown;
  return SendLarge<CFLCUDoorProgramRequest>(msg, kReplyPesDoorEncode,
                                            [&](CFLCUDoorProgramRequest& r) {
                                              r.m_type = static_cast<uint32_t>(body->m_cmdType);
                                              // Example: 4294967297 (2 to the 32nd plus 1) goes
                                              // out as 1.
                                              r.m_startTime = LowWord(body->m_startTime);
                                              r.m_endTime = LowWord(body->m_endTime);
                                              return WriteChannelReference(r.m_deviceId, door);
                                            });
}

int32_t PesCommands::HandleSetAHost(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<SetAHostMsg>();
  if (body == nullptr) return kReplyNoBody;
  // A channel target is named by its device and index; a device by its id.
  DGP::AlarmInChannelInfo input;
  // For another id kind the lookup is skipped and input stays empty; the lambda reads it only when
  // byChannel is set.
  const bool byChannel = body->m_idKind == kAHostIdAlarmInChannel;
  if (byChannel && !LookupChannel(m_module.Env(), body->m_id, input)) {
    return kReplyChannelUnknown;
  }
  return SendLarge<CFLCUSetAlarmHostRequest>(msg, kReplyPesAHostEncode,
                                             [&](CFLCUSetAlarmHostRequest& r) {
                                               r.m_Type = static_cast<uint32_t>(body->m_cmdType);
                                               r.m_StartTime = LowWord(body->m_startTime);
                                               r.m_EndTime = LowWord(body->m_endTime);
                                               if (byChannel)
                                                 return WriteChannelReference(r.m_DeviceId, input);
                                               orb::DFieldCopy(r.m_DeviceId, body->m_id);
                                               return true;
                                             });
}

int32_t PesCommands::SendEnvQuery(QOVRAMessage* msg, uint32_t devType, uint32_t subType) {
  // The three queries carry different message types, so the body is reached through the base they
  // share, which holds the device id.
  auto* body = dynamic_cast<PesBaseMsg*>(msg->GetBody());
  if (body == nullptr) return kReplyNoBody;
  return m_module.SendRequest<CFLCUEnvQueryRequest>(msg, [&](CFLCUEnvQueryRequest& r) {
    orb::DFieldCopy(r.m_id, body->m_id);
    r.m_devtype = devType;
    r.m_subType = subType;
  });
}

int32_t PesCommands::HandleQueryAHostAbility(QOVRAMessage* msg) {
  return SendEnvQuery(msg, kAlarmHostDevType, kAbilitySubType);
}

int32_t PesCommands::HandleQueryDefInfo(QOVRAMessage* msg) {
  return SendEnvQuery(msg, kAlarmHostDevType, kDefenceSubType);
}

int32_t PesCommands::HandleQueryDoorInfo(QOVRAMessage* msg) {
  return SendEnvQuery(msg, kDoorDevType, kDoorSubType);
}

}  // namespace Qovra
