/*
 * Keeps the client's link to the picture server and runs what depends on it: picture streams over
 * RTP, status refreshes of checkpoint devices, and pushed alarms passed on to the callback module.
 * A server list gives the link its addresses; a successful login then posts a status refresh to
 * the module's own queue. Requests sent to the server wait until the matching answer row completes
 * them. The stream handlers share m_pictures, keyed by session id, and a stream counts as
 * established only once its step says receiving. Shutdown has a fixed order: base class, receive
 * thread, then streams.
 */
#include "modules/pcs/pcs_client_mdl.h"

#include <new>
#include <string>
#include <utility>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_scoped_lock.h"
#include "core/bay_msgs.h"
#include "core/general_msgs.h"
#include "core/internal_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/pcs/pcs_alarm_records.h"
#include "modules/pcs/pcs_dev_status_doc.h"
#include "platform/thread.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_keep_alive.h"
#include "protocol/messages/extended/cfl_cu_batch_get_status.h"
#include "protocol/messages/extended/cfl_cu_car_info.h"
#include "protocol/messages/extended/cfl_cu_dp_alarm.h"
#include "protocol/messages/extended/cfl_cu_stop_car_info.h"
#include "protocol/messages/extended/cfl_cu_wanted_alarm.h"
#include "protocol/messages/extended/cfl_report_server_status.h"
#include "protocol/messages/interserver/cfl_device_status.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_server_base.h"

namespace Qovra {

namespace {

// A lost picture-server connection answers what waits on it as a request
// made while not logged in.
constexpr ServerClientModule::Shape kPcsShape{kModulePcs, kReplyPcsStatusBase, kReplyPcsNotLoggedIn,
                                              kCmdPcsClose, PCSClientMdl::kLogModule};
// The server link's name of the picture server in its log lines.
constexpr char kPcsServerId[] = "PCS";
// Transport of picture streams: RTP over TCP in the private framing.
constexpr int32_t kPictureTransport = 1;
// The step of a picture stream that receives.
constexpr int32_t kPictureReceiving = 3;
constexpr int32_t kStateClosing = 2;
// Flat device types of checkpoint devices.
constexpr int32_t kFirstBayDeviceType = 28;
// Both bounds are included, so types 28, 29, 30 and 31 are asked about and 27 and 32 are skipped.
constexpr int32_t kLastBayDeviceType = 31;

// Anything other than online becomes offline, so the tree and the host's notices carry just these
// two values from this module.
int32_t MappedStatus(int32_t status) { return status == kDeviceOnline ? kDeviceOnline : kDeviceOffline; }

}  // namespace

// The receive thread is given the receive server's raw pointer, so the server must exist first and
// must outlast the thread; the destructor resets the thread explicitly for that reason.
PCSClientMdl::PCSClientMdl(QOVRAModuleEnv* env)
    : ServerLinkModule(kPcsShape, env, kPcsServerId, kReplyPcsNotLoggedIn, 0),
      m_rtpServer(new CRTPServerBase(nullptr, true)),
      m_rtpThread(new CRTPThread(m_rtpServer.get())) {
  SetThreadName(kQueueName);
  // Three groups: the host's requests by command, the server's answers by operation, and the
  // operations whose answers need no handling. A group load and an organisation change share one
  // handler, which tells them apart by the message body.
  SetRows(
      {
          {kCmdGetGroup, [this](QOVRAMessage* m) { return HandleBatchStatus(m); }},
          {kCmdOrgChange, [this](QOVRAMessage* m) { return HandleBatchStatus(m); }},
          {kCmdStartPicMonitor, [this](QOVRAMessage* m) { return HandleStartPicMonitor(m); }},
          {kCmdStopPicMonitor, [this](QOVRAMessage* m) { return HandleStopPicMonitor(m); }},
          {kCmdPcsLoginOut, [this](QOVRAMessage* m) { return HandleLogout(m); }},
      },
      {
          Answer(CFLCULoginRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnLoginAnswer(w, a); })
              .WithFailed([this](QOVRAMessage*) { m_link.OnLoginRefused(); }),
          Answer(CFLCUCarInfoRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnCarInfoAnswer(w, a); })
              .WithFailed([this](QOVRAMessage* w) { OnCarInfoRefused(w); }),
          Answer(CFLCUBatchGetStatusRequest::kOperation,
                 [this](QOVRAMessage* w, const ServerMessage& a) { OnBatchStatusAnswer(w, a); }),
      },
      // The stop of a stream was answered when it was sent.
      {CFLCUHeartBeatRequest::kOperation, CFLCUStopCarInfoRequest::kOperation});
  std::vector<RequestRow> statusRows = m_status.RequestRows();
  for (RequestRow& row : statusRows) {
    // The handler is moved out of the row before the assignment replaces that row with its
    // login-checking form, so nothing is lost by writing back in place.
    row = LoggedInRow(row.cmdId, kReplyPcsNotLoggedIn, std::move(row.handle));
  }
  AddRows(std::move(statusRows), m_status.AnswerRows());
  // The alarm and device-status handlers return nothing, so their rows report 0; the server-status
  // row passes on its handler's own result. For alarms, the template arguments must match the fill
  // function: request, notice and record belong together.
  AddPushedRows({
      {CFLCUDpAlarmRequest::kOperation,
       [this](const ServerMessage& r) {
         OnTrafficAlarm<CFLCUDpAlarmRequest, PicDpAlarmMsg>(r, kCmdPicDpAlarm, &FillDpAlarm);
         return 0;
       }},
      {CFLCUWantedAlarmRequest::kOperation,
       [this](const ServerMessage& r) {
         OnTrafficAlarm<CFLCUWantedAlarmRequest, PicWantedAlarmMsg>(r, kCmdPicWantedAlarm,
                                                                    &FillWantedAlarm);
         return 0;
       }},
      {CFLDeviceStatusRequest::kOperation,
       [this](const ServerMessage& r) {
         OnDeviceStatus(r);
         return 0;
       }},
      {CFLReportServerStatusRequest::kOperation,
       [this](const ServerMessage& r) { return m_status.OnReportServerStatus(r); }},
  });
}

