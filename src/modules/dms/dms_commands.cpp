/*
 * Turns host commands into device-server requests. Each handler checks the body's type, resolves
 * the camera id to a device id and a channel index through Lookup, and fills the wire fields in a
 * callback that it hands to the module's SendRequest. The handlers' own refusals come before that
 * call, so they return a reply code with nothing sent. The alarm-input commands meet in
 * SendAlarmInOption, and the device options skip the lookup and send their ids as given. Nothing
 * is kept here between commands; the session id is read anew from the module whenever a request
 * carries it.
 */
#include "modules/dms/dms_commands.h"

#include <cstring>

#include "base/d_field_text.h"

#include "base/d_str.h"
#include "core/gbt_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_codes.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/server/device_channel_lookup.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"
#include "protocol/messages/client/cfl_cu_con_intelli_tracler.h"
#include "protocol/messages/client/cfl_cu_control_out.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_cu_point.h"
#include "protocol/messages/client/cfl_cu_ptz.h"
#include "protocol/messages/client/cfl_cu_ptz_arrange.h"
#include "protocol/messages/client/cfl_cu_sit.h"
#include "protocol/messages/client/cfl_secret.h"
#include "protocol/messages/extended/cfl_option_message.h"

namespace Qovra {

namespace {

// The wire's byte fields take the low 8 bits.
uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(value & 0xff); }

// The intelligent and option requests carry no server address.
void Unaddress(CFLMessageRequest& request) {
  // A terminator in the first byte is enough to make the host an empty C string. The PTZ and
  // alarm-output handlers do not call this, so their requests keep whatever host and port the
  // callback receives.
  request.m_host[0] = '\0';
  request.m_port = 0;
}

}  // namespace

// The caller chooses the wanted kind by the record type it passes in: encoder, alarm-output or
// alarm-input. The reference is to the common base, so a new caller must declare the concrete
// type, not a plain ChannelInfo.
bool DmsCommands::Lookup(const char* channelId, DGP::ChannelInfo& record) const {
  return LookupChannel(m_module.Env(), channelId, record);
}

// ------------------------------------------------------- PTZ, alarm output

int32_t DmsCommands::HandlePtzDirection(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzDirectionMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  // The callback captures this handler's locals by reference, as do the others below, so it must
  // run before SendRequest returns and must never be stored for later.
  return m_module.SendRequest<CFLCUPtzRequest>(msg, [&](CFLCUPtzRequest& r) {
    r.m_direct = LowByte(body->m_direction);
    // One host step drives both axes. Only the low byte travels: a step of 40 goes as 40, while
    // 300 (0x12c) would go as 44.
    r.m_stepX = LowByte(body->m_step);
    r.m_stepY = LowByte(body->m_step);
    r.m_clientid = client;
    r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
    orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
    r.m_extend = 1;
    // Passed through as the host gave it, unlike HandlePtzOpenOper, which turns an on flag into
    // its opposite.
    r.m_stop = body->m_stop;
  });
}

// Works like HandlePtzDirection but with its own request type. The operation and its type are
// assigned as they stand; only the step is cut to its low byte.
int32_t DmsCommands::HandleCameraOperation(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzCameraOperationMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUCameraOperationRequest>(
      msg, [&](CFLCUCameraOperationRequest& r) {
        r.m_clientid = client;
        r.m_operation = body->m_operation;
        orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
        r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
        r.m_type = body->m_operType;
        r.m_step = LowByte(body->m_step);
        r.m_extend = 1;
        r.m_stop = body->m_stop;
      });
}

int32_t DmsCommands::HandlePtzSit(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzSitMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  // "channelno" is one byte here: a cut index would aim another camera.
  if (channel.m_chIdx < 0 || channel.m_chIdx > kMaxByteChannel) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUSitRequest>(msg, [&](CFLCUSitRequest& r) {
    r.m_clientid = client;
    // The casts keep the bit pattern, so a negative integer travels as its 32-bit two's
    // complement: -5 goes out as 4294967291.
    r.m_pointX = static_cast<uint32_t>(body->m_x);
    r.m_pointY = static_cast<uint32_t>(body->m_y);
    r.m_pointZ = static_cast<uint32_t>(body->m_z);
    // The range check before the send makes this cast exact. Without it index 256 would become 0
    // and 257 would become 1, both of which are valid indexes of other channels.
    r.m_channelno = static_cast<uint8_t>(channel.m_chIdx);
    orb::DFieldCopy(r.m_devid, channel.m_devId.c_str());
    r.m_extend = 1;
  });
}

