/*
 * Carries live, playback and talk sessions from the host's open request to their close. A request
 * enters a session in its kind's map and goes to the management server's module; the answer's URL
 * yields an RTSP module, whose SETUP and PLAY answers move the session's step on until the host is
 * answered. Meanwhile the open request waits under the RTSP request's sequence number. A close
 * takes the session out of its map first, then frees its receive slot and RTSP module, trying
 * again through a notice to itself while a delivery still runs in them.
 */
#include "modules/media/transit_module.h"

#include <cstdlib>
#include <cstring>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_host_call.h"
#include "core/qovra_interface_entity.h"
#include "core/real_video_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/rtsp_client_comm_mdl.h"
#include "platform/thread.h"
#include "rtp/rtp_server_base.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtp/rtp_session.h"
#include "rtsp/rtsp_request_form.h"

namespace Qovra {

namespace {

constexpr const char* kLog = "TransitModule";
constexpr int32_t kRightLive = 1;
constexpr int32_t kRightPlayback = 2;  // playing a recording
constexpr int32_t kRightDownload = 4;  // fetching it at full speed
// The camera of a live request left the device tree while the URL came.
constexpr int32_t kReplyCameraGone = 9;
// One alternative of a media URL with its NUL; ParseMediaUrl cuts a longer one to 1023 characters
// before reading it.
constexpr int32_t kUrlAltSize = 1024;
constexpr int32_t kPortTextMax = 10;
constexpr int32_t kMaxPort = 65535;

// A decimal port of at most 10 characters in [begin, end), within 1..65535.
bool ReadPort(const char* begin, const char* end, uint32_t* port) {
  // The length limit counts leading zeros too: "0000000554" reads as 554, while one more zero in
  // front is refused. The port is written on success only, so a caller's preset value survives a
  // failure.
  const ptrdiff_t n = end - begin;
  if (n <= 0 || n > kPortTextMax) return false;
  uint32_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    // Checked after each digit, so value is at most 65535 before the next step and 65535 * 10 + 9
    // still fits the 32 bits.
    if (value > kMaxPort) return false;
  }
  if (value == 0) return false;
  *port = value;
  return true;
}

// [begin, end) trimmed of blanks.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
}

// The value after key "=" up to ";" or the end; false without key or "=".
int32_t FindValue(const char* text, const char* key, const char** begin, const char** end) {
  // Returns 0 when the value was found, -1 without the key and -2 without a "=" after it;
  // ParseServerPort hands these codes on to its caller. The result is a range inside text, not a
  // terminated copy, so it lives as long as text does.
  const char* at = std::strstr(text, key);
  if (at == nullptr) return -1;
  const char* eq = std::strchr(at + std::strlen(key), '=');
  if (eq == nullptr) return -2;
  *begin = eq + 1;
  const char* semi = std::strchr(*begin, ';');
  *end = semi != nullptr ? semi : *begin + std::strlen(*begin);
  Trim(*begin, *end);
  return 0;
}

}  // namespace

int32_t ParseMediaAddress(const char* alternative, char (&host)[MediaUrlAddrs::kHostSize], uint32_t* port) {
  host[0] = '\0';
  *port = 0;
  const char* slashes = std::strstr(alternative, "//");
  if (slashes == nullptr) return -1;
  const char* rest = slashes + 2;
  int32_t colons = 0;
  for (const char* p = rest; *p != '\0'; ++p) colons += *p == ':';
  const bool ipv4 = std::strstr(rest, "::") == nullptr && colons <= 2;
  const char* colon = ipv4 ? std::strchr(rest, ':') : std::strrchr(rest, ':');
  if (colon == nullptr || colon - rest >= MediaUrlAddrs::kHostSize) return -2;
  const char* slash = std::strchr(colon + 1, '/');
  if (slash == nullptr || !ReadPort(colon + 1, slash, port)) return -3;
  orb::DStrCopy(host, rest, static_cast<int32_t>(colon - rest) + 1);
  return ipv4 ? 0 : 1;
}

// Splits the URL at "|" into its alternatives and reads each into the entry of the same index. An
// unreadable alternative keeps its place with an empty host and port 0, so the later ones do not
// move up. What follows the last entry is ignored.
void ParseMediaUrl(const char* url, MediaUrlAddrs* out) {
  *out = MediaUrlAddrs();
  if (url == nullptr) return;
  const char* p = url;
  for (int32_t i = 0; i < MediaUrlAddrs::kCount; ++i) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
    char alternative[kUrlAltSize] = {};
    orb::DStrCopy(alternative, p, static_cast<int32_t>(n < sizeof alternative ? n + 1 : sizeof alternative));
    const int32_t result = ParseMediaAddress(alternative, out->hosts[i], &out->ports[i]);
    // Only the first alternative's result is kept. OnOpenAnswer refuses the open when it is
    // negative and picks the address family to listen on from it otherwise.
    if (i == 0) out->firstResult = result;
    if (bar == nullptr) break;
    p = bar + 1;
  }
}

// Reads the server's ports and the ssrc from a Transport header.
// "RTP/AVP;unicast;server_port=5000-5001;ssrc=1A2B" gives 5000, 5001 and "1A2B";
// "server_port=5000" alone gives 5000 and an RTCP port of 0. Both ports are read before either is
// written, so a bad second port leaves both at 0.
int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, char* ssrc, int32_t ssrcSize) {
  *rtpPort = 0;
  *rtcpPort = 0;
  if (ssrc != nullptr && ssrcSize > 0) ssrc[0] = '\0';
  const char* begin = nullptr;
  const char* end = nullptr;
  const int32_t found = FindValue(transport != nullptr ? transport : "", "server_port", &begin, &end);
  if (found != 0) return found;
  const char* dash = static_cast<const char*>(std::memchr(begin, '-', static_cast<size_t>(end - begin)));
  uint32_t rtp = 0;
  uint32_t rtcp = 0;
  // Without a dash the whole value is the RTP port. A dash promises a second port: "5000-" is
  // refused with -3.
  if (!ReadPort(begin, dash != nullptr ? dash : end, &rtp)) return -3;
  if (dash != nullptr) {
    const char* rtcpBegin = dash + 1;
    const char* rtcpEnd = end;
    Trim(rtcpBegin, rtcpEnd);
    if (!ReadPort(rtcpBegin, rtcpEnd, &rtcp)) return -3;
  }
  *rtpPort = static_cast<int32_t>(rtp);
  *rtcpPort = static_cast<int32_t>(rtcp);
  // A missing ssrc is no failure: the text stays empty and the result is still 0. A null transport
  // does not get this far, since the empty text put in its place holds no "server_port".
  if (ssrc != nullptr && ssrcSize > 0 && FindValue(transport, "ssrc", &begin, &end) == 0) {
    const int32_t n = static_cast<int32_t>(end - begin);
    orb::DStrCopy(ssrc, begin, n + 1 < ssrcSize ? n + 1 : ssrcSize);
  }
  return 0;
}

// Shared by all instances and counted up before use, so the first id is 1 and two RTSP modules of
// the process do not get the same one.
std::atomic<int32_t> TransitModule::s_nextModuleId{0};

TransitModule::TransitModule(QOVRAModuleEnv* env, std::unique_ptr<TransitEnv> transitEnv)
    : QOVRAModule(kModuleTransit, env),
      m_transitEnv(std::move(transitEnv)),
      m_tcpServer(new CRTPServerBase(nullptr, true)),
      m_udpServer(new CRTPServerBase(nullptr, false)),
      m_tcpThread(new CRTPThread(m_tcpServer.get())),
      m_udpThread(new CRTPThread(m_udpServer.get())) {}

// The receive threads go first, as each was given a bare pointer to its server. The servers
// themselves must still stand for ClearSessions, which takes the remaining sessions out of their
// slots.
TransitModule::~TransitModule() {
  StopWorkers();
  m_tcpThread.reset();
  m_udpThread.reset();
  ClearSessions();
  m_closing.clear();
  m_rtspModules.clear();
}

int32_t TransitModule::Start() {
  m_tcpThread->Start();
  m_udpThread->Start();
  // The references are copied under the lock and the modules started after it is released, so a
  // lookup by id on another thread does not wait for the starts.
  std::vector<RtspRef> modules;
  {
    orb::DScopedLock lock(m_rtspLock);
    for (auto& entry : m_rtspModules) modules.push_back(entry.second);
  }
  for (RtspRef& module : modules) module->Start();
  return QOVRAModule::Start();
}

int32_t TransitModule::Stop() {
  m_tcpThread->Stop();
  m_udpThread->Stop();
  std::map<int32_t, RtspRef> modules;
  {
    orb::DScopedLock lock(m_rtspLock);
    modules.swap(m_rtspModules);
  }
  for (auto& entry : modules) {
    entry.second->UnbindRtpSession();
    entry.second->Stop();
  }
  modules.clear();
  QOVRAModule::Stop();
  // The worker is gone: what waited for a round can be detached now.
  ClearSessions();
  for (auto& session : m_closing) TryDetachRtpUnit(session->GetUnit());
  m_closing.clear();
  return 0;
}

