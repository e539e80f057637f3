// The media side of the simulated management server: it answers the
// requests for live video and stream URLs ("cuRequestVideo"), playbacks by
// file and by time, talk, their stops, and the records of an alarm. Every
// opening answer names a new media session and a URL of the simulated media
// server:
//   rtsp://<host>:<port>/<kind>/<session>
// kind is "live", "file", "time" or "talk"; an IPv6 host is bracketed. The
// client appends the token itself. Until SetMediaServer is called the host
// is kDefaultMediaHost and the port kDefaultMediaPort.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CFLMessage;
class CFLMessageResponse;

namespace simplatform {

// One media session the server opened, and whether its stop came.
struct SimMediaSession {
  std::string kind;      // "live", "file", "time", "talk"
  std::string camera;    // the request's "cameraid"
  uint32_t channel = 0;  // the talk's "channelno"
  uint32_t session = 0;
  uint32_t token = 0;
  std::string url;
  std::string fileName;  // by file: the request's "filename"
  uint32_t begin = 0;    // by time: the request's span
  uint32_t end = 0;
  bool stopped = false;
};

class SimCmsMedia {
 public:
  static constexpr uint32_t kOpVideo = 45;
  static constexpr uint32_t kOpStopVideo = 50;
  static constexpr uint32_t kOpStartPlayBack = 52;
  static constexpr uint32_t kOpStopPlayBack = 53;
  static constexpr uint32_t kOpTimePlay = 84;
  static constexpr uint32_t kOpStartTalk = 98;
  static constexpr uint32_t kOpStopTalk = 99;
  static constexpr uint32_t kOpRecordByAlarm = 359;

  static constexpr const char* kDefaultMediaHost = "127.0.0.1";
  static constexpr uint16_t kDefaultMediaPort = 8554;
  // The first session number handed out.
  static constexpr uint32_t kFirstSession = 1000;

  // Whether operation is one of the above.
  static bool Serves(uint32_t operation);

  void SetMediaServer(const std::string& host, uint16_t port);
  // The device account a live video answer carries (empty by default).
  void SetDeviceAccount(const std::string& user, const std::string& password);
  // The format a talk answer grants (the answer class's default: 8 bits,
  // 8000 Hz); the audio type granted is the one asked.
  void SetTalkFormat(uint32_t bits, uint32_t sampleRate);
  // The records of an alarm ("queryRecordByAlarmInfo", by "AlarmID"):
  // packed 240-byte wire records served as they stand; other alarms get an
  // empty list.
  void SetAlarmRecords(const std::string& alarmId, const std::string& packed);
  std::vector<SimMediaSession> Sessions() const;

  // Fills answer (created from request) and, for a raw answer, body; false
  // when request is not a media request.
  bool Fill(CFLMessage& request, CFLMessageResponse& answer, std::string* body);

 private:
  // A new session of kind for camera; its URL and token. Lock held.
  SimMediaSession& Open(const char* kind, const char* camera);
  void Stop(uint32_t session);

  mutable std::mutex m_lock;
  std::string m_host = kDefaultMediaHost;
  uint16_t m_port = kDefaultMediaPort;
  uint32_t m_talkBits = 8;
  uint32_t m_talkRate = 8000;
  uint32_t m_nextSession = kFirstSession;
  std::vector<SimMediaSession> m_sessions;
  std::map<std::string, std::string> m_alarmRecords;
  std::string m_deviceUser;
  std::string m_devicePassword;
};

}  // namespace simplatform