// Stop is called here because a base destructor could no longer reach this class's override. The
// receive thread is destroyed before the sessions and slots that it works on.
PCSClientMdl::~PCSClientMdl() {
  Stop();
  DetachHandler();
  m_rtpThread.reset();
  m_pictures.clear();
  m_slots.DropClosing();
  ORB_LOG_INFO(kLogModule, "PCSClientMdl::~PCSClientMdl");
}

int32_t PCSClientMdl::Start() {
  // Receiving is up before the base class starts, so a stream opened by an early answer finds its
  // thread already running.
  m_rtpThread->Start();
  return ServerLinkModule::Start();
}

int32_t PCSClientMdl::Stop() {
  // The base class stops first and the receive thread second. CloseAllPictures depends on this
  // order, because it empties the map and gives up slots without waiting for a round to finish.
  const int32_t result = ServerLinkModule::Stop();
  m_rtpThread->Stop();
  // No round runs any more: every stream leaves the receive server at once.
  CloseAllPictures();
  SetLoggedIn(false);
  return result;
}

// ------------------------------------------------------------ server list

int32_t PCSClientMdl::DealWithOneResponse(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  const QOVRACBMessage* body = msg->GetBody();
  switch (body->m_cmdId) {
    case kCmdGetServerList:
      OnServerList(msg);
      break;
    case kCmdGetGroup:
    case kCmdOrgChange:
      // A refresh (the module's own, or a tree load passed on by the
      // management-server module) has written the states into the tree.
      if (body->m_result == kReplyOk) {
        // A failed refresh announces nothing. After a good one the host gets an
        // organisation-change notice whose change type says that states changed, not the structure
        // of the tree.
        orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdOrgChange);
        auto* change = notice ? notice->GetBodyAs<OrgChangeMsg>() : nullptr;
        if (change == nullptr) break;
        change->m_seq = NextSeq();
        change->m_changeType = kOrgChangeStatus;
        PostToCallback(notice.Get());
      }
      break;
    default:
      break;
  }
  return 0;
}