// ---- maps and accessors ----

orb::DRef<RealSession> TransitModule::GetRealSession(int32_t sessionId) {
  // The reference returned keeps the session alive after the lock is gone, even if a close takes
  // it out of the map meanwhile. So a caller holds a valid session, but not necessarily one that
  // is still listed.
  orb::DScopedLock lock(m_liveLock);
  auto it = m_live.find(sessionId);
  return it != m_live.end() ? it->second : nullptr;
}

orb::DRef<PlaybackSession> TransitModule::GetPbSession(int32_t sessionId) {
  orb::DScopedLock lock(m_pbLock);
  auto it = m_playback.find(sessionId);
  return it != m_playback.end() ? it->second : nullptr;
}

orb::DRef<TalkSession> TransitModule::GetTalkSession(int32_t sessionId) {
  orb::DScopedLock lock(m_talkLock);
  auto it = m_talk.find(sessionId);
  return it != m_talk.end() ? it->second : nullptr;
}

// Counts the listed sessions only. One that waits in m_closing for a delivery to end has left its
// map and is not in the number.
size_t TransitModule::GetSessionCount(int32_t mediaType) {
  switch (mediaType) {
    case kMediaLive: {
      orb::DScopedLock lock(m_liveLock);
      return m_live.size();
    }
    case kMediaPlayback: {
      orb::DScopedLock lock(m_pbLock);
      return m_playback.size();
    }
    case kMediaTalk: {
      orb::DScopedLock lock(m_talkLock);
      return m_talk.size();
    }
    default:
      return 0;
  }
}

size_t TransitModule::GetRtspModuleCount() {
  orb::DScopedLock lock(m_rtspLock);
  return m_rtspModules.size();
}

int32_t TransitModule::GetServerSessionCount(int32_t transport) const {
  // Index 1 is the framed TCP server, index 0 the UDP one; any transport other than framed TCP
  // reads the UDP count. Interleaved sessions take no receive slot and appear in neither.
  return m_served[transport == kRtpOverTcpFramed ? 1 : 0].load();
}

bool TransitModule::SetSessionState(int32_t kind, int32_t sessionId, int32_t state) {
  // Held through the base type so that one call below serves all three kinds. A kind or id that is
  // not known leaves it null, which gives false.
  orb::DRef<MediaSession> session;
  switch (kind) {
    case kMediaLive:
      session = GetRealSession(sessionId);
      break;
    case kMediaPlayback:
      session = GetPbSession(sessionId);
      break;
    case kMediaTalk:
      session = GetTalkSession(sessionId);
      break;
    default:
      break;
  }
  if (!session) return false;
  session->SetState(state);
  return true;
}

bool TransitModule::IsDeliveringOnThisThread() const {
  // The sessions name this module as their listener while they deliver.
  return HostCallScope::IsInside(static_cast<const IMediaSessListener*>(this));
}

// Drops the map's reference, 0 when there was one and -1 otherwise. EndSession and StartRoad hold
// a reference of their own across the call, so the session is not destroyed here under the map's
// lock.
int32_t TransitModule::EraseSession(int32_t mediaType, int32_t sessionId) {
  size_t erased = 0;
  switch (mediaType) {
    case kMediaLive: {
      orb::DScopedLock lock(m_liveLock);
      erased = m_live.erase(sessionId);
      break;
    }
    case kMediaPlayback: {
      orb::DScopedLock lock(m_pbLock);
      erased = m_playback.erase(sessionId);
      break;
    }
    case kMediaTalk: {
      orb::DScopedLock lock(m_talkLock);
      erased = m_talk.erase(sessionId);
      break;
    }
    default:
      break;
  }
  return erased != 0 ? 0 : -1;
}

// ---- RTSP modules ----

TransitModule::RtspRef TransitModule::CreateRtspClientCommMdl(int32_t transport) {
  // The id is taken even if the allocation then fails; ids need to be unique, not without gaps.
  // The module is listed but not started: OnOpenAnswer first gives it its servers.
  const int32_t id = ++s_nextModuleId;
  RtspRef module(new (std::nothrow) CRTSPClientCommMdl(m_env, id, transport, kOneModulePerSession));
  if (!module) return nullptr;
  orb::DScopedLock lock(m_rtspLock);
  m_rtspModules[id] = module;
  return module;
}

TransitModule::RtspRef TransitModule::GetRtspClientCommMdl(int32_t id) {
  orb::DScopedLock lock(m_rtspLock);
  auto it = m_rtspModules.find(id);
  return it != m_rtspModules.end() ? it->second : nullptr;
}

void TransitModule::DelRtspClientCommMdl(int32_t id) {
  // The reference outlives the locked block so that the module is stopped after the lock is
  // released; otherwise each lookup by id would wait for that stop. An id no longer listed is left
  // alone, so a second delete does nothing.
  RtspRef module;
  {
    orb::DScopedLock lock(m_rtspLock);
    auto it = m_rtspModules.find(id);
    if (it == m_rtspModules.end()) return;
    module = it->second;
    m_rtspModules.erase(it);
  }
  module->Stop();
}

// ---- receive servers ----

int32_t TransitModule::AttachRtpUnit(CRTPCommUnit* unit) {
  // Framed TCP and UDP each have a receive server; for another transport, or a unit without an RTP
  // session, there is nothing to attach and the result is 0. As 0 can also be a slot number, the
  // slot stored in the unit, not the result, tells whether it is attached.
  CRTPServerBase* server = unit->GetTransport() == kRtpOverTcpFramed ? m_tcpServer.get()
                           : unit->GetTransport() == kRtpOverUdp  ? m_udpServer.get()
                                                                    : nullptr;
  if (server == nullptr || unit->GetRtpSession() == nullptr) return 0;
  const int32_t slot = server->AddSession(unit->GetRtpSession());
  unit->SetServerSlot(slot);
  // Counted only when a slot was given; TryDetachRtpUnit and ClearSessions count down once for
  // each slot they free, and so keep the number equal to the slots in use.
  if (slot >= 0) ++m_served[server == m_tcpServer.get() ? 1 : 0];
  return slot;
}

int32_t TransitModule::TryDetachRtpUnit(CRTPCommUnit* unit) {
  // A slot of -1 means not attached or detached already. That makes the call repeatable, which a
  // retried close needs when the slot was freed but the RTSP module was still busy.
  if (unit == nullptr || unit->GetServerSlot() < 0) return 0;
  CRTPServerBase* server = unit->GetTransport() == kRtpOverTcpFramed ? m_tcpServer.get() : m_udpServer.get();
  // While busy, slot and count stay as they are, so the next try finds the same slot. They are
  // reset only once the server has let the session go.
  if (server->TryRemoveSession(unit->GetServerSlot()) == CRTPServerBase::kBusy) return kBusy;
  unit->SetServerSlot(-1);
  --m_served[server == m_tcpServer.get() ? 1 : 0];
  return 0;
}

// ---- closing ----

int32_t TransitModule::CloseMediaSession(MediaSession* session) {
  // A caller may pass a session that only its map still refers to; this reference keeps it alive
  // once EndSession has erased it there.
  orb::DRef<MediaSession> held(session);
  // A session gets its server number in OnOpenAnswer. One closed before that has 0 and sends no
  // stop notice from here; if its open is granted later, OnOpenAnswer finds no session and sends
  // the notice then.
  if (m_transitEnv->IsCmsLoggedIn() && session->m_cmsSession != 0) {
    const int32_t talkType =
        session->m_mediaType == kMediaTalk ? static_cast<TalkSession*>(session)->m_talkType : 0;
    StopNotice(session->m_mediaType, session->m_cmsSession, session->m_cameraId, talkType);
  }
  return EndSession(session);
}

// Ends a session without telling the management server. CloseMediaSession adds that notice;
// StartRoad, when it replaces an old session, and OnServerException come here directly.
int32_t TransitModule::EndSession(MediaSession* session) {
  orb::DRef<MediaSession> held(session);
  // An open still waiting for its SETUP or PLAY answer is answered now: the
  // RTSP module that would answer goes with the session.
  orb::DRef<QOVRAMessage> open;
  // A caller that has already taken the open out of the waiting list, as OnSetupAnswer and
  // OnPlayAnswer do, finds nothing here and answers the host with its own code. So the host gets
  // one answer, not two.
  if (session->m_openWaitSeq != 0 && PopWaitingMsg(session->m_openWaitSeq, open) == 0) {
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
  }
  session->m_openWaitSeq = 0;
  // Out of its map at once, so that nothing finds it again; the module and
  // the receive slot go once no delivery runs in them.
  EraseSession(session->m_mediaType, session->m_sessionId);
  if (FinishClose(session) == kBusy) {
    // The list keeps the session, and with it the RTP unit a delivery is using, alive until a
    // retry succeeds. The retry comes as a notice through this module's own queue, so other
    // messages are handled in between.
    m_closing.push_back(held);
    orb::DRef<QOVRAMessage> retry = QOVRAMessage::Create(kRetryCloseCmd);
    if (retry) QOVRAMessage::Post(retry.Get(), this, nullptr, true);
    return kBusy;
  }
  return 0;
}

