// Bytes from a device, alarm, picture or power-environment server, fed
// through the module's receive path (the worker's received-bytes notice, the
// stream parser, the answer gate) into that client's answer handlers and its
// handlers of the server's pushes. Before the input each harness parks one
// request per answer operation the module serves, under sequences from 1 on,
// built from the host command that leads to it, so that every handler finds
// a body of the type it fills; the session is logged in.
//
// Input: the first byte chooses the module (its value modulo 4: device,
// alarm, picture, power-environment server) and, by its bit 2, whether the
// rest comes in one piece or cut into pieces at every 0xFF byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/alarm_msgs.h"
#include "core/bay_msgs.h"
#include "core/gbt_msgs.h"
#include "core/general_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/ptz_msgs.h"
#include "core/server_conn_msgs.h"
#include "core/server_info_msgs.h"
#include "fuzz_check.h"
#include "fuzz_client_harness.h"
#include "fuzz_module_env.h"
#include "modules/ads/ads_client_mdl.h"
#include "modules/dms/dms_client_mdl.h"
#include "modules/pcs/pcs_client_mdl.h"
#include "modules/pes/pes_client_mdl.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_env.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_ptz_arrange.h"
#include "protocol/messages/client/cfl_cu_query_alarm.h"
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"
#include "protocol/messages/client/cfl_cu_set_alarm_host.h"
#include "protocol/messages/client/cfl_login.h"
#include "protocol/messages/extended/cfl_cu_batch_get_status.h"
#include "protocol/messages/extended/cfl_cu_car_info.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "protocol/messages/extended/cfl_get_servers_status.h"
#include "protocol/messages/extended/cfl_option_message.h"

namespace {

using fuzz::Check;
using fuzz::CheckText;
using fuzz::CheckTexts;

// Device 1001 has an alarm input and a door, so that reports naming them
// find their channel.
const char kTree[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Organization>
  <Department coding="001" name="root" modifytime="1700000000">
    <Device id="1001"/>
  </Department>
  <Devices MaxDevID="1001">
    <Device id="1001" type="65537" name="Lobby">
      <UnitNodes type="1" index="0"><Channel id="1001$1$0$0" channelType="1"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="1001$3$0$0"/></UnitNodes>
      <UnitNodes type="7" index="0"><Channel id="1001$7$0$0"/></UnitNodes>
    </Device>
  </Devices>
</Organization>)";

using DmsHarness = fuzz::ClientHarness<Qovra::DMSClientMdl>;
using AdsHarness = fuzz::ClientHarness<Qovra::ADSClientMdl>;
using PcsHarness = fuzz::ClientHarness<Qovra::PCSClientMdl>;
using PesHarness = fuzz::ClientHarness<Qovra::PESClientMdl>;

// One module of each kind for the whole run, on a world that lives as long
// as the process (the modules keep a pointer to it).
struct Clients {
  fuzz::ModuleEnv* env;
  DmsHarness* dms;
  AdsHarness* ads;
  PcsHarness* pcs;
  PesHarness* pes;
  std::vector<orb::DRef<orb::DMessageQueue>> hold;