// The lock command goes out as a PTZ arrange request. Its code is only widened to the unsigned
// wire type and not checked here, so judging an unknown code is left to the server.
int32_t DmsCommands::HandleLockCamera(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzLockCameraMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUPtzArrangeRequest>(msg, [&](CFLCUPtzArrangeRequest& r) {
    r.m_clientid = client;
    r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
    r.m_command = static_cast<uint32_t>(body->m_command);
    r.m_extend = 1;
    orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
  });
}

// Switches travel in the same request type as the directions: the switch code takes the place of
// the direction in m_direct. The two step fields are not set, so they keep the request's initial
// values.
int32_t DmsCommands::HandlePtzOpenOper(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzOpenOperMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUPtzRequest>(msg, [&](CFLCUPtzRequest& r) {
    r.m_direct = LowByte(body->m_switchCode);
    r.m_clientid = client;
    r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
    orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
    r.m_extend = 1;
    // "stop" 0 switches on.
    r.m_stop = body->m_on == 1 ? 0 : 1;
  });
}

int32_t DmsCommands::HandlePrePointOper(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzPrePointOperMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  // The name is first brought to the size of the wire field, so the check below judges exactly the
  // bytes that will be sent and not a longer text that is cut afterwards.
  char name[sizeof(CFLCUPointRequest::m_filename)] = {};
  orb::DFieldCopy(name, body->m_name);
  // The form carries the name as it stands: a separator in it would add
  // pairs of the host's choosing.
  if (!CFLCredentialFits(name)) return kReplyNotEncodable;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUPointRequest>(msg, [&](CFLCUPointRequest& r) {
    r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
    r.m_type = LowByte(body->m_operation);
    r.m_point = LowByte(body->m_point);
    r.m_clientid = client;
    orb::DFieldCopy(r.m_devid, channel.m_devId.c_str());
    r.m_extend = 1;
    // Both arrays have the same size because name is declared from sizeof the wire field; keep it
    // so, or this copy would overrun. The zero initialisation means no undefined bytes are copied.
    std::memcpy(r.m_filename, name, sizeof(name));
  });
}

// Looks for an alarm-output channel, so an encoder channel's id is refused as unknown even though
// it exists in the tree.
int32_t DmsCommands::HandleCtrlOut(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<PtzCtrlOutMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::AlarmOutChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUControlOutRequest>(msg, [&](CFLCUControlOutRequest& r) {
    orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
    r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
    r.m_clientid = client;
    r.m_command = static_cast<uint32_t>(body->m_command);
  });
}

// ------------------------------------------------------ alarm-input options

int32_t DmsCommands::SendAlarmInOption(QOVRAMessage* msg, const char* channelId,
                                       const char* name) {
  // Shared by the query and the switch of an alarm input, which differ only in the option name.
  // The channel must be an alarm input in the device tree; its index and device id become the
  // option's two values.
  DGP::AlarmInChannelInfo channel;
  if (!Lookup(channelId, channel)) return kReplyChannelUnknown;
  // The device reads three digits; a cut index would switch another input.
  if (channel.m_chIdx < 0 || channel.m_chIdx > kMaxOptionChannel) return kReplyChannelUnknown;
  // The index is written as plain decimal without padding, so 7 becomes "7". The limit of 999
  // keeps it to three digits and a terminator, well within the eight bytes.
  char index[8] = {};
  orb::DSnprintf(index, sizeof(index), "%d", channel.m_chIdx);
  char devId[64] = {};
  orb::DFieldCopy(devId, channel.m_devId.c_str());
  return m_module.SendRequest<CFLOptionRequest>(msg, [&](CFLOptionRequest& r) {
    Unaddress(r);
    CFLOption* option = r.Option();
    if (option == nullptr) return;  // the encoder refuses the request
    option->m_name = name;
    option->Set("Channel", index);
    option->Set("DevId", devId);
  });
}

int32_t DmsCommands::HandleQueryAlarmIn(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryAlarmInMsg>();
  if (body == nullptr) return kReplyNoBody;
  return SendAlarmInOption(msg, body->m_cameraId, "QueryAlarmInEnableStatus");
}

int32_t DmsCommands::HandleAlarmInEnable(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<AlarmInEnableMsg>();
  if (body == nullptr) return kReplyNoBody;
  // The wanted state is carried by the option's name, not by a value. Only m_enable == 1 enables;
  // any other value disables.
  return SendAlarmInOption(msg, body->m_cameraId,
                           body->m_enable == 1 ? "AlarmInEnable" : "AlarmInDisable");
}

// ---------------------------------------------------------- intelligent

int32_t DmsCommands::HandleGetIvsRule(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetIvsRuleMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  const uint32_t client = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUGetIVSRuleRequest>(msg, [&](CFLCUGetIVSRuleRequest& r) {
    Unaddress(r);
    orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
    r.m_channelnum = static_cast<uint32_t>(channel.m_chIdx);
    r.m_clientid = client;
  });
}