// The part of a close that may have to wait. It can be repeated: after a first try that freed the
// slot but found the RTSP module busy, the second passes the slot at once and goes on with the
// module.
int32_t TransitModule::FinishClose(MediaSession* session) {
  if (TryDetachRtpUnit(session->GetUnit()) == kBusy) return kBusy;
  RtspRef module = GetRtspClientCommMdl(session->m_rtspModuleId);
  if (!module) return 0;
  // An interleaved module delivers into the session's unit itself, so it must let go of the unit
  // before it is deleted. With the other transports the frames come through a receive server, and
  // the slot given up above was the only tie.
  if (module->GetTransport() == kRtpInterleaved &&
      module->TryUnbindRtpSession() == CRTSPClientCommMdl::kBusy) {
    return kBusy;
  }
  if (module->IsOneSession()) DelRtspClientCommMdl(session->m_rtspModuleId);
  return 0;
}

void TransitModule::RetryCloses() {
  std::vector<orb::DRef<MediaSession>> waiting;
  // Swapped out first, because sessions that are still busy are put back into m_closing while this
  // loop runs over the old list.
  waiting.swap(m_closing);
  for (auto& session : waiting) {
    if (FinishClose(session.Get()) == kBusy) m_closing.push_back(session);
  }
  if (m_closing.empty()) return;
  // A round is still delivering; let it end before the next try.
  platform::SleepMs(1);
  // One notice covers all that still wait. EndSession posts one for each busy close as well, so a
  // retry may find the list empty; it then returns above without posting again.
  orb::DRef<QOVRAMessage> retry = QOVRAMessage::Create(kRetryCloseCmd);
  if (retry) QOVRAMessage::Post(retry.Get(), this, nullptr, true);
}

int32_t TransitModule::ClearSessions() {
  // Used for the three maps, each with its own lock, which is held until the map is empty. This
  // sends no stop notice, answers no waiting open and leaves the RTSP modules to the caller; it
  // only gives back the receive slots and drops the references.
  auto clear = [this](auto& map, orb::DCriticalSection& lock) {
    orb::DScopedLock guard(lock);
    for (auto& entry : map) {
      CRTPCommUnit* unit = entry.second->GetUnit();
      if (unit->GetServerSlot() < 0) continue;
      CRTPServerBase* server = unit->GetTransport() == kRtpOverTcpFramed ? m_tcpServer.get() : m_udpServer.get();
      server->RemoveSession(unit->GetServerSlot());
      unit->SetServerSlot(-1);
      --m_served[server == m_tcpServer.get() ? 1 : 0];
    }
    map.clear();
  };
  clear(m_live, m_liveLock);
  clear(m_playback, m_pbLock);
  clear(m_talk, m_talkLock);
  return 0;
}

// ---- dispatch ----

orb::DMessageQueue* TransitModule::ModuleQueue(int32_t type) {
  return m_env != nullptr ? m_env->GetModule(type) : nullptr;
}

void TransitModule::PostToCallback(QOVRAMessage* notice) {
  QOVRAMessage::Post(notice, ModuleQueue(kModuleCallback), nullptr, true);
}

// A handler that returns 0 has answered the request or passed it on, and its answer comes later.
// One that returns another code has not answered the host itself and leaves the code to the
// caller.
int32_t TransitModule::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdOpenVideo:
      return HandleOpenVideo(msg, false);
    case kCmdOpenVideoEx:
      return HandleOpenVideo(msg, true);
    case kCmdStartPbByFile:
    case kCmdStartPbByTime:
    case kCmdStartPbByFileEx:
    case kCmdStartPbByTimeEx:
      return HandleStartPlayback(msg);
    case kCmdStartTalk:
      return HandleStartTalk(msg);
    case kCmdCloseVideo:
    case kCmdStopPlayback:
    case kCmdStopTalk:
      return HandleStopSession(msg);
    case kCmdPauseVideo:
    case kCmdResumeVideo:
    case kCmdPausePlayback:
    case kCmdResumePlayback:
    case kCmdSetSpeedPlayback:
    case kCmdSeekPlayback:
    case kCmdPauseTalk:
    case kCmdResumeTalk:
      return HandleSessionControl(msg);
    case kCmdGetStreamUrl: {
      auto* body = msg->GetBodyAs<GetStreamUrlMsg>();
      ORB_LOG_INFO(kLog, "TransitModule::HandelGetStreamUrl: sessionId[%d],cameraId[%s]", msg->GetBody()->m_seq,
                   body != nullptr ? body->m_cameraId : "");
      return ForwardToCms(msg);
    }
    case kCmdCloseStreamUrl:
      ORB_LOG_INFO(kLog, "TransitModule::CloseStreamUrlMsg: sessionId[%d]", msg->GetBody()->m_seq);
      return ForwardToCms(msg);
    case kCmdQueryServerList:
      return HandleQueryServerStatus(msg);
    default:
      return kReplyNotHandled;
  }
}

// Answers arrive here from two sides: the open and query commands come back from the server
// modules with their body filled in, while the RTSP modules answer with kCmdRtst, which
// OnRtstResponse splits up by operation.
int32_t TransitModule::DealWithOneResponse(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdOpenVideo:
    case kCmdOpenVideoEx:
    case kCmdStartPbByFile:
    case kCmdStartPbByTime:
    case kCmdStartPbByFileEx:
    case kCmdStartPbByTimeEx:
    case kCmdStartTalk:
      return OnOpenAnswer(msg);
    case kCmdGetStreamUrl:
    case kCmdCloseStreamUrl:
      // The host gets the server's result: a refused stream URL is no
      // success.
      QOVRAMessage::Response(msg, msg->GetBody()->m_result);
      return 0;
    case kCmdQueryServerList:
      return OnQueryServerStatusResponse(msg);
    case kCmdRtst:
      return OnRtstResponse(msg);
    default:
      return -1;
  }
}

// Notices want no answer, so the handlers' results are dropped. They change sessions on the
// strength of what the server or an RTSP module reports, and the host hears of it through the
// callback module.
int32_t TransitModule::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  switch (msg->GetBody()->m_cmdId) {
    case kRetryCloseCmd:
      RetryCloses();
      return 0;
    case kCmdVideoRtspDisconnect:
      OnRtspDisconnect(msg);
      return 0;
    case kCmdVideoExpction: {
      auto* body = msg->GetBodyAs<VideoExpctionMsg>();
      // The notice type tells what broke: 1 is one live session, found by its server number, and 0
      // is a whole server, found by its URL. Other values are ignored.
      if (body != nullptr && body->m_noticeType == 1) OnVideoSessionException(msg);
      if (body != nullptr && body->m_noticeType == 0) OnServerException(msg, false);
      return 0;
    }
    case kCmdSSExpction:
      OnServerException(msg, true);
      return 0;
    case kCmdTalkExpction:
      OnTalkSessionException(msg);
      return 0;
    default:
      return 0;
  }
}

int32_t TransitModule::ForwardToCms(QOVRAMessage* msg) {
  // The third argument names this module, whose DealWithOneResponse later gets the same message
  // back. A failed post is reported as not handled, and the caller then still owns the answer to
  // the host.
  return QOVRAMessage::Post(msg, ModuleQueue(kModuleCms), this, false) == 0 ? 0 : kReplyNotHandled;
}

// ---- server status ----

int32_t TransitModule::HandleQueryServerStatus(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryServerListMsg>();
  if (body == nullptr) return kReplyNoBody;
  // The query takes two rounds with the same message, and m_step in its body tells them apart: 0
  // while the kModuleCms module is asked, 1 while the kModulePcs module is.
  // OnQueryServerStatusResponse moves it on.
  body->m_step = 0;
  return ForwardToCms(msg);
}

int32_t TransitModule::OnQueryServerStatusResponse(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryServerListMsg>();
  if (body == nullptr) return -1;
  if (body->m_step == 0) {
    if (body->m_result != 0) {
      QOVRAMessage::Response(msg, body->m_result);
      return 0;
    }
    body->m_step = 1;
    // The first round succeeded, so the host gets its result even when the second cannot be asked.
    // The second round's own m_result is not passed on either: below, the answer is 0 in any case.
    if (QOVRAMessage::Post(msg, ModuleQueue(kModulePcs), this, false) != 0) QOVRAMessage::Response(msg, 0);
    return 0;
  }
  if (body->m_step == 1) QOVRAMessage::Response(msg, 0);
  return 0;
}