void PCSClientMdl::OnServerList(QOVRAMessage* msg) {
  const auto* list = msg->GetBodyAs<GetServerListMsg>();
  // A failed or empty list leaves the link on the addresses it already has.
  if (list == nullptr || list->m_result != kReplyOk) return;
  if (list->m_servers.empty()) return;
  // Set as soon as the list names a server, before its addresses are looked at; a later empty list
  // does not take it back.
  m_platformHasPcs.store(true, std::memory_order_release);
  // One link for the platform's picture service: the first reachable
  // address of any listed server, in key order, serves it.
  std::vector<Qovra::ServerAddr> addrs;
  // Two servers with two and one addresses give three entries, with the first server's pair in
  // front.
  for (const auto& server : list->m_servers) {
    addrs.insert(addrs.end(), server.second.begin(), server.second.end());
  }
  if (addrs.empty()) return;
  m_link.ServeAddresses(addrs);
}

// ------------------------------------------------------------------ login

int32_t PCSClientMdl::SendLogin() {
  ORB_DCHECK_ON_WORKER(this);
  // No caller asked for this login, so the module makes the message that waits for the answer;
  // OnLoginAnswer later writes the login id into the same body.
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdPcsLogin);
  auto* body = login ? login->GetBodyAs<PcsLoginMsg>() : nullptr;
  if (body == nullptr) return -1;
  orb::DFieldCopy(body->m_serverIp, ServerAddr().c_str());
  body->m_port = ServerPort();
  ORB_LOG_INFO(kLogModule, "PCSClientMdl::HandleLogin ip[%s] port[%d]", ServerAddr().c_str(),
               ServerPort());
  // The picture server takes the client unit without an account.
  return SendRequest<CFLCULoginRequest>(login.Get(), [](CFLCULoginRequest& r) { r.m_id = 0; });
}

void PCSClientMdl::OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  const auto* login = CFLMessageCast<CFLCULoginResponse>(answer.message);
  // An answer without a readable login body still counts as a login, but with 0 seconds and no
  // login id.
  const uint32_t expires = login != nullptr ? login->m_expires : 0;
  if (auto* body = waiting->GetBodyAs<PcsLoginMsg>(); body != nullptr && login != nullptr) {
    body->m_loginId = static_cast<int32_t>(login->m_id);
  }
  ORB_LOG_INFO(kLogModule, "login pcs server success, keep-alive %u s", expires);
  // Every login sets the heartbeat the server asks for; none for 0.
  m_link.OnLoggedIn(answer.message->m_session,
                    static_cast<int32_t>(CFLKeepAlive::HeartbeatPeriodMs(expires)));
  QOVRAMessage::Response(waiting, kReplyOk);
  // Comes after the link has been told of the login, because HandleBatchStatus turns a refresh
  // away while the module is not logged in.
  PostStatusRefresh();
}

void PCSClientMdl::PostStatusRefresh() {
  orb::DRef<QOVRAMessage> refresh = QOVRAMessage::Create(kCmdGetGroup);
  if (!refresh || refresh->GetBody() == nullptr) return;
  refresh->GetBody()->m_seq = NextSeq();
  // The module is both receiver and reply queue: the request reaches HandleBatchStatus, and its
  // completed reply returns through DealWithOneResponse, which tells the host.
  QOVRAMessage::Post(refresh.Get(), this, this, true);
}

void PCSClientMdl::Announce(bool loggedIn) {
  ORB_DCHECK_ON_WORKER(this);
  if (loggedIn) return;
  // Starts that waited on the connection were answered: their streams go.
  std::vector<int32_t> unanswered;
  // Ids are collected first because ClosePicture erases from m_pictures and would invalidate the
  // iterator of this loop. Streams already receiving are kept, since their pictures arrive over
  // their own RTP connection and not over the server link.
  for (const auto& entry : m_pictures) {
    if (entry.second->m_road.m_mediaStep != kPictureReceiving) unanswered.push_back(entry.first);
  }
  for (int32_t id : unanswered) ClosePicture(id);
  // The host learns that the picture server's connection is gone.
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdPcsClose);
  if (!notice || notice->GetBody() == nullptr) return;
  notice->GetBody()->m_seq = NextSeq();
  PostToCallback(notice.Get());
}

void PCSClientMdl::PostToCallback(QOVRAMessage* notice) {
  // No reply queue is given, as nobody waits for an answer to a notice.
  QOVRAMessage::Post(notice, ModuleOf(kModuleCallback), nullptr, true);
}

// --------------------------------------------------------- picture streams

