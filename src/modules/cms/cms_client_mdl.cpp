/*
 * Connects the management server's commands, answers and pushes to the objects that handle them.
 * The constructor fills the base's tables, and at run time a message goes from its row straight to
 * a member such as m_session, m_trees or m_records. Little logic stays here: the queries that
 * follow a login, the step that ends a refused tree request, and the choice of who takes a notice.
 * The members do the rest, so a change to one command mostly belongs there.
 */
#include "modules/cms/cms_client_mdl.h"

#include "base/d_logger.h"
#include "core/qovra_cmd_catalogue.h"
#include "protocol/messages/client/cfl_cu_cancel_grant.h"
#include "protocol/messages/client/cfl_cu_device_grant.h"
#include "protocol/messages/client/cfl_cu_get_dev_dms.h"
#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_cu_get_record_status.h"
#include "protocol/messages/client/cfl_cu_query_record.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"

namespace Qovra {

namespace {

// The values go by position, as in the alarm client's shape. The third is the reply for requests
// that a lost connection leaves, so here it must be a code that names the management server.
constexpr ServerClientModule::Shape kCmsShape{kModuleCms, kReplyCmsStatusBase,
                                              kReplyCmsConnectFailed, kCmdCmsClose,
                                              CMSClientMdl::kLogModule};

}  // namespace

// The members are already built when this body runs. Each lambda holds this and finds its member
// when called, so the rows are usable only while the module lives.
CMSClientMdl::CMSClientMdl(QOVRAModuleEnv* env) : ServerClientModule(kCmsShape, env) {
  // Takes the command rows, the answer rows, and the operations whose answers are dropped. The
  // three tree operations share OnTreeAnswer, and when refused they go to OnLoadPartDone: a load
  // made of several parts has to get past a part the server refuses, or it would not come to its
  // end.
  SetRows(
      {
          {kCmdLogin, [this](QOVRAMessage* m) { return m_session.HandleLogin(m); }},
          {kCmdLogout, [this](QOVRAMessage* m) { return m_session.HandleLogout(m); }},
          {kCmdGetGroup, [this](QOVRAMessage* m) { return m_trees.HandleGetGroup(m); }},
          {kCmdOrgChange, [this](QOVRAMessage* m) { return m_trees.HandleOrgChange(m); }},
          {kCmdGetOwnerFile, [this](QOVRAMessage* m) { return m_files.HandleGetOwnerFile(m); }},
          {kCmdGetConfigInfo, [this](QOVRAMessage* m) { return m_files.HandleGetConfigInfo(m); }},
          {kCmdAskForAreaRights,
           [this](QOVRAMessage* m) { return m_files.HandleAskForAreaRights(m); }},
          {kCmdGetServerList, [this](QOVRAMessage* m) { return m_lists.HandleGetServerList(m); }},
          {kCmdQueryDevServer, [this](QOVRAMessage* m) { return m_lists.HandleQueryDevServer(m); }},
          {kCmdSetSyncTime, [this](QOVRAMessage* m) { return m_clock.HandleSetSyncTime(m); }},
          {kCmdQueryRecord, [this](QOVRAMessage* m) { return m_records.HandleQueryRecord(m); }},
          {kCmdQueryDateHasRecord,
           [this](QOVRAMessage* m) { return m_records.HandleQueryDateHasRecord(m); }},
          {kCmdQueryAlarmRecord,
           [this](QOVRAMessage* m) { return m_records.HandleQueryAlarmRecord(m); }},
      },
      {
          Answer(CFLCULoginRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) {
                   // Has to run first: the test below reads the login state this call leaves
                   // behind, and a login that did not succeed must not send the queries.
                   m_session.OnLoginAnswer(w, a);
                   // Every login, the automatic ones too, learns the servers anew.
                   if (IsLoggedIn()) {
                     // These two only send; the results come back later through the answer rows
                     // further down.
                     m_lists.QueryServerLists();
                     m_lists.QueryFtpConfigs();
                   }
                 }),
          Answer(CFLCUGetDeviceTreeRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { m_trees.OnTreeAnswer(w, a); })
              .WithFailed([this](QOVRAMessage* w) { m_trees.OnLoadPartDone(w); }),
          Answer(CFLCUGetOrgTreeRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { m_trees.OnTreeAnswer(w, a); })
              .WithFailed([this](QOVRAMessage* w) { m_trees.OnLoadPartDone(w); }),
          Answer(CFLCUGetDeviceTreeExRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { m_trees.OnTreeAnswer(w, a); })
              .WithFailed([this](QOVRAMessage* w) { m_trees.OnLoadPartDone(w); }),
          Answer(
              CFLCULoadDataRequest::kOperation,
              [this](QOVRAMessage* w, const ServerMessage& a) { m_files.OnLoadDataAnswer(w, a); }),
          Answer(CFLCUGetServerListRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) {
                   // Rows are found by operation, so a server-list answer comes here whichever
                   // request asked for it. The waiting message w is what ties it to that request.
                   m_lists.OnServerListAnswer(w, a);
                 }),
          Answer(CFLCUGetDevDmsRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { m_lists.OnDevDmsAnswer(w, a); }),
          Answer(
              CFLCUQueryFTPConfigRequest::kOperation,
              [this](QOVRAMessage* w, const ServerMessage& a) { m_lists.OnFtpConfigAnswer(w, a); }),
          Answer(CFLCUQueryRecordRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) {
                   // The record rows have no WithFailed step, unlike the tree rows, so a refused
                   // answer does not reach m_records and is left to the base.
                   m_records.OnQueryRecordAnswer(w, a);
                 }),
          Answer(CFLCUGetRecordStatusRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) {
                   m_records.OnRecordStatusAnswer(w, a);
                 }),
          Answer(CFLCUQueryRecordByAlarmInfoRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) {
                   m_records.OnQueryAlarmRecordResponse(w, a);
                 }),
          Answer(
              CFLCUGetEmapInfoRequest::kOperation,
              [this](QOVRAMessage* w, const ServerMessage& a) { m_files.OnEmapInfoAnswer(w, a); }),
      },
      // Answers nobody waits for.
      {CFLCUHeartBeatRequest::kOperation, CFLCUDeviceGrantRequest::kOperation,
       CFLCUCancelGrantRequest::kOperation});
  // These calls extend the tables SetRows has laid down and so stay after it. Each of the four
  // members supplies its requests together with the matching answers; a new command of theirs is
  // added in the member, and this constructor need not change.
  AddRows(m_media.RequestRows(), m_media.AnswerRows());
  AddRows(m_schemes.RequestRows(), m_schemes.AnswerRows());
  AddRows(m_status.RequestRows(), m_status.AnswerRows());
  AddRows(m_resources.RequestRows(), m_resources.AnswerRows());
  // Pushes are requests the server starts, with no message waiting for them, so they go in a table
  // apart from the answers.
  AddPushedRows(m_pushed.PushedRows());
}

CMSClientMdl::~CMSClientMdl() {
  // The rows call into the members, which are destroyed right after this body, so the module must
  // be stopped and detached here and not left to the base's destructor.
  Stop();
  DetachHandler();
  ORB_LOG_INFO(kLogModule, "CMSClientMdl::~CMSClientMdl");
}

// msg must carry a body, since its command id is read without a test. m_media is asked first, and
// a true from it ends the matter.
void CMSClientMdl::OnNotice(QOVRAMessage* msg) {
  if (m_media.OnNotice(msg)) return;
  // Of the notices m_media leaves, only the FTP server information is used; others are ignored.
  if (msg->GetBody()->m_cmdId == kCmdFtpServerInfo) m_lists.HandleFtpServerInfo(msg);
}

}  // namespace Qovra