// ---- the opening roads ----

namespace {

// What an open request of any road carries, wherever its body keeps it.
struct OpenView {
  // The pointers lead into the message's body, so a view must not outlive its message. A transport
  // the body does not carry stays at the default here, as for playback, where OnOpenAnswer does
  // not look at it.
  int32_t mediaType = 0;
  const char* cameraId = "";
  int32_t transport = 1;
  MediaUrlFields* url = nullptr;
  StreamForwardFields* forward = nullptr;
  // Answer fields filled from the SETUP answer of a forwarded stream.
  char* ssrc = nullptr;
  int32_t ssrcSize = 0;
  char* serverHost = nullptr;
  int32_t serverHostSize = 0;
  int32_t* serverPort = nullptr;
};

template <class B>
void ViewAnswerFields(B* b, OpenView* v) {
  // A template because the bodies share these field names and nothing more is asked of them;
  // sizeof works here since the fields are arrays in the body, and so each copy is limited by its
  // own field's size.
  v->ssrc = b->m_ssrc;
  v->ssrcSize = sizeof b->m_ssrc;
  v->serverHost = b->m_serverHost;
  v->serverHostSize = sizeof b->m_serverHost;
  v->serverPort = &b->m_serverPort;
}

// False for a body of no opening road.
bool ViewOpen(QOVRAMessage* msg, OpenView* v) {
  if (auto* b = msg->GetBodyAs<OpenVideoExMsg>()) {
    v->mediaType = kMediaLive;
    v->cameraId = b->m_cameraId;
    v->transport = b->m_transport;
    v->url = b;
    // A live open has answer fields in its forwarding form only, so for a plain one they stay
    // null. Playback bodies have them in both forms; OnSetupAnswer therefore tests forward as well
    // as ssrc before it writes.
    if (auto* ex = msg->GetBodyAs<OpenVideoExMsgEx>()) {
      v->forward = ex;
      ViewAnswerFields(ex, v);
    }
    return true;
  }
  if (auto* b = msg->GetBodyAs<StartPbByFileExMsg>()) {
    v->mediaType = kMediaPlayback;
    v->cameraId = b->m_cameraId;
    v->url = b;
    v->forward = msg->GetBodyAs<StartPbByFileExMsgEx>();
    ViewAnswerFields(b, v);
    return true;
  }
  if (auto* b = msg->GetBodyAs<StartPbByTimeExMsg>()) {
    v->mediaType = kMediaPlayback;
    v->cameraId = b->m_cameraId;
    v->url = b;
    v->forward = msg->GetBodyAs<StartPbByTimeExMsgEx>();
    ViewAnswerFields(b, v);
    return true;
  }
  if (auto* b = msg->GetBodyAs<StartTalkExMsg>()) {
    v->mediaType = kMediaTalk;
    v->cameraId = b->m_cameraId;
    v->transport = b->m_rtspMode;
    v->url = b;
    return true;
  }
  return false;
}

const char* RtspModuleName(int32_t mediaType) {
  return mediaType == kMediaLive ? "realRtspMdl" : mediaType == kMediaPlayback ? "pbRtspMdl" : "talkRtspMdl";
}

}  // namespace

orb::DRef<MediaSession> TransitModule::FindSession(int32_t mediaType, int32_t sessionId) {
  switch (mediaType) {
    case kMediaLive:
      return orb::DRef<MediaSession>(GetRealSession(sessionId));
    case kMediaPlayback:
      return orb::DRef<MediaSession>(GetPbSession(sessionId));
    case kMediaTalk:
      return orb::DRef<MediaSession>(GetTalkSession(sessionId));
    default:
      return nullptr;
  }
}

void TransitModule::EnterSession(MediaSession* session) {
  // The casts rely on m_mediaType naming the session's real class. An entry with the same id would
  // be replaced without being closed, which is why StartRoad ends such a session before it calls
  // this.
  switch (session->m_mediaType) {
    case kMediaLive: {
      orb::DScopedLock lock(m_liveLock);
      m_live[session->m_sessionId] = static_cast<RealSession*>(session);
      break;
    }
    case kMediaPlayback: {
      orb::DScopedLock lock(m_pbLock);
      m_playback[session->m_sessionId] = static_cast<PlaybackSession*>(session);
      break;
    }
    case kMediaTalk: {
      orb::DScopedLock lock(m_talkLock);
      m_talk[session->m_sessionId] = static_cast<TalkSession*>(session);
      break;
    }
    default:
      break;
  }
}

// Works from plain values rather than a session, because OnOpenAnswer must also end a server
// session whose own session here is gone. Camera and talk type go into the talk notice only.
void TransitModule::StopNotice(int32_t mediaType, uint32_t cmsSession, const char* cameraId, int32_t talkType) {
  orb::DMessageQueue* cms = ModuleQueue(kModuleCms);
  orb::DRef<QOVRAMessage> stop;
  if (mediaType == kMediaLive) {
    stop = QOVRAMessage::Create(kCmdCloseVideo);
    if (auto* b = stop ? stop->GetBodyAs<CloseVideoExMsg>() : nullptr) b->m_cmsSession = static_cast<int32_t>(cmsSession);
  } else if (mediaType == kMediaPlayback) {
    stop = QOVRAMessage::Create(kCmdStopPlayback);
    if (auto* b = stop ? stop->GetBodyAs<StopPlaybackExMsg>() : nullptr) b->m_cmsSession = static_cast<int32_t>(cmsSession);
  } else {
    stop = QOVRAMessage::Create(kCmdStopTalk);
    if (auto* b = stop ? stop->GetBodyAs<StopTalkExMsg>() : nullptr) {
      orb::DFieldCopy(b->m_cameraId, cameraId);
      b->m_talkType = talkType;
      b->m_cmsSession = static_cast<int32_t>(cmsSession);
    }
  }
  // Checked once for all three kinds: without a queue, a message or a body, nothing is sent and
  // the close goes on without the notice.
  if (cms == nullptr || !stop || stop->GetBody() == nullptr) return;
  QOVRAMessage::Post(stop.Get(), cms, nullptr, true);
}

void TransitModule::StopRealPlay(uint32_t cmsSession) { StopNotice(kMediaLive, cmsSession, "", 0); }

int32_t TransitModule::HandleOpenVideo(QOVRAMessage* msg, bool ex) {
  auto* body = msg->GetBodyAs<OpenVideoExMsg>();
  if (body == nullptr) return kReplyNoBody;
  const int32_t checked = m_transitEnv->CheckChannel(body->m_cameraId, kRightLive, true);
  if (checked != 0) return checked;
  orb::DRef<RealSession> session(new (std::nothrow) RealSession(body->m_seq));
  if (!session) return -1;
  if (!ex) session->m_immediate = body->m_transport;
  session->m_streamType = body->m_streamType;
  if (!ex) ORB_LOG_INFO(kLog, "TransitModule::HandleOpenVideo: sessionId[%d],cameraId[%s]", body->m_seq, body->m_cameraId);
  // The request's sequence number becomes the session id, here and for playback and talk. The host
  // learns its handle from this field, and OnOpenAnswer and the RTSP answers find the session
  // again by the open's m_seq.
  body->m_sessionId = body->m_seq;
  return StartRoad(msg, session.Get(), body->m_cameraId, body->m_dataCallback, body->m_user);
}