int32_t PCSClientMdl::HandleStartPicMonitor(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StartPicMonitorExMsg>();
  if (body == nullptr) return kReplyNoBody;
  if (!IsLoggedIn()) return kReplyPcsNotLoggedIn;
  // The request's sequence number becomes the session id and the key in m_pictures: a start with
  // sequence 17 is stopped by naming session 17.
  body->m_sessionId = body->m_seq;
  // One local copy serves the tree check, the session and the request, so the three use the same
  // text.
  char cameraId[sizeof body->m_cameraId] = {};
  orb::DFieldCopy(cameraId, body->m_cameraId);
  if (cameraId[0] == '\0') return kReplyEmptyChannelId;
  DGP::DGroupParser* tree = Env() != nullptr ? Env()->GetMainTree() : nullptr;
  // Only a checkpoint channel of the main tree is accepted; an unknown id is refused before a
  // session is made or anything is sent.
  if (tree == nullptr || !tree->GetImp()->HasBayChannel(cameraId)) return kReplyChannelUnknown;

  PictureRef picture(new (std::nothrow) BayPicSession(body->m_sessionId));
  if (!picture) return kReplyNotHandled;
  // The session reports back through this pointer, so the module has to outlive its streams; the
  // destructor clears them.
  picture->m_listener = this;
  {
    orb::DScopedLock lock(picture->m_lock);
    picture->m_picCallback = body->m_callback;
    picture->m_user = body->m_user;
  }
  orb::DFieldCopy(picture->m_cameraId, cameraId);
  // Any step other than receiving marks the stream as unanswered, which is how Announce finds it
  // when the connection is lost.
  picture->m_road.m_mediaStep = kMediaStepReqToCms;
  // A stream of the same id ends first: its slot must not outlive it.
  ClosePicture(body->m_sessionId);
  // Registered before the send, because the answer is matched to its stream only through the
  // session id in the waiting message.
  m_pictures[body->m_sessionId] = picture;
  const int32_t sent = SendRequest<CFLCUCarInfoRequest>(msg, [&](CFLCUCarInfoRequest& r) {
    orb::DFieldCopy(r.m_cameraid, cameraId);
    r.m_type = kCarInfoType;
  });
  // A stream whose request never went out is never answered: it goes now.
  if (sent != 0) ClosePicture(body->m_sessionId);
  return sent;
}

void PCSClientMdl::OnCarInfoAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<StartPicMonitorExMsg>();
  const auto* info = CFLMessageCast<CFLCUCarInfoResponse>(answer.message);
  // The stream may have been stopped, or dropped with the connection, while the request was under
  // way. There is then nothing to close, and the caller is told that the session is gone.
  const auto found = body != nullptr ? m_pictures.find(body->m_sessionId) : m_pictures.end();
  if (found == m_pictures.end()) {
    QOVRAMessage::Response(waiting, kReplyNoMediaSession);
    return;
  }
  const auto* response = CFLMessageCast<CFLMessageResponse>(answer.message);
  const int32_t status = response != nullptr ? response->Http().m_status : 0;
  // Only 200 opens a stream. A 204 with a readable body would be answered kReplyPcsStatusBase +
  // 204, while an unreadable body gives kReplyBadBody whatever the status.
  if (info == nullptr || status != 200) {
    ClosePicture(body->m_sessionId);
    QOVRAMessage::Response(waiting, info == nullptr ? kReplyBadBody : kReplyPcsStatusBase + status);
    return;
  }
  // This plain pointer is good while the map entry holds its reference. ClosePicture ends that, so
  // each branch below that closes the stream returns without touching the session again.
  BayPicSession* picture = found->second.Get();
  CRTPCommUnit* unit = picture->GetUnit();
  const auto port = static_cast<int32_t>(info->m_port);
  unit->CreateRtpSession(kPictureTransport);
  // The stream's host, else its second address.
  bool started = unit->StartRecv(info->m_ip, port, 0) >= 0;
  // The second address is tried with the same port, and only after the first has failed. A
  // negative result is the failure sign; 0 counts as started.
  if (!started) started = unit->StartRecv(info->m_url, port, 0) >= 0;
  if (!started) {
    ORB_LOG_ERROR(kLogModule, "picture stream %d: no RTP from %.63s or %.63s port %d",
                  body->m_sessionId, info->m_ip, info->m_url, port);
    ClosePicture(body->m_sessionId);
    QOVRAMessage::Response(waiting, kReplyPcsStatusBase + kReplyRtpStartFailed);
    return;
  }
  // The slot is taken after receiving has started. Without one the stream is closed and answered
  // with the same code as a failed start.
  if (m_slots.Attach(unit) < 0) {
    ClosePicture(body->m_sessionId);
    QOVRAMessage::Response(waiting, kReplyPcsStatusBase + kReplyRtpStartFailed);
    return;
  }
  // The server knows the stream by this number, not by the session id, so it is kept for the later
  // stop request.
  picture->m_pcsSession = info->m_session;
  body->m_session = info->m_session;
  // Set last, once the connection and the slot both exist; from here on a lost server link no
  // longer ends the stream.
  picture->m_road.m_mediaStep = kPictureReceiving;
  QOVRAMessage::Response(waiting, kReplyOk);
}