int32_t DmsCommands::HandleQueryPersonCount(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryPersonCountMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  return m_module.SendRequest<CFLCUStartQueryPersonCountRequest>(
      msg, [&](CFLCUStartQueryPersonCountRequest& r) {
        Unaddress(r);
        orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
        r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
        // The times and the granularity are passed on in the host's own units, with no conversion
        // and no check that the start lies before the end.
        r.m_startTime = static_cast<uint32_t>(body->m_startTime);
        r.m_endtime = static_cast<uint32_t>(body->m_endTime);
        r.m_granularity = static_cast<uint32_t>(body->m_granularity);
      });
}

// A page is identified by the query session and a range within it, so the caller must supply the
// session of the query it wants to read. The channel index is not sent: the lookup serves to find
// the device id, yet an unknown camera still refuses the command.
int32_t DmsCommands::HandleQueryPersonCountByPage(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryPersonCountByPageMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  return m_module.SendRequest<CFLCUQueryPersonCountRequest>(
      msg, [&](CFLCUQueryPersonCountRequest& r) {
        Unaddress(r);
        orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
        r.m_querySession = static_cast<uint32_t>(body->m_querySession);
        r.m_beginNum = static_cast<uint32_t>(body->m_beginNum);
        r.m_count = static_cast<uint32_t>(body->m_count);
      });
}

// Ends the query named by the caller's query session. As with the paging, the camera is looked up
// only for its device id.
int32_t DmsCommands::HandleStopQueryPersonCount(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StopQueryPersonCountMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  return m_module.SendRequest<CFLCUStopQueryPersonCountRequest>(
      msg, [&](CFLCUStopQueryPersonCountRequest& r) {
        Unaddress(r);
        orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
        r.m_querySession = static_cast<uint32_t>(body->m_querySession);
      });
}

int32_t DmsCommands::HandleManualTrack(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<IntelligentManualTrackMsg>();
  if (body == nullptr) return kReplyNoBody;
  DGP::EncChannelInfo channel;
  if (!Lookup(body->m_cameraId, channel)) return kReplyChannelUnknown;
  return m_module.SendRequest<CFLCUConIntelliTraclerRequest>(
      msg, [&](CFLCUConIntelliTraclerRequest& r) {
        Unaddress(r);
        orb::DFieldCopy(r.m_id, channel.m_devId.c_str());
        r.m_channelno = static_cast<uint32_t>(channel.m_chIdx);
        r.m_object = static_cast<uint32_t>(body->m_object);
        // The four edges go out as the host gave them, neither scaled nor put in order, so the
        // caller must already use the coordinates that the server expects.
        r.m_left = static_cast<uint32_t>(body->m_left);
        r.m_top = static_cast<uint32_t>(body->m_top);
        r.m_right = static_cast<uint32_t>(body->m_right);
        r.m_bottom = static_cast<uint32_t>(body->m_bottom);
      });
}

// --------------------------------------------------------- device options

int32_t DmsCommands::HandleDeviceOption(QOVRAMessage* msg, const char* name,
                                        const char* valueKey) {
  // The base type is enough for the device id, so one handler serves several commands. The casts
  // below then pick the value by the body's real type.
  auto* body = msg->GetBodyAs<GBTBaseMsg>();
  if (body == nullptr) return kReplyNoBody;
  const char* value = "";
  // These tests are independent, not an else chain: if a body matched two of the types, the later
  // one would win. A body that matches none keeps the initial text, so a new command with a value
  // of its own needs a line here.
  if (auto* time = dynamic_cast<AdjustTimeMsg*>(body)) value = time->m_time;
  if (auto* sn = dynamic_cast<GbtSnMsg*>(body)) value = sn->m_sn;
  if (auto* status = dynamic_cast<GetDeviceStatusInfoExMsg*>(body)) value = status->m_sn;
  if (auto* info = dynamic_cast<GetDeviceInfoExMsg*>(body)) value = info->m_sn;
  // Sized from the body's own field, so the id has the same room here as in the command.
  char devId[sizeof(body->m_deviceId)] = {};
  char text[64] = {};
  orb::DFieldCopy(devId, body->m_deviceId);
  orb::DFieldCopy(text, value);
  // The values become text nodes of the document: markup in them stays text.
  return m_module.SendRequest<CFLOptionRequest>(msg, [&](CFLOptionRequest& r) {
    Unaddress(r);
    CFLOption* option = r.Option();
    if (option == nullptr) return;
    option->m_name = name;
    option->Set("DevId", devId);
    // The key differs from command to command and comes from the caller's row, while "DevId" is
    // the same for all of them.
    option->Set(valueKey, text);
  });
}

}  // namespace Qovra