int32_t TransitModule::HandleStartPlayback(QOVRAMessage* msg) {
  orb::DRef<PlaybackSession> session(new (std::nothrow) PlaybackSession(msg->GetBody()->m_seq));
  if (!session) return -1;
  int32_t checked = kReplyNoBody;
  if (auto* b = msg->GetBodyAs<StartPbByFileExMsg>()) {
    // In a playback body m_transport is not a way to carry RTP but the kind of fetch: 1 asks for
    // kRightPlayback, any other value for kRightDownload. It is kept as m_speedFlag and goes into
    // the RTSP request as the speed mode.
    checked = m_transitEnv->CheckChannel(b->m_cameraId, b->m_transport == 1 ? kRightPlayback : kRightDownload,
                                         b->m_source == 2);
    if (checked != 0) return checked;
    session->m_speedFlag = b->m_transport;
    // Playback by file carries its begin and end time into the RTSP request. Playback by time sets
    // m_noRange to 1 below and copies no times into the session.
    session->m_noRange = 0;
    session->m_startTime = b->m_beginTime;
    session->m_endTime = b->m_endTime;
    b->m_sessionId = b->m_seq;
    ORB_LOG_INFO(kLog, "TransitModule::HandleStartPlaybackByFile: sessionId[%d],cameraId[%s]", b->m_seq, b->m_cameraId);
    session->m_forward = msg->GetBodyAs<StartPbByFileExMsgEx>() != nullptr;
    return StartRoad(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
  }
  if (auto* b = msg->GetBodyAs<StartPbByTimeExMsg>()) {
    checked = m_transitEnv->CheckChannel(b->m_cameraId, b->m_transport == 1 ? kRightPlayback : kRightDownload, true);
    if (checked != 0) return checked;
    session->m_speedFlag = b->m_transport;
    session->m_noRange = 1;
    b->m_sessionId = b->m_seq;
    ORB_LOG_INFO(kLog, "TransitModule::HandleStartPlaybackByTime: sessionId[%d],cameraId[%s]", b->m_seq, b->m_cameraId);
    session->m_forward = msg->GetBodyAs<StartPbByTimeExMsgEx>() != nullptr;
    return StartRoad(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
  }
  // Reached when the body is of neither kind, with checked still at kReplyNoBody.
  return checked;
}

int32_t TransitModule::HandleStartTalk(QOVRAMessage* msg) {
  auto* b = msg->GetBodyAs<StartTalkExMsg>();
  if (b == nullptr) return kReplyNoBody;
  // The talk right is the management server's to grant; the entity's
  // channel check is for the stream rights only.
  orb::DRef<TalkSession> session(new (std::nothrow) TalkSession(b->m_seq));
  if (!session) return -1;
  // The audio format the host asked for is kept so that OnOpenAnswer can compare it with the
  // format the server grants.
  session->m_audioType = b->m_audioType;
  session->m_talkType = b->m_talkType;
  session->m_audioBits = b->m_audioBits;
  session->m_sampleRate = b->m_sampleRate;
  b->m_sessionId = b->m_seq;
  ORB_LOG_INFO(kLog, "QOVRATalk::HandleStartTalk sessionId[%d] szId[%s]", b->m_seq, b->m_cameraId);
  return StartRoad(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
}

// The common start of all three kinds, entered once the rights are checked and the session's own
// fields are set. It fills in what every kind needs, lists the session and sends the request on to
// the management server's module.
int32_t TransitModule::StartRoad(QOVRAMessage* msg, MediaSession* session, const char* cameraId,
                                 QOVRAMediaDataCallback callback, void* user) {
  session->m_listener = this;
  {
    orb::DScopedLock lock(session->m_lock);
    // Callback and user value are set together under the session's lock, so that whoever reads
    // them under it does not pair one with the other's old value.
    session->m_dataCallback = callback;
    session->m_user = user;
  }
  orb::DFieldCopy(session->m_cameraId, cameraId);
  session->m_mediaStep = kMediaStepReqToCms;
  // A session still under this id would keep its receive slot: it ends first.
  if (orb::DRef<MediaSession> old = FindSession(session->m_mediaType, session->m_sessionId)) EndSession(old.Get());
  // Listed before the request is sent, since the answer finds its session only through the map. If
  // the request cannot be sent, the entry is taken out again, and the code returned stands for the
  // host's answer.
  EnterSession(session);
  if (ForwardToCms(msg) != 0) {
    EraseSession(session->m_mediaType, session->m_sessionId);
    return kReplyNotHandled;
  }
  return 0;
}

// Turns the server's granted URL into an RTSP module and an RTP session and sends the SETUP. The
// checks come first, from a missing session to the URL; what is built after them is taken down by
// fail, which closes the session and answers the host with the code given.
int32_t TransitModule::OnOpenAnswer(QOVRAMessage* msg) {
  OpenView view;
  if (!ViewOpen(msg, &view)) return -1;
  QOVRACBMessage* body = msg->GetBody();
  const int32_t seq = body->m_seq;
  const uint32_t cms = view.url->m_session;
  orb::DRef<MediaSession> session = FindSession(view.mediaType, seq);
  const int32_t talkType = session && view.mediaType == kMediaTalk ? static_cast<TalkSession*>(session.Get())->m_talkType : 0;
  auto stop = [&] { StopNotice(view.mediaType, cms, view.cameraId, talkType); };
  if (!session || session->GetState() == kDeliveryClosing) {
    // The host may have closed the session while its open was under way. A granted open has then
    // left a stream session at the server that nothing here refers to, so it is ended; a refused
    // one made none.
    if (body->m_result == 0) {
      ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer StopNotice: sequence[%d],sessionForCMS[%u]", seq, cms);
      stop();
    }
    if (session) CloseMediaSession(session.Get());
    QOVRAMessage::Response(msg, kReplyNoMediaSession);
    return 0;
  }
  if (body->m_result != 0) {
    ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer failed : sequence[%d], step[%d], retVal[%d]", seq,
                 session->m_mediaStep.load(), body->m_result);
    // Answered at any step: the host never waits out its time-out.
    CloseMediaSession(session.Get());
    QOVRAMessage::Response(msg, body->m_result);
    return 0;
  }
  auto fail = [&](int32_t code) {
    stop();
    CloseMediaSession(session.Get());
    QOVRAMessage::Response(msg, code);
    return 0;
  };
  // This answer is good for a session that still waits for the server. One that is already at
  // SETUP or further has its module and ports, and a second answer would build them again over the
  // first.
  if (session->m_mediaStep > kMediaStepReqToCms) {
    ORB_LOG_INFO(kLog,
                 "TransitModule::OnOpenAnswer m_mediaStep > MEDIA_STEP_REQTOCMS : sessionId[%d],sessionForCMS[%u],"
                 "rtspMdlId[%d]",
                 seq, cms, session->m_rtspModuleId);
    return fail(kReplyNoMediaSession);
  }
  if (view.mediaType == kMediaLive && !m_transitEnv->HasChannel(view.cameraId)) {
    CloseMediaSession(session.Get());
    QOVRAMessage::Response(msg, kReplyCameraGone);
    return 0;
  }
  if (view.mediaType == kMediaTalk) {
    auto* talk = static_cast<TalkSession*>(session.Get());
    auto* b = msg->GetBodyAs<StartTalkExMsg>();
    // The format must match in type, bits and rate. The host sends its audio in the form it asked
    // for, so a talk granted in another form is ended and not started.
    if (b->m_grantedAudioType != talk->m_audioType || b->m_grantedAudioBits != talk->m_audioBits ||
        b->m_grantedSampleRate != talk->m_sampleRate) {
      ORB_LOG_INFO(kLog, "TransitModule::OnStartTalkResponse InnvalidParam szId[%s]", view.cameraId);
      return fail(kReplyTalkMismatch);
    }
  }
  MediaUrlAddrs addrs;
  ParseMediaUrl(view.url->m_url.c_str(), &addrs);
  // An unreadable first address names no server to listen towards.
  if (addrs.firstResult < 0) return fail(kReplyRtspUnreachable);
  const char* listenHost = addrs.firstResult == 1 ? "::" : "0.0.0.0";
  // Playback is taken over TCP whatever the request says. TCP in turn means frames interleaved on
  // the RTSP connection itself, which need no local port; a request for UDP passes both lines
  // unchanged and gets a port pair below.
  const int32_t asked = view.mediaType == kMediaPlayback ? kRtpOverTcpFramed : view.transport;
  const int32_t transport = asked == kRtpOverTcpFramed ? kRtpInterleaved : asked;
  RtspRef module = CreateRtspClientCommMdl(transport);
  if (!module) return fail(-1);
  // From here on fail also removes the module: the close looks it up by this id. Setting it before
  // anything else can fail keeps an unused module from staying in the list.
  session->m_rtspModuleId = module->GetExtraValue();
  module->InitServer(addrs.hosts[0], addrs.ports[0], addrs.hosts[1], addrs.ports[1], addrs.hosts[2], addrs.ports[2],
                     addrs.hosts[3], addrs.ports[3]);
  module->SetThreadName(RtspModuleName(view.mediaType));
  module->Start();
  CRTPCommUnit* unit = session->GetUnit();
  unit->CreateRtpSession(transport);
  // Bound before the SETUP is posted, so that the unit is in place when the first interleaved
  // frame arrives.
  if (transport == kRtpInterleaved) module->BindRtpSession(unit);
  int32_t localPort = 0;
  if (transport == kRtpOverUdp) {
    localPort = ListenOnNextFreeRtpPair(unit->GetRtpSession(), listenHost, [&](uint32_t attempt, int32_t port,
                                                                               int32_t listened) {
      // Ports held by other processes may be many: the first few are told.
      if (attempt >= kListenFailuresLogged || view.mediaType != kMediaLive) return;
      char text[128];
      orb::DSnprintf(text, sizeof text, "RTP listen failed at: %d, ret=%d\n", port, listened);
      ORB_LOG_INFO(kLog, "listen times[%u] on %s", attempt, text);
    });
    // 0 means that no port pair could be had. An interleaved session does not come here and sends
    // 0 as its local port in the SETUP.
    if (localPort == 0) {
      ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer rtp listen failed : sessionId[%d],sessionForCMS[%u],rtspMdlId[%d]",
                   seq, cms, session->m_rtspModuleId);
      return fail(kReplyNoRtpPort);
    }
  }
  session->m_cmsSession = cms;
  session->m_url = view.url->m_url;
  session->m_token = view.url->m_token;
  // Moved on before the SETUP is posted; with this, the check above turns away a further answer to
  // the same open.
  session->m_mediaStep = kMediaStepSetupSent;
  if (view.forward != nullptr) session->m_secondText = view.forward->m_secondText;
  orb::DRef<QOVRAMessage> setup = NewRtst(session.Get(), kRtspSetup);
  auto* rtst = setup ? setup->GetBodyAs<RtstMsg>() : nullptr;
  if (rtst == nullptr) return fail(-1);
  // A number of its own, apart from the open's. The open waits under it, the PLAY uses it again,
  // and the session remembers it for a close that comes in between.
  rtst->m_seq = m_env->NextRequestSeq();
  rtst->m_localRtpPort = localPort;
  if (view.forward != nullptr && view.forward->m_forward) {
    rtst->m_forward = true;
    rtst->m_dstAddr = view.forward->m_dstAddr;
    rtst->m_dstPort = static_cast<uint16_t>(view.forward->m_dstPort);
    rtst->m_secondText = view.forward->m_secondText;
  }
  if (QOVRAMessage::Post(setup.Get(), module.Get(), this, true) != 0) return fail(kReplyNotSent);
  // The open waits only once the SETUP is posted, so after a failed post nothing is left in the
  // list and fail answers the host. m_openWaitSeq lets EndSession find and answer the open if the
  // session goes first.
  AddWaitingMsg(rtst->m_seq, msg);
  session->m_openWaitSeq = rtst->m_seq;
  ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer sendMsg to RtspMdl : sessionId[%d],sessionForCMS[%u],rtspMdlId[%d]",
               seq, cms, session->m_rtspModuleId);
  return 0;
}