void PCSClientMdl::OnCarInfoRefused(QOVRAMessage* waiting) {
  // Removes the stream that the start had registered; nothing here answers the waiting request.
  if (const auto* body = waiting->GetBodyAs<StartPicMonitorExMsg>()) ClosePicture(body->m_sessionId);
}

int32_t PCSClientMdl::HandleLogout(QOVRAMessage* msg) {
  if (!IsLoggedIn()) return kReplyNotLoggedIn;
  // The session ends with the send; a 2xx answer answers the caller 0, any
  // other status as every answer of this server.
  const int32_t sent = SendRequest<CFLCULogoutRequest>(msg, [](CFLCULogoutRequest& r) { r.m_id = 0; });
  // If the request could not be sent, the module stays logged in and the caller gets the send's
  // error.
  if (sent == 0) SetLoggedIn(false);
  return sent;
}

int32_t PCSClientMdl::HandleStopPicMonitor(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StopPicMonitorExMsg>();
  if (body == nullptr) return kReplyNoBody;
  const auto found = m_pictures.find(body->m_sessionId);
  // Read before ClosePicture, which erases the entry and invalidates the iterator. An id without a
  // stream gives 0 here and is still answered kReplyOk.
  body->m_pcsSession = found != m_pictures.end() ? static_cast<int32_t>(found->second->m_pcsSession) : 0;
  ClosePicture(body->m_sessionId);
  // Copied out before the reply goes off, so the body is not read once the message is on its way
  // back to the host.
  const auto session = static_cast<uint32_t>(body->m_pcsSession);
  QOVRAMessage::Response(msg, kReplyOk);
  // The server's answer is dropped unread: the host has had its answer.
  if (IsLoggedIn()) {
    // The null message means that nothing is parked for this request.
    SendRequest<CFLCUStopCarInfoRequest>(nullptr, [session](CFLCUStopCarInfoRequest& r) { r.m_session = session; });
  }
  return 0;
}

void PCSClientMdl::ClosePicture(int32_t sessionId) {
  const auto found = m_pictures.find(sessionId);
  // An unknown id is simply ignored, so error paths and the start handler can call this without
  // checking first.
  if (found == m_pictures.end()) return;
  // The reference is moved out before the erase; otherwise the session could be destroyed before
  // its slot is given up.
  PictureRef picture = std::move(found->second);
  m_pictures.erase(found);
  // No delivery starts once the state says closing; the one under way ends
  // before the slot is given up.
  picture->m_state.store(kStateClosing);
  m_slots.Close(picture.Get());
}

void PCSClientMdl::CloseAllPictures() {
  // Used only after the receive thread has stopped, which is why the slots are detached directly
  // and what is still on the closing list can be dropped instead of retried.
  for (auto& entry : m_pictures) {
    entry.second->m_state.store(kStateClosing);
    m_slots.Detach(entry.second->GetUnit());
  }
  m_pictures.clear();
  m_slots.DropClosing();
}

void PCSClientMdl::OnNotice(QOVRAMessage* msg) {
  // A close that found its slot busy stays pending and is tried again on this notice.
  if (msg->GetBody() != nullptr && m_slots.IsRetry(msg->GetBody()->m_cmdId)) m_slots.Retry();
}

