// Bytes from the management server, fed through the server session's
// receive path (the worker's received-bytes notice, the stream parser, the
// answer gate) into the management-server client's handlers: pushed
// function messages and tree fragments, and the answers of a login, the
// organisation and device-tree loads, the owner file and area rights (the
// load-data answer decoder), the map server and a logout, each parked under
// its own sequence 1 to 9 before the input, the presets, cruise, scheme,
// time-template and TV-wall answers under 10 to 19, and under 20 to 32 the
// media URLs (live, stream URL, file and time playback, talk), the record
// lists (the packed 240-byte records) and record days, the server list, a
// device's server, the FTP configuration, the server status and a server's
// description. The clock exchange is allowed, so the server's time-sync
// requests run their steps. The module is never started and has no socket
// engine, so requests the answers lead to are encoded and refused by the
// send path, and everything runs on the fuzzer's thread.
//
// Input: the bytes the server sends, in one piece or, when the first byte
// is odd, cut into pieces at every 0xFF byte that follows it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/alarm_msgs.h"
#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/real_video_msgs.h"
#include "core/server_info_msgs.h"
#include "core/talk_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/tv_wall_msgs.h"
#include "devicegroup/dgroup_parser.h"
#include "fuzz_check.h"
#include "fuzz_client_harness.h"
#include "fuzz_module_env.h"
#include "modules/cms/cms_client_mdl.h"
#include "protocol/messages/client/cfl_cu_alarm_dictionary.h"
#include "platform/clock.h"
#include "protocol/messages/client/cfl_cu_cruise.h"
#include "protocol/messages/client/cfl_cu_get_dev_dms.h"
#include "protocol/messages/client/cfl_cu_get_record_status.h"
#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_cu_query_point.h"
#include "protocol/messages/client/cfl_cu_query_record.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_cu_time_play.h"
#include "protocol/messages/client/cfl_cu_video.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_task_info.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"
#include "protocol/messages/extended/cfl_cu_query_tv_wall_task_list.h"
#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "protocol/messages/extended/cfl_get_servers_status.h"

namespace {

using fuzz::Check;
using fuzz::CheckText;
using fuzz::CheckTexts;

const char kTree[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Organization>
  <Department coding="001" name="root" modifytime="1700000000">
    <Device id="1001"/>
    <Department coding="001001" name="North"><Device id="1002"/></Department>
  </Department>
  <Devices MaxDevID="1002">
    <Device id="1001" type="65537" name="Lobby">
      <UnitNodes type="1" index="0"><Channel id="1001$1$0$0" channelType="1"/></UnitNodes>
    </Device>
    <Device id="1002"/>
  </Devices>
</Organization>)";

using SessionHarness = fuzz::ClientHarness<Qovra::CMSClientMdl>;

// The clock exchange runs to its end, but the machine's clock never moves.
int RefuseSetLocalTime(const platform::SystemTime&) { return -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool kClockHooked = (platform::SetSetLocalTimeHook(&RefuseSetLocalTime), true);
  (void)kClockHooked;
  auto& harness = fuzz::ModuleHarness<SessionHarness>::Get(kTree);
  SessionHarness* module = harness.module;
  // The module's own requests take sequences past the parked ones.
  harness.env->Reset(0, true, 100);
  module->Reset();

  module->Expect<Qovra::LoginMsg>(Qovra::kCmdLogin, 1, CFLCULoginRequest::kOperation);
  auto* load = module->Expect<Qovra::GetGroupMsg>(Qovra::kCmdGetGroup, 2,
                                                  CFLCUGetOrgTreeRequest::kOperation);
  load->m_pendingParts = 1;
  module->Expect<Qovra::GetGroupMsg>(Qovra::kCmdGetGroup, 3, CFLCUGetDeviceTreeRequest::kOperation)
      ->m_pendingParts = 1;
  auto* change = module->Expect<Qovra::OrgChangeMsg>(Qovra::kCmdOrgChange, 4,
                                                     CFLCUGetDeviceTreeExRequest::kOperation);
  change->m_pendingParts = 1;
  auto* file = module->Expect<Qovra::GetOwnerFileMsg>(Qovra::kCmdGetOwnerFile, 5,
                                                      CFLCULoadDataRequest::kOperation);
  auto* rights = module->Expect<Qovra::AskForAreaRightsMsg>(Qovra::kCmdAskForAreaRights, 6,
                                                            CFLCULoadDataRequest::kOperation);
  module->Expect<Qovra::GetConfigInfoMsg>(Qovra::kCmdGetConfigInfo, 7,
                                          CFLCUGetEmapInfoRequest::kOperation);
  module->Expect<Qovra::LogoutMsg>(Qovra::kCmdLogout, 8, CFLCULogoutRequest::kOperation);
  auto* reload = module->Expect<Qovra::OrgChangeMsg>(Qovra::kCmdOrgChange, 9,
                                                     CFLCUGetOrgTreeRequest::kOperation);
  reload->m_changeType = 9;
  reload->m_pendingParts = 1;
  auto* points = module->Expect<Qovra::PtzPointQueryMsg>(Qovra::kCmdPtzPointQuery, 10,
                                                         CFLCUQueryPointRequest::kOperation);
  auto* cruise = module->Expect<Qovra::PtzCruiseQueryMsg>(Qovra::kCmdPtzCruiseQuery, 11,
                                                          CFLCULoadCruiseRequest::kOperation);
  module->Expect<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, 12,
                                          CFLCuGetSchemeListRequest::kOperation);
  auto* scheme = module->Expect<Qovra::GetSchemeFileMsg>(Qovra::kCmdGetSchemeFile, 13,
                                                         CFLCUGetSchemeInfoRequest::kOperation);
  module->Expect<Qovra::SaveSchemeFileMsg>(Qovra::kCmdSaveSchemeFile, 14,
                                           CFLCUSaveSchemeFileRequest::kOperation);
  module->Expect<Qovra::TimeTemplateMsg>(Qovra::kCmdTimeTemplate, 15,
                                         CFLCUDatetimeTemplateQueryRequest::kOperation);
  module->Expect<Qovra::GetTvWallListMsg>(Qovra::kCmdGetTvWallList, 16,
                                          CFLCuGetTVWallListRequest::kOperation);
  auto* wall = module->Expect<Qovra::GetTvWallInfoMsg>(Qovra::kCmdGetTvWallInfo, 17,
                                                       CFLCUGetFileRequest::kOperation);
  module->Expect<Qovra::GetTvWallSchemeListMsg>(Qovra::kCmdGetTvWallSchemeList, 18,
                                                CFLCUQueryTVWallTaskListRequest::kOperation);
  auto* task = module->Expect<Qovra::GetTvWallSchemeInfoMsg>(
      Qovra::kCmdGetTvWallSchemeInfo, 19, CFLCUGetTVWallTaskInfoRequest::kOperation);

