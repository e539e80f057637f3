#include "simplatform/sim_cms_media.h"

#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_cu_stop_play_back.h"
#include "protocol/messages/client/cfl_cu_stop_talk.h"
#include "protocol/messages/client/cfl_cu_stop_video.h"
#include "protocol/messages/client/cfl_cu_time_play.h"
#include "protocol/messages/client/cfl_cu_video.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"
#include "protocol/text_scan.h"

namespace simplatform {

namespace {

// The URL, session and token of an opening answer.
template <class Answer>
bool FillOpening(CFLMessageResponse& response, const SimMediaSession& opened) {
  auto* answer = CFLMessageCast<Answer>(&response);
  if (answer == nullptr) return false;
  protocol::CopyCut(answer->m_url, opened.url);
  answer->m_session = opened.session;
  answer->m_token = opened.token;
  return true;
}

}  // namespace

bool SimCmsMedia::Serves(uint32_t operation) {
  switch (operation) {
    case kOpVideo:
    case kOpStopVideo:
    case kOpStartPlayBack:
    case kOpStopPlayBack:
    case kOpTimePlay:
    case kOpStartTalk:
    case kOpStopTalk:
    case kOpRecordByAlarm:
      return true;
    default:
      return false;
  }
}

void SimCmsMedia::SetDeviceAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_deviceUser = user;
  m_devicePassword = password;
}

void SimCmsMedia::SetMediaServer(const std::string& host, uint16_t port) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_host = host;
  m_port = port;
}

void SimCmsMedia::SetTalkFormat(uint32_t bits, uint32_t sampleRate) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_talkBits = bits;
  m_talkRate = sampleRate;
}

void SimCmsMedia::SetAlarmRecords(const std::string& alarmId, const std::string& packed) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_alarmRecords[alarmId] = packed;
}

std::vector<SimMediaSession> SimCmsMedia::Sessions() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_sessions;
}

SimMediaSession& SimCmsMedia::Open(const char* kind, const char* camera) {
  SimMediaSession opened;
  opened.kind = kind;
  opened.camera = camera;
  opened.session = m_nextSession++;
  opened.token = opened.session * 7 + 3;
  const bool ipv6 = m_host.find(':') != std::string::npos;
  opened.url = "rtsp://" + (ipv6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(m_port) +
               "/" + kind + "/" + std::to_string(opened.session);
  m_sessions.push_back(opened);
  return m_sessions.back();
}

void SimCmsMedia::Stop(uint32_t session) {
  for (SimMediaSession& s : m_sessions) {
    if (s.session == session) s.stopped = true;
  }
}

bool SimCmsMedia::Fill(CFLMessage& request, CFLMessageResponse& answer, std::string* body) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (auto* ask = CFLMessageCast<CFLCUVideoRequest>(&request)) {
    if (!FillOpening<CFLCUVideoResponse>(answer, Open("live", ask->m_cameraid))) return false;
    auto* video = CFLMessageCast<CFLCUVideoResponse>(&answer);
    protocol::CopyCut(video->m_username, m_deviceUser);
    protocol::CopyCut(video->m_password, m_devicePassword);
    return true;
  }
  if (auto* ask = CFLMessageCast<CFLCUStartPlayBackRequest>(&request)) {
    SimMediaSession& opened = Open("file", ask->m_cameraid);
    opened.fileName = ask->m_filename;
    return FillOpening<CFLCUStartPlayBackResponse>(answer, opened);
  }
  if (auto* ask = CFLMessageCast<CFLCUTimePlayRequest>(&request)) {
    SimMediaSession& opened = Open("time", ask->m_cameraid);
    opened.begin = ask->m_begintime;
    opened.end = ask->m_endtime;
    return FillOpening<CFLCUTimePlayResponse>(answer, opened);
  }
  if (auto* ask = CFLMessageCast<CFLCUStartTalkRequest>(&request)) {
    SimMediaSession& opened = Open("talk", ask->m_cameraid);
    opened.channel = ask->m_channelno;
    auto* talk = CFLMessageCast<CFLCUStartTalkResponse>(&answer);
    if (talk == nullptr || !FillOpening<CFLCUStartTalkResponse>(answer, opened)) return false;
    talk->m_autiotype = ask->m_autiotype;
    talk->m_audiobit = m_talkBits;
    talk->m_auSampleRate = m_talkRate;
    return true;
  }
  if (auto* ask = CFLMessageCast<CFLCUStopVideoRequest>(&request)) {
    Stop(ask->m_session);
    return true;
  }
  if (auto* ask = CFLMessageCast<CFLCUStopPlayBackRequest>(&request)) {
    Stop(ask->m_session);
    return true;
  }
  if (auto* ask = CFLMessageCast<CFLCUStopTalkRequest>(&request)) {
    Stop(ask->m_session);
    return true;
  }
  if (auto* ask = CFLMessageCast<CFLCUQueryRecordByAlarmInfoRequest>(&request)) {
    auto it = m_alarmRecords.find(ask->m_AlarmID);
    body->clear();
    if (it != m_alarmRecords.end()) *body = it->second;
    return true;
  }
  return false;
}

}  // namespace simplatform