int32_t PCSClientMdl::OnMediaSessEvent(int32_t event, MediaSession* session) {
  if (session == nullptr) return -1;
  // A closed RTP connection is only reported. The stream stays in m_pictures until a stop or
  // another close removes it, and this callback leaves the map alone because it can come from a
  // delivering thread.
  if (event != kMediaSessRtpClosed) return 0;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdPicRtpClose);
  auto* body = notice ? notice->GetBodyAs<PicRtpCloseMsg>() : nullptr;
  if (body == nullptr) return 0;
  body->m_sessionId = session->m_sessionId;
  PostToCallback(notice.Get());
  return 0;
}

// ----------------------------------------------------------- status refresh

int32_t PCSClientMdl::HandleBatchStatus(QOVRAMessage* msg) {
  if (!IsLoggedIn()) return kReplyPcsNotLoggedIn;
  QOVRAModuleEnv* env = Env();
  if (env == nullptr || env->GetMainTree() == nullptr) return kReplyNotHandled;
  DGP::DGPImp* tree = env->GetMainTree()->GetImp();
  DGP::DGPImp* source = tree;
  // The snapshot is used only for added or moved devices, and only to choose which ids to ask
  // about; types and channels are still read from the main tree.
  if (const auto* change = msg->GetBodyAs<OrgChangeMsg>();
      change != nullptr &&
      (change->m_changeType == kOrgChangeDevicesAdded ||
       change->m_changeType == kOrgChangeDevicesMoved) &&
      env->GetOrgTree() != nullptr) {
    // The changed devices are those of the organisation snapshot.
    source = env->GetOrgTree()->GetImp();
  }
  std::vector<orb::DStr> ids;
  {
    // The lock covers the count and the list together, so the buffer fits what is copied. It is
    // released before the devices are examined one by one.
    platform::ScopedLock lock(source->GetLock());
    const int32_t count = source->GetDeviceIdCount();
    if (count > 0) {
      ids.resize(static_cast<size_t>(count));
      source->GetDeviceIdList(ids.data(), count);
    }
  }
  std::vector<DevStatusItem> items;
  int32_t devices = 0;
  for (const orb::DStr& id : ids) {
    DGP::DeviceInfo device;
    // A device that the main tree does not hold has no place for its state, so it is left out.
    if (tree->GetDeviceInfo(id.c_str(), &device) != 0) continue;
    if (device.m_type < kFirstBayDeviceType || device.m_type > kLastBayDeviceType) continue;
    // Offline is only what goes into the question; the states come with the answer. A device
    // without channels is listed but not counted: one device with three channels and one with none
    // give five items and a count of 1.
    items.push_back({id.c_str(), kDeviceOffline});
    const int32_t channels = tree->GetBayChannelCount(id.c_str());
    if (channels <= 0) continue;
    ++devices;
    // Every checkpoint channel by its place in the table: channel numbers
    // need not run from 0.
    for (int32_t place = 0; place < channels; ++place) {
      DGP::BayChannelInfo channel;
      const int32_t size = static_cast<int32_t>(sizeof channel);
      if (tree->GetBayChannelInfoAt(id.c_str(), place, &channel, &size) == 0) {
        items.push_back({channel.m_id.c_str(), kDeviceOffline});
      }
    }
  }
  // No checkpoint device with a channel: nothing to ask, nothing to tell.
  if (devices == 0) return 0;
  std::string document;
  // The size limit applies to the finished document, before its closing NUL is added.
  if (BuildDevStatusXml(items, &document) != 0 || document.size() > kMaxStatusDocument) {
    ORB_LOG_ERROR(kLogModule, "status document of %zu items not built (%zu bytes)", items.size(),
                  document.size());
    return kReplyNotEncodable;
  }
  // The same number addresses the request and parks the caller's message, which lets the answer
  // find it.
  const int32_t seq = NextSeq();
  const orb::DRef<CFLCUBatchGetStatusRequest> request = orb::DMakeRef<CFLCUBatchGetStatusRequest>();
  if (!request) return kReplyNotHandled;
  AddressRequest(request.Get(), seq);
  // The document's NUL is counted and sent, as the server reads it.
  request->SetData(document.c_str(), static_cast<int32_t>(document.size() + 1));
  if (request->EncodeBody() != 0) return kReplyNotEncodable;
  // The view points into the request's own buffer, so the request must stay alive until
  // SendAndPark returns.
  const std::string_view wire = request->Body();
  return SendAndPark(request.Get(), seq, msg, wire.data(), static_cast<int32_t>(wire.size()));
}