// Builds an RTSP request from what the session holds, so that SETUP, PAUSE and PLAY agree on URL,
// token and RTSP session. The caller sets what differs. The RTSP session text comes from the SETUP
// answer, so a SETUP is built before it is known.
orb::DRef<QOVRAMessage> TransitModule::NewRtst(MediaSession* session, int32_t operation) {
  orb::DRef<QOVRAMessage> request = QOVRAMessage::Create(kCmdRtst);
  auto* rtst = request ? request->GetBodyAs<RtstMsg>() : nullptr;
  if (rtst == nullptr) return nullptr;
  rtst->m_mediaType = session->m_mediaType;
  rtst->m_operation = operation;
  rtst->m_rtspModuleId = session->m_rtspModuleId;
  rtst->m_sessionId = session->m_sessionId;
  rtst->m_url = session->m_url;
  rtst->m_session = session->m_rtspSession;
  rtst->m_token = session->m_token;
  rtst->m_forward = session->m_forward;
  rtst->m_secondText = session->m_secondText;
  if (session->m_mediaType == kMediaPlayback) {
    auto* pb = static_cast<PlaybackSession*>(session);
    // For playback the session's own speed mode and range are the starting values.
    // HandleSessionControl and OnPauseAnswer write over the range for requests on a running
    // stream.
    rtst->m_speedMode = pb->m_speedFlag;
    rtst->m_rangeMode = pb->m_noRange;
    rtst->m_start = pb->m_startTime;
    rtst->m_end = pb->m_endTime;
  }
  return request;
}

int32_t TransitModule::OnRtstResponse(QOVRAMessage* msg) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  if (rtst == nullptr) return -1;
  if (rtst->m_mediaType == kMediaTalk && rtst->m_forward && rtst->m_operation != kRtspPause) return 0;
  switch (rtst->m_operation) {
    case kRtspSetup:
      return OnSetupAnswer(msg);
    case kRtspPlay:
      return OnPlayAnswer(msg);
    case kRtspPause:
      return OnPauseAnswer(msg);
    default:
      return 0;
  }
}

int32_t TransitModule::OnSetupAnswer(QOVRAMessage* msg) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<QOVRAMessage> open;
  // Nothing waits under the number if the session was closed meanwhile: EndSession has then
  // answered the open, and the late SETUP answer is dropped.
  if (PopWaitingMsg(rtst->m_seq, open) != 0) {
    ORB_LOG_INFO(kLog, "TransitModule::OnSetupAnswer PopWaitingMsg not found: sequence[%d]", rtst->m_seq);
    return -1;
  }
  OpenView view;
  orb::DRef<MediaSession> session;
  if (ViewOpen(open.Get(), &view)) session = FindSession(view.mediaType, open->GetBody()->m_seq);
  if (!session) {
    ORB_LOG_INFO(kLog, "TransitModule::OnSetupAnswer session is NULL: sequence[%d]", open->GetBody()->m_seq);
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
    return 0;
  }
  // The open has left the waiting list by now, so the close cannot answer it and this is its one
  // answer.
  auto fail = [&](int32_t code) {
    CloseMediaSession(session.Get());
    QOVRAMessage::Response(open.Get(), code);
    return 0;
  };
  RtspRef module = GetRtspClientCommMdl(session->m_rtspModuleId);
  if (!module) {
    ORB_LOG_INFO(kLog, "TransitModule::OnSetupAnswer  rtsp not Find: sequence[%d], RtspMdlId[%d]",
                 open->GetBody()->m_seq, session->m_rtspModuleId);
    return fail(kReplyNoRtspModule);
  }
  if (rtst->m_result != 0) return fail(rtst->m_result);
  // Kept for later requests: NewRtst puts it into each PAUSE and PLAY, by which the server knows
  // the stream.
  session->m_rtspSession = rtst->m_session;
  session->m_mediaStep = kMediaStepPlaySent;
  CRTPCommUnit* unit = session->GetUnit();
  // Only a stream outside the RTSP connection needs the server's ports. Interleaved frames reach
  // the unit bound in OnOpenAnswer, and no receive slot is taken for them.
  if (module->GetTransport() != kRtpInterleaved) {
    int32_t rtpPort = 0;
    int32_t rtcpPort = 0;
    char ssrc[32] = {};
    if (ParseServerPort(rtst->m_transport.c_str(), &rtpPort, &rtcpPort, ssrc, sizeof ssrc) != 0) {
      return fail(kReplyNoServerPort);
    }
    // These pointers lead into the body of the waiting open, so what is written here reaches the
    // host with the answer that OnPlayAnswer gives.
    if (view.forward != nullptr && view.ssrc != nullptr) {
      orb::DStrCopy(view.ssrc, ssrc, view.ssrcSize);
      *view.serverPort = rtpPort;
      orb::DStrCopy(view.serverHost, module->GetCurrentHost(), view.serverHostSize);
    }
    // The unit is told the server's address and ports before the receive server gets it, so its
    // first round already finds the session set up. A failure of either step closes the session,
    // which frees a slot only if one was taken.
    if (unit->StartRecv(module->GetCurrentHost(), rtpPort, rtcpPort) < 0) return fail(kReplyRtpStartFailed);
    if (AttachRtpUnit(unit) < 0) return fail(kReplyRtpStartFailed);
  }
  if (session->GetState() == kDeliveryPaused) {
    // Nothing would ever send the PLAY: the host is told now.
    return fail(kReplyNoMediaSession);
  }
  // The open waits again under the same number, which the PLAY keeps. So m_openWaitSeq stays right
  // without being set anew, and a close during the PLAY still finds the open.
  AddWaitingMsg(rtst->m_seq, open.Get());
  // The SETUP's message goes back as the PLAY, with its URL, token, range and speed mode still in
  // the body.
  rtst->m_operation = kRtspPlay;
  if (QOVRAMessage::Post(msg, module.Get(), this, true) != 0) {
    // Taken out again before fail: otherwise EndSession would find it and answer first, with
    // kReplyNoMediaSession in place of kReplyNotSent.
    PopWaitingMsg(rtst->m_seq, open);
    return fail(kReplyNotSent);
  }
  return 0;
}