  auto* video = module->Expect<Qovra::OpenVideoExMsg>(Qovra::kCmdOpenVideo, 20,
                                                     CFLCUVideoRequest::kOperation);
  auto* streamUrl = module->Expect<Qovra::GetStreamUrlMsg>(Qovra::kCmdGetStreamUrl, 21,
                                                           CFLCUVideoRequest::kOperation);
  auto* byFile = module->Expect<Qovra::StartPbByFileExMsg>(Qovra::kCmdStartPbByFile, 22,
                                                           CFLCUStartPlayBackRequest::kOperation);
  auto* byTime = module->Expect<Qovra::StartPbByTimeExMsg>(Qovra::kCmdStartPbByTime, 23,
                                                           CFLCUTimePlayRequest::kOperation);
  auto* talk = module->Expect<Qovra::StartTalkExMsg>(Qovra::kCmdStartTalk, 24,
                                                     CFLCUStartTalkRequest::kOperation);
  auto* records = module->Expect<Qovra::QueryRecordMsg>(Qovra::kCmdQueryRecord, 25,
                                                        CFLCUQueryRecordRequest::kOperation);
  auto* alarmRecords = module->Expect<Qovra::QueryAlarmRecordMsg>(
      Qovra::kCmdQueryAlarmRecord, 26, CFLCUQueryRecordByAlarmInfoRequest::kOperation);
  auto* days = module->Expect<Qovra::QueryDateHasRecordMsg>(Qovra::kCmdQueryDateHasRecord, 27,
                                                            CFLCUGetRecordStatusRequest::kOperation);
  // The device servers' list, as the login's follow-up asks for it.
  module->Expect<Qovra::GetServerListMsg>(Qovra::kCmdGetServerList, 28,
                                          CFLCUGetServerListRequest::kOperation)
      ->m_serverType = 4;
  auto* devServer = module->Expect<Qovra::QueryDevServerMsg>(Qovra::kCmdQueryDevServer, 29,
                                                             CFLCUGetDevDmsRequest::kOperation);
  // There is no FTP module here: the answer is read and goes nowhere.
  module->Expect<Qovra::FtpServerInfoMsg>(Qovra::kCmdFtpServerInfo, 30,
                                          CFLCUQueryFTPConfigRequest::kOperation);
  auto* servers = module->Expect<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, 31,
                                                            CFLGetServersStatusRequest::kOperation);
  auto* desc = module->Expect<Qovra::QueryCMSInfoMsg>(Qovra::kCmdQueryCMSInfo, 32,
                                                      CFLGetServerDescRequest::kOperation);
  module->Command<Qovra::SetSyncTimeMsg>(Qovra::kCmdSetSyncTime,
                                         [](Qovra::SetSyncTimeMsg& b) { b.m_allow = true; });

  module->Feed(data[0], data + 1, data + size);

  // What a load-data answer copies never reaches past the block it made.
  for (const Qovra::DataBlock* block : {&file->m_data, &rights->m_data, &scheme->m_document,
                                         &wall->m_file, &task->m_document}) {
    if (block->Data() != nullptr) Check(block->Data()[block->Length()] == '\0');
  }
  // The presets never pass the body's room; every text ends in its field.
  Check(points->m_count <= Qovra::kPtzPresetEntries);
  for (int i = 0; i < points->m_count; ++i) {
    Check(std::memchr(points->m_points[i].m_name, '\0', sizeof(points->m_points[i].m_name)) != nullptr);
  }
  Check(std::memchr(cruise->m_data, '\0', sizeof(cruise->m_data)) != nullptr);
  // A media URL is never longer than the answer's field that carried it.
  for (const orb::DStr* url : {&video->m_url, &byFile->m_url, &byTime->m_url, &talk->m_url}) {
    Check(url->GetLength() < static_cast<int32_t>(sizeof(CFLCUVideoResponse::m_url)));
  }
  CheckText(streamUrl->m_url);
  for (const std::vector<Qovra::RecordFileInfo>* list : {&records->m_records, &alarmRecords->m_records}) {
    for (const Qovra::RecordFileInfo& r : *list) CheckTexts(r.m_fileName, r.m_diskId, r.m_text);
  }
  CheckTexts(days->m_status, devServer->m_serverId, devServer->m_serverAddr);
  fuzz::CheckServerStatusTexts(*servers, *desc);
  fuzz::CheckSettles(fuzz::Build(*harness.env->GetMainTree()->GetImp()));
  fuzz::CheckSettles(fuzz::Build(*harness.env->GetOrgTree()->GetImp()));
  return 0;
}
