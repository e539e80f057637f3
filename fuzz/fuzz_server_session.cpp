// Bytes from the management server, fed through the server session's
// receive path (the worker's received-bytes notice, the stream parser, the
// answer gate) into the management-server client's handlers: pushed
// function messages and tree fragments, and the answers of a login, the
// organisation and device-tree loads, the owner file and area rights (the
// load-data answer decoder), the map server and a logout, each parked under
// its own sequence 1 to 9 before the input, and the presets, cruise,
// scheme, time-template and TV-wall answers under 10 to 19. The module is never started and
// has no socket engine, so requests the answers lead to are encoded and
// refused by the send path, and everything runs on the fuzzer's thread.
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
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/tv_wall_msgs.h"
#include "devicegroup/dgroup_parser.h"
#include "fuzz_check.h"
#include "fuzz_module_env.h"
#include "modules/cms/cms_client_mdl.h"
#include "protocol/messages/client/cfl_cu_alarm_dictionary.h"
#include "protocol/messages/client/cfl_cu_cruise.h"
#include "protocol/messages/client/cfl_cu_get_file.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_cu_query_point.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_info.h"
#include "protocol/messages/extended/cfl_cu_get_scheme_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_list.h"
#include "protocol/messages/extended/cfl_cu_get_tv_wall_task_info.h"
#include "protocol/messages/extended/cfl_cu_query_tv_wall_task_list.h"
#include "protocol/messages/extended/cfl_cu_save_scheme_file.h"

namespace {

using fuzz::Check;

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

// The client with its worker's entry points open to the harness.
class SessionHarness : public Qovra::CMSClientMdl {
 public:
  explicit SessionHarness(Qovra::QOVRAModuleEnv* env) : Qovra::CMSClientMdl(env) {}

  // Parks a request of cmd under seq, to be answered by an answer of
  // operation. The body, for a check after the input; kept for the input.
  template <class Body>
  Body* Expect(int32_t cmd, int32_t seq, uint32_t operation) {
    orb::DRef<Qovra::QOVRAMessage> msg = Qovra::QOVRAMessage::Create(cmd);
    Body* body = msg ? msg->GetBodyAs<Body>() : nullptr;
    Check(body != nullptr);
    body->m_seq = seq;
    Park(seq, operation, msg.Get());
    m_kept.push_back(msg);
    return body;
  }
  // The bytes as the engine hands them to the session: a received-bytes
  // notice of the current socket, handled by the worker's dispatcher.
  void Receive(const uint8_t* data, size_t size) {
    orb::DRef<Qovra::QOVRAMessage> notice = Qovra::QOVRAMessage::Create(Qovra::kCmdNetPdu);
    auto* pdu = notice ? notice->GetBodyAs<Qovra::NetPduMsg>() : nullptr;
    Check(pdu != nullptr);
    pdu->SetData(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    pdu->m_seq = GetSid();
    DealWithOneNotify(notice.Get());
  }
  // A new connection's state: an empty stream, no parked request, logged
  // in (the server's pushes are served only inside a session).
  void Reset() {
    AnswerAllParked(Qovra::kReplyNotHandled);
    m_kept.clear();
    m_parser->Reset();
    SetLoggedIn(true);
    SetSessionIds(0, 0);
  }

 protected:
  ~SessionHarness() override = default;

 private:
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_kept;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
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

  const uint8_t* begin = data + 1;
  const uint8_t* end = data + size;
  if ((data[0] & 1) == 0) {
    if (begin != end) module->Receive(begin, static_cast<size_t>(end - begin));
  } else {
    const uint8_t* piece = begin;
    for (const uint8_t* p = begin; p != end; ++p) {
      if (*p != 0xff) continue;
      if (p != piece) module->Receive(piece, static_cast<size_t>(p - piece));
      piece = p + 1;
    }
    if (piece != end) module->Receive(piece, static_cast<size_t>(end - piece));
  }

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
  fuzz::CheckSettles(fuzz::Build(*harness.env->GetMainTree()->GetImp()));
  fuzz::CheckSettles(fuzz::Build(*harness.env->GetOrgTree()->GetImp()));
  return 0;
}