int32_t TransitModule::OnPlayAnswer(QOVRAMessage* msg) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<QOVRAMessage> open;
  if (PopWaitingMsg(rtst->m_seq, open) != 0) {
    // The PLAY of a resume or a speed change: nobody waits for it.
    ORB_LOG_INFO(kLog, "TransitModule::OnPlayAnswer PopWaitingMsg not found: sequence[%d]", rtst->m_seq);
    return -1;
  }
  // The open's sequence number is the session id, while the RTSP answer's own number only served
  // to find the open.
  orb::DRef<MediaSession> session = FindSession(rtst->m_mediaType, open->GetBody()->m_seq);
  if (!session) {
    ORB_LOG_INFO(kLog, "TransitModule::OnPlayAnswer session is NULL: sequence[%d]", open->GetBody()->m_seq);
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
    return 0;
  }
  if (rtst->m_result != 0) {
    ORB_LOG_INFO(kLog, "TransitModule::OnPlayAnswer failed: sequence[%d], retVal[%d]", open->GetBody()->m_seq,
                 rtst->m_result);
    CloseMediaSession(session.Get());
    QOVRAMessage::Response(open.Get(), rtst->m_result);
    return 0;
  }
  // The open is answered below, so a later close must not look for it. The step then lets a
  // playback be paused and a talk's audio be sent, both of which wait for kMediaStepPlaying.
  session->m_openWaitSeq = 0;
  session->m_mediaStep = kMediaStepPlaying;
  QOVRAMessage::Response(open.Get(), 0);
  return 0;
}

// The second half of a speed change. HandleSessionControl sent a PAUSE with the new speed in it
// and marked it m_speedChange; its answer brings both back, and the PLAY at that speed goes out
// from here. Answers to plain pauses end at the first check.
int32_t TransitModule::OnPauseAnswer(QOVRAMessage* msg) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<MediaSession> session = FindSession(rtst->m_mediaType, rtst->m_sessionId);
  // The pause itself set the state already; an answer arriving after a
  // resume must not mark the playing stream paused again.
  if (!session || rtst->m_mediaType != kMediaPlayback || !rtst->m_speedChange) return 0;
  // A refused PAUSE still goes on with the new speed.
  RtspRef module = GetRtspClientCommMdl(session->m_rtspModuleId);
  if (!module) return kReplyNoRtspModule;
  orb::DRef<QOVRAMessage> play = NewRtst(session.Get(), kRtspPlay);
  if (!play) return -1;
  auto* body = play->GetBodyAs<RtstMsg>();
  // NewRtst filled in the range of the original open. It is cleared so that the PLAY with the new
  // speed does not ask for the recording's first range again.
  body->m_speed = rtst->m_speed;
  body->m_start = 0;
  body->m_end = 0;
  QOVRAMessage::Post(play.Get(), module.Get(), this, true);
  session->m_state = kDeliveryPlaying;
  return 0;
}

// ---- requests on running sessions ----