void PCSClientMdl::OnBatchStatusAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  CFLCUBatchGetStatusResponse pairs;
  if (answer.body == nullptr || answer.length <= 0 || pairs.DecodeBody(answer.body, answer.length) != 0) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  std::vector<DevStatusItem> items;
  // This view borrows from the decoded message, which therefore has to outlive the parsing.
  const std::string_view data = pairs.Data();
  // A document that cannot be read changes nothing.
  ParseDevStatusXml(data.data(), data.size(), &items);
  for (const DevStatusItem& item : items) WriteStatus(item.id.c_str(), item.status);
  // Sent after the tree is written, because a successful reply makes DealWithOneResponse announce
  // the new states.
  QOVRAMessage::Response(waiting, kReplyOk);
}

void PCSClientMdl::WriteStatus(const char* id, int32_t status) {
  if (Env() == nullptr || Env()->GetMainTree() == nullptr) return;
  DGP::DGPImp* tree = Env()->GetMainTree()->GetImp();
  const int32_t mapped = MappedStatus(status);
  DGP::DeviceInfo device;
  // An id does not say whether it names a device or a channel. It is tried as a device first and
  // otherwise taken as a checkpoint channel.
  if (tree->GetDeviceInfo(id, &device) == 0) {
    tree->SetDeviceStatus(id, mapped);
  } else {
    tree->SetBayChannelStatus(id, mapped);
  }
}

// ------------------------------------------------------------------ pushes

bool PCSClientMdl::BayChannelId(const char* deviceId, uint32_t channelNo, std::string* id) const {
  // A number above INT32_MAX would turn negative in the cast below. The lookup goes by channel
  // number, unlike the refresh, which walks the table by place. The output is written only on
  // success.
  if (Env() == nullptr || Env()->GetMainTree() == nullptr || channelNo > INT32_MAX) return false;
  DGP::BayChannelInfo channel;
  const int32_t size = static_cast<int32_t>(sizeof channel);
  if (Env()->GetMainTree()->GetImp()->GetBayChannelInfoByIndex(deviceId, static_cast<int32_t>(channelNo),
                                                               &channel, &size) != 0) {
    return false;
  }
  *id = channel.m_id.c_str();
  return true;
}

template <class Request, class Notice, class Record>
void PCSClientMdl::OnTrafficAlarm(const ServerMessage& request, int32_t cmdId,
                                  void (*fill)(const Request&, const std::string&, Record*)) {
  const auto* alarm = CFLMessageCast<Request>(request.message);
  std::string channelId;
  // An alarm whose device and channel number name no checkpoint channel in the tree is dropped,
  // since the record could not say where it happened.
  if (alarm == nullptr || !BayChannelId(alarm->m_id, alarm->m_channelno, &channelId)) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(cmdId);
  auto* body = notice ? notice->GetBodyAs<Notice>() : nullptr;
  if (body == nullptr) return;
  // The empty parentheses value-initialise the record before fill writes to it. The body owns it
  // from here, so an early return leaks nothing.
  body->m_alarm.reset(new (std::nothrow) Record());
  if (!body->m_alarm) return;
  body->m_seq = NextSeq();
  fill(*alarm, channelId, body->m_alarm.get());
  PostToCallback(notice.Get());
}

void PCSClientMdl::OnDeviceStatus(const ServerMessage& request) {
  const auto* pushed = CFLMessageCast<CFLDeviceStatusRequest>(request.message);
  if (pushed == nullptr) return;
  char id[sizeof pushed->m_id] = {};
  orb::DFieldCopy(id, pushed->m_id);
  // The tree is updated before the notice is posted, so a host that reacts by reading the tree
  // finds the new state.
  WriteStatus(id, pushed->m_status);
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDevStatusNotify);
  auto* body = notice ? notice->GetBodyAs<DevStatusNotifyMsg>() : nullptr;
  if (body == nullptr) return;
  body->m_seq = NextSeq();
  orb::DFieldCopy(body->m_deviceId, id);
  // The value the tree now holds: the callback module writes it again.
  body->m_status = static_cast<uint8_t>(MappedStatus(pushed->m_status));
  PostToCallback(notice.Get());
}

}  // namespace Qovra