  static Clients& Get() {
    static Clients clients = [] {
      auto* env = new fuzz::ModuleEnv(kTree);
      Clients made{env, new DmsHarness(env, "dms1", 27u, "user"), new AdsHarness(env, "ads1", 27u),
                   new PcsHarness(env), new PesHarness(env, "pes1", 27u), {}};
      made.hold = {orb::DRef<orb::DMessageQueue>(made.dms), orb::DRef<orb::DMessageQueue>(made.ads),
                   orb::DRef<orb::DMessageQueue>(made.pcs), orb::DRef<orb::DMessageQueue>(made.pes)};
      return made;
    }();
    return clients;
  }
};

void RunDms(DmsHarness* m, uint8_t mode, const uint8_t* begin, const uint8_t* end) {
  m->Expect<Qovra::ConnectToDmsMsg>(Qovra::kCmdConnectToDms, 1, CFLCUConnectToDMSRequest::kOperation);
  auto* rule = m->Expect<Qovra::GetIvsRuleMsg>(Qovra::kCmdGetIvsRule, 2, CFLCUGetIVSRuleRequest::kOperation);
  m->Expect<Qovra::QueryPersonCountMsg>(Qovra::kCmdQueryPersonCount, 3,
                                        CFLCUStartQueryPersonCountRequest::kOperation);
  auto* page = m->Expect<Qovra::QueryPersonCountByPageMsg>(Qovra::kCmdQueryPersonCountByPage, 4,
                                                           CFLCUQueryPersonCountRequest::kOperation);
  auto* status = m->Expect<Qovra::GetDeviceStatusInfoExMsg>(Qovra::kCmdGetDeviceStatusInfo, 5,
                                                            CFLOptionRequest::kOperation);
  auto* info = m->Expect<Qovra::GetDeviceInfoExMsg>(Qovra::kCmdGetDeviceInfo, 6, CFLOptionRequest::kOperation);
  auto* alarmIn = m->Expect<Qovra::QueryAlarmInMsg>(Qovra::kCmdQueryAlarmIn, 7, CFLOptionRequest::kOperation);
  auto* lock = m->Expect<Qovra::PtzLockCameraMsg>(Qovra::kCmdPtzLockCamera, 8, CFLCUPtzArrangeRequest::kOperation);
  m->Feed(mode, begin, end);

  if (rule->m_rule.Data() != nullptr) Check(rule->m_rule.Data()[rule->m_rule.Length()] == '\0');
  for (const Qovra::PersonCountInfo& record : page->m_records) CheckText(record.m_ruleName);
  CheckTexts(status->m_errorText, status->m_record, status->m_deviceTime, status->m_devId,
             status->m_status, status->m_alarmNum, status->m_online, status->m_alarmId1,
             status->m_alarmStatus1, status->m_alarmId2, status->m_alarmStatus2);
  CheckTexts(info->m_errorText, info->m_devId, info->m_devType, info->m_manu, info->m_model,
             info->m_firmware, info->m_maxCamera, info->m_maxAlarm, info->m_diskNum,
             info->m_diskTotal, info->m_diskUsed, info->m_diskRemained, info->m_encode,
             info->m_record);
  // A refusal's phrase never lands in a body that has no reply text.
  CheckText(alarmIn->m_serverId);
  CheckText(lock->m_clientName);
}

void RunAds(AdsHarness* m, uint8_t mode, const uint8_t* begin, const uint8_t* end) {
  m->Expect<Qovra::ADSLoginMsg>(Qovra::kCmdADSLogin, 1, CFLLoginRequest::kOperation);
  auto* alarms = m->Expect<Qovra::QueryAlarmMsg>(Qovra::kCmdQueryAlarm, 2, CFLCUQueryAlarmRequest::kOperation);
  m->Expect<Qovra::QueryAlarmCountMsg>(Qovra::kCmdQueryAlarmCount, 3, CFLCUQueryAlarmCountRequest::kOperation);
  m->Feed(mode, begin, end);

  for (const Qovra::AlarmInfoItem& item : alarms->m_items) {
    CheckTexts(item.m_text8, item.m_text96, item.m_text4192, item.m_text4456);
  }
}

void RunPcs(PcsHarness* m, uint8_t mode, const uint8_t* begin, const uint8_t* end) {
  m->Expect<Qovra::PcsLoginMsg>(Qovra::kCmdPcsLogin, 1, CFLCULoginRequest::kOperation);
  // No stream of its session was opened: the answer is read, no RTP starts.
  m->Expect<Qovra::StartPicMonitorExMsg>(Qovra::kCmdStartPicMonitor, 2, CFLCUCarInfoRequest::kOperation);
  m->Expect<Qovra::GetGroupMsg>(Qovra::kCmdGetGroup, 3, CFLCUBatchGetStatusRequest::kOperation);
  auto* servers = m->Expect<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, 4,
                                                       CFLGetServersStatusRequest::kOperation);
  auto* desc = m->Expect<Qovra::QueryDMSInfoMsg>(Qovra::kCmdQueryDMSInfo, 5, CFLGetServerDescRequest::kOperation);
  m->Feed(mode, begin, end);

  fuzz::CheckServerStatusTexts(*servers, *desc);
}

void RunPes(PesHarness* m, uint8_t mode, const uint8_t* begin, const uint8_t* end) {
  m->Expect<Qovra::ServerLoginMsg>(Qovra::kCmdServerLogin, 1, CFLCUConnectToDMSRequest::kOperation);
  auto* ability = m->Expect<Qovra::QueryAHostAbilityMsg>(Qovra::kCmdQueryAHostAbility, 2,
                                                         CFLCUEnvQueryRequest::kOperation);
  auto* areas = m->Expect<Qovra::QueryDefInfoMsg>(Qovra::kCmdQueryDefInfo, 3, CFLCUEnvQueryRequest::kOperation);
  auto* doors = m->Expect<Qovra::QueryDoorInfoMsg>(Qovra::kCmdQueryDoorInfo, 4, CFLCUEnvQueryRequest::kOperation);
  m->Expect<Qovra::SetDoorCmdMsg>(Qovra::kCmdSetDoorCmd, 5, CFLCUDoorProgramRequest::kOperation);
  m->Expect<Qovra::SetAHostMsg>(Qovra::kCmdSetAHost, 6, CFLCUSetAlarmHostRequest::kOperation);
  m->Feed(mode, begin, end);

  CheckTexts(ability->m_id, ability->m_ability);
  for (const Qovra::DefInfoItem& item : areas->m_items) CheckText(item.m_channelId);
  for (const Qovra::DoorInfoItem& item : doors->m_items) CheckText(item.m_channelId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Clients& clients = Clients::Get();
  // The module's own requests take sequences past the parked ones.
  clients.env->Reset(0, true, 100);
  const uint8_t mode = static_cast<uint8_t>(data[0] >> 2);
  const uint8_t* begin = data + 1;
  const uint8_t* end = data + size;
  switch (data[0] & 3) {
    case 0:
      clients.dms->Reset();
      RunDms(clients.dms, mode, begin, end);
      break;
    case 1:
      clients.ads->Reset();
      RunAds(clients.ads, mode, begin, end);
      break;
    case 2:
      clients.pcs->Reset();
      RunPcs(clients.pcs, mode, begin, end);
      break;
    default:
      clients.pes->Reset();
      RunPes(clients.pes, mode, begin, end);
      break;
  }
  return 0;
}