int32_t TransitModule::HandleStopSession(QOVRAMessage* msg) {
  int32_t mediaType = kMediaLive;
  int32_t sessionId = 0;
  // Points at the field of whichever body came, so that one line below can hand the server's
  // session number back in the answer.
  int32_t* cmsField = nullptr;
  if (auto* b = msg->GetBodyAs<CloseVideoExMsg>()) {
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else if (auto* b = msg->GetBodyAs<StopPlaybackExMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else if (auto* b = msg->GetBodyAs<StopTalkExMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else {
    return kReplyNoBody;
  }
  orb::DRef<MediaSession> session = FindSession(mediaType, sessionId);
  if (session) {
    *cmsField = static_cast<int32_t>(session->m_cmsSession);
    CloseMediaSession(session.Get());
    ORB_LOG_INFO(kLog, "TransitModule::HandleStop: sessionId[%d],sessionForCMS[%d]", sessionId, *cmsField);
  } else if (mediaType != kMediaLive) {
    // A live close is answered 0 in every case.
    return kReplySessionNotFound;
  }
  // Answered even if the close has to be retried: the session has left its map by then, so the
  // host's id is no longer in use, and RetryCloses finishes the rest.
  QOVRAMessage::Response(msg, 0);
  return 0;
}

// Pause, resume, speed and seek of every road: checks, builds the RTSP
// request, answers 0 once it is posted.
int32_t TransitModule::HandleSessionControl(QOVRAMessage* msg) {
  const int32_t cmd = msg->GetBody()->m_cmdId;
  int32_t mediaType = kMediaLive;
  int32_t sessionId = 0;
  // The values for a request that brings none: normal speed and no range. Live and talk leave them
  // unused.
  float speed = 1.0f;
  int64_t start = 0;
  int64_t end = 0;
  if (auto* b = msg->GetBodyAs<PauseVideoMsg>()) {
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumeVideoMsg>()) {
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<PausePlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumePlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    speed = b->m_speed;
  } else if (auto* b = msg->GetBodyAs<SetSpeedPlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    speed = b->m_speed;
  } else if (auto* b = msg->GetBodyAs<SeekPlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    start = b->m_beginTime;
    end = b->m_endTime;
  } else if (auto* b = msg->GetBodyAs<PauseTalkMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumeTalkMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
  } else {
    return kReplyNoBody;
  }
  orb::DRef<MediaSession> session = FindSession(mediaType, sessionId);
  // A playback can be paused only after its PLAY was answered; before that it counts as not found.
  // The other commands need no more than a listed session with an RTSP module.
  if (!session || (cmd == kCmdPausePlayback && session->m_mediaStep != kMediaStepPlaying)) {
    ORB_LOG_INFO(kLog, "TransitModule::HandleSessionControl cmd[%d] session is NULL: sessionId[%d]", cmd, sessionId);
    return kReplySessionNotFound;
  }
  RtspRef module = GetRtspClientCommMdl(session->m_rtspModuleId);
  if (!module) {
    ORB_LOG_INFO(kLog, "TransitModule::HandleSessionControl cmd[%d] RtspMdl not found: MdlId[%d]", cmd,
                 session->m_rtspModuleId);
    return kReplyNoRtspModule;
  }
  // A new speed on a playing stream takes PAUSE, then PLAY. Speed 2 while playing sends PAUSE with
  // m_speedChange set, and OnPauseAnswer follows with PLAY at 2; while paused, the same command
  // sends PLAY at 2 at once.
  const bool pausing = cmd == kCmdPauseVideo || cmd == kCmdPausePlayback || cmd == kCmdPauseTalk ||
                       (cmd == kCmdSetSpeedPlayback && session->m_state == kDeliveryPlaying);
  // Already paused: answered as done, with no second PAUSE sent to the server.
  if (cmd == kCmdPausePlayback && session->m_state == kDeliveryPaused) {
    QOVRAMessage::Response(msg, 0);
    return 0;
  }
  const int32_t operation = cmd == kCmdSeekPlayback ? kRtspPlayRange : pausing ? kRtspPause : kRtspPlay;
  orb::DRef<QOVRAMessage> request = NewRtst(session.Get(), operation);
  if (!request) return -1;
  auto* rtst = request->GetBodyAs<RtstMsg>();
  if (mediaType == kMediaLive) {
    rtst->m_sessionId = 0;
  } else if (mediaType == kMediaPlayback) {
    rtst->m_speed = speed;
    // Written for every playback command, so a pause or resume carries 0 and 0 in place of the
    // range NewRtst copied from the session; a seek carries its own times.
    rtst->m_start = start;
    rtst->m_end = end;
    rtst->m_speedChange = cmd == kCmdSetSpeedPlayback && pausing;
    // The state changes when the request is made, not when the answer comes, so the next command
    // already sees it. A speed change stays at paused until OnPauseAnswer has sent the PLAY.
    if (cmd == kCmdPausePlayback || rtst->m_speedChange) session->m_state = kDeliveryPaused;
    if (cmd == kCmdResumePlayback || (cmd == kCmdSetSpeedPlayback && !pausing)) session->m_state = kDeliveryPlaying;
  }
  QOVRAMessage::Post(request.Get(), module.Get(), this, true);
  QOVRAMessage::Response(msg, 0);
  return 0;
}

int32_t TransitModule::SendTalkData(const char* data, int32_t length) {
  if (data == nullptr || length < 1) return -1;
  // The talk lock keeps every session found here, and the RTSP module that
  // sends for it, alive until the send returns: a close erases the session
  // under this lock before it deletes the module.
  orb::DScopedLock lock(m_talkLock);
  for (auto& entry : m_talk) {
    TalkSession* session = entry.second.Get();
    if (session->m_mediaStep != kMediaStepPlaying) continue;
    // Takes m_rtspLock while m_talkLock is held. Code that holds m_rtspLock must therefore not
    // take a session map's lock, or the two threads could wait for each other.
    RtspRef module = GetRtspClientCommMdl(session->m_rtspModuleId);
    if (!module || !module->IsConnected()) {
      ORB_LOG_INFO(kLog, "rtsp[%d] is null or unconnect", session->m_rtspModuleId);
      return -1;
    }
    auto* rtp = dynamic_cast<CRTPSessStdTcp*>(session->GetUnit()->GetRtpSession());
    // A UDP talk has no way back to the device.
    if (rtp == nullptr) return -1;
    if (rtp->SendRtp(reinterpret_cast<const uint8_t*>(data), length) < 0) return -1;
  }
  return 0;
}

// ---- notices ----

int32_t TransitModule::OnRtspDisconnect(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<VideoRtspDisconnectMsg>();
  if (body == nullptr) return -1;
  // The notice arrives with the RTSP module's id in m_sessionId. Below, the same field is filled
  // with the host's session id before the notice goes on to the callback module.
  const int32_t moduleId = body->m_sessionId;
  orb::DRef<MediaSession> found;
  auto search = [&](auto& map, orb::DCriticalSection& lock) {
    orb::DScopedLock guard(lock);
    for (auto& entry : map) {
      if (found || entry.second->m_rtspModuleId != moduleId) continue;
      found = entry.second;
    }
  };
  // One map after the other, each under its own lock, and the next only if nothing was found. No
  // two of these locks are held at once, and the close runs with none of them held.
  search(m_live, m_liveLock);
  if (!found) search(m_playback, m_pbLock);
  if (!found) search(m_talk, m_talkLock);
  // The host may have closed the session already; then there is no one to tell, and the notice
  // ends here.
  if (!found) return -1;
  CloseMediaSession(found.Get());
  body->m_sessionId = found->m_sessionId;
  body->m_mediaType = found->m_mediaType;
  PostToCallback(msg);
  return 0;
}

int32_t TransitModule::OnVideoSessionException(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<VideoExpctionMsg>();
  orb::DRef<RealSession> found;
  {
    orb::DScopedLock lock(m_liveLock);
    for (auto& entry : m_live) {
      // Both sides are compared as signed 32 bits, since the session keeps its server number
      // unsigned and the notice carries it signed: 4294967295 here matches -1 there.
      if (static_cast<int32_t>(entry.second->m_cmsSession) == body->m_session) {
        found = entry.second;
        break;
      }
    }
  }
  if (!found) return -1;
  // The fields are read after the close, which is allowed because found holds a reference of its
  // own. m_session comes in as the server's number and goes out as the host's session id.
  CloseMediaSession(found.Get());
  orb::DFieldCopy(body->m_cameraId, found->m_cameraId);
  body->m_session = found->m_sessionId;
  PostToCallback(msg);
  return 0;
}

int32_t TransitModule::OnTalkSessionException(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<TalkExpctionMsg>();
  // 0 means no server session, as in CloseMediaSession. A talk whose open is not answered yet has
  // none, and a notice without a number must not be taken for it.
  if (body == nullptr || body->m_cmsSession == 0) return -1;
  orb::DRef<TalkSession> found;
  {
    orb::DScopedLock lock(m_talkLock);
    for (auto& entry : m_talk) {
      if (static_cast<int32_t>(entry.second->m_cmsSession) == body->m_cmsSession) {
        found = entry.second;
        break;
      }
    }
  }
  if (!found) return -1;
  CloseMediaSession(found.Get());
  orb::DFieldCopy(body->m_cameraId, found->m_cameraId);
  body->m_sessionId = found->m_sessionId;
  body->m_talkType = found->m_talkType;
  PostToCallback(msg);
  return 0;
}

std::vector<TransitModule::RtspRef> TransitModule::FindRtspClientCommMdls(const MediaUrlAddrs& a) {
  std::vector<RtspRef> found;
  orb::DScopedLock lock(m_rtspLock);
  for (auto& entry : m_rtspModules) {
    CRTSPClientCommMdl* m = entry.second.Get();
    // The first host is compared here because IsSameServer is given only the first port and the
    // other three addresses. Several modules may match, as each session has a module of its own.
    if (std::strcmp(m->GetFirstHost(), a.hosts[0]) != 0) continue;
    if (m->IsSameServer(a.ports[0], a.hosts[1], a.ports[1], a.hosts[2], a.ports[2], a.hosts[3], a.ports[3])) {
      found.push_back(entry.second);
    }
  }
  return found;
}

int32_t TransitModule::OnServerException(QOVRAMessage* msg, bool storage) {
  // Points into the notice's own body, whichever type it is, and is used for the new notices
  // below, so msg must live until the loop has ended.
  char* url = nullptr;
  size_t urlSize = 0;
  if (auto* b = msg->GetBodyAs<VideoExpctionMsg>()) {
    url = b->m_url;
    urlSize = sizeof b->m_url;
  } else if (auto* b = msg->GetBodyAs<SSExpctionMsg>()) {
    url = b->m_notice;
    urlSize = sizeof b->m_notice;
  } else {
    return -1;
  }
  // The platform's text need not be terminated.
  url[urlSize - 1] = '\0';
  MediaUrlAddrs addrs;
  ParseMediaUrl(url, &addrs);
  // The list holds references, so modules may leave the pool while the loop runs without harm to
  // it.
  for (const RtspRef& module : FindRtspClientCommMdls(addrs)) {
    const int32_t moduleId = module->GetExtraValue();
    // Collected under the lock and ended outside it: EndSession erases from the same map, which
    // would spoil the iteration.
    std::vector<orb::DRef<MediaSession>> served;
    auto collect = [&](auto& map, orb::DCriticalSection& lock) {
      orb::DScopedLock guard(lock);
      for (auto& entry : map) {
        if (entry.second->m_rtspModuleId == moduleId) served.emplace_back(entry.second.Get());
      }
    };
    if (storage) {
      // A storage server's notice concerns recordings, so only playback sessions are looked at;
      // the other kind of server carries live and talk.
      collect(m_playback, m_pbLock);
    } else {
      collect(m_live, m_liveLock);
      collect(m_talk, m_talkLock);
    }
    // No TEARDOWN: the server is gone, and the module with its connection
    // goes with the session.
    for (const auto& session : served) {
      // Every session gets a notice of its own with its id and camera, since the one received
      // names only the server. If a notice cannot be made, the session is ended all the same.
      orb::DRef<QOVRAMessage> notice;
      if (session->m_mediaType == kMediaTalk) {
        notice = QOVRAMessage::Create(kCmdTalkExpction);
        if (auto* t = notice ? notice->GetBodyAs<TalkExpctionMsg>() : nullptr) {
          orb::DFieldCopy(t->m_url, url);
          orb::DFieldCopy(t->m_cameraId, session->m_cameraId);
          t->m_talkType = static_cast<TalkSession*>(session.Get())->m_talkType;
          t->m_sessionId = session->m_sessionId;
        }
      } else if (storage) {
        notice = QOVRAMessage::Create(kCmdSSExpction);
        if (auto* n = notice ? notice->GetBodyAs<SSExpctionMsg>() : nullptr) {
          orb::DFieldCopy(n->m_notice, url);
          orb::DFieldCopy(n->m_cameraId, session->m_cameraId);
          n->m_sessionId = session->m_sessionId;
        }
      } else {
        notice = QOVRAMessage::Create(kCmdVideoExpction);
        if (auto* n = notice ? notice->GetBodyAs<VideoExpctionMsg>() : nullptr) {
          n->m_noticeType = 0;
          orb::DFieldCopy(n->m_url, url);
          orb::DFieldCopy(n->m_cameraId, session->m_cameraId);
          n->m_session = session->m_sessionId;
        }
      }
      // EndSession and not CloseMediaSession, so no stop notice goes to the management server. The
      // host is told after the session has left its map, and a request it makes in reply no longer
      // finds it there.
      EndSession(session.Get());
      if (notice) PostToCallback(notice.Get());
    }
    if (served.empty()) DelRtspClientCommMdl(moduleId);
  }
  return 0;
}

// Called by a session about its data, through the listener StartRoad set. It only posts notices to
// the callback module and closes nothing, so the host's reaction comes back as a request of its
// own.
int32_t TransitModule::OnMediaSessEvent(int32_t event, MediaSession* session) {
  if (session == nullptr) return -1;
  if (event == kMediaSessFirstData) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdVideoReceiveFirstData);
    auto* body = notice ? notice->GetBodyAs<VideoReceiveFirstDataMsg>() : nullptr;
    if (body == nullptr) return -1;
    body->m_sessionId = session->m_sessionId;
    body->m_mediaType = session->m_mediaType;
    PostToCallback(notice.Get());
    return 0;
  }
  // An empty delivery means the end of the data for a playback only; for live and talk it is
  // passed over with 0. The notice carries m_speedFlag in m_transport, the same value the open
  // request brought in that field.
  if (event == kMediaSessEmptyData && session->m_mediaType == kMediaPlayback) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDataOver);
    auto* body = notice ? notice->GetBodyAs<DataOverMsg>() : nullptr;
    if (body == nullptr) return -1;
    body->m_transport = static_cast<PlaybackSession*>(session)->m_speedFlag;
    body->m_sessionNumber = session->m_sessionId;
    PostToCallback(notice.Get());
  }
  return 0;
}

}  // namespace Qovra
