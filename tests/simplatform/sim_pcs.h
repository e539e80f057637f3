// The simulated picture server (PCS): logs client units in ("cuLogin" with
// a keep-alive), answers heartbeats, opens and closes picture streams
// ("cuStartCarInfo" names its own picture feed, a loopback listener that
// sends RTP in the private TCP framing), answers the status refresh
// ("batchGetStatus") from a table of states, describes itself in a
// "ServersStatus" document ("GetServersStatus", "GetServerDesc"), and pushes checkpoint alarms,
// wanted-vehicle alarms and device states on demand. Faults and refused
// logins as for every session server; the feed can be closed or left
// silent (a stall) on its own.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simplatform/sim_session_server.h"

namespace simplatform {

// One RTP packet of a picture stream.
struct SimPicturePart {
  uint8_t payloadType = 26;
  bool marker = false;
  std::string payload;
};

// The picture feed: one listener, every connection receives what Send
// gives it. Nothing it receives is read as a request.
class SimPictureFeed final : public SimServer {
 public:
  SimPictureFeed();
  ~SimPictureFeed() override;

  // The parts, each as one framed packet, to every open connection. How
  // many connections, -1 when not running.
  int SendParts(const std::vector<SimPicturePart>& parts);
  // Waits (10 s at most) until n connections are open.
  bool WaitForConnections(int32_t n) const;
  // The framed bytes of one part (sequence seq).
  static std::string Frame(const SimPicturePart& part, uint16_t seq);

 protected:
  void OnRequest(int32_t, CFLMessage&, std::string_view) override {}

 private:
  uint16_t m_seq = 0;  // server thread only
};

class SimPcs final : public SimSessionServer {
 public:
  static constexpr uint32_t kOpLogin = 41;
  static constexpr uint32_t kOpStartCarInfo = 200;
  static constexpr uint32_t kOpStopCarInfo = 201;
  static constexpr uint32_t kOpBatchGetStatus = 2009;
  static constexpr uint32_t kOpGetServerDesc = 2024;
  static constexpr uint32_t kOpGetServersStatus = 2025;

  SimPcs();
  ~SimPcs() override;

  // Starts the server and its picture feed (both on ephemeral ports).
  int StartAll();
  SimPictureFeed& Feed() { return m_feed; }

  // The "expires" (seconds) of accepted logins; 30 at the start.
  void SetKeepAlive(uint32_t seconds);
  // How picture-stream requests are answered: status (200 at the start),
  // and the "ip" and "url" named (empty: the feed's own address); the port
  // is always the feed's.
  void SetCarInfoAnswer(int32_t status, const std::string& ip, const std::string& url);
  // The session number the next accepted picture stream gets.
  void SetPictureSession(uint32_t session);
  // The states the status refresh answers, by id; ids not in the table are
  // answered 1.
  void SetStates(const std::map<std::string, int32_t>& states);
  // The "ServersStatus" document of both status requests from now on (at
  // the start: the picture server itself, code and type 12, 3 users).
  void SetServersStatus(const std::string& document);
  // The ids of the last status refresh, in document order.
  std::vector<std::string> RefreshedIds() const;

  // Pushes to every logged-in connection; results as PushToLoggedIn.
  int PushDpAlarm(const std::string& deviceId, uint32_t channelNo, uint32_t type);
  int PushWantedAlarm(const std::string& deviceId, uint32_t channelNo, const std::string& carNum);
  // The picture server's own device-state push ("internalDeviceStatus").
  int PushInternalDeviceStatus(const std::string& deviceId, uint8_t status);

 protected:
  void FillLoginAnswer(CFLMessageResponse& answer) override;
  void OnCommand(int32_t connection, CFLMessage& request, std::string_view body) override;

 private:
  void AnswerCarInfo(int32_t connection, CFLMessage& request);
  void AnswerBatchStatus(int32_t connection, CFLMessage& request, std::string_view body);

  SimPictureFeed m_feed;
  // Guarded by RecordLock().
  uint32_t m_keepAlive = 30;
  int32_t m_carInfoStatus = 200;
  std::string m_carInfoIp;
  std::string m_carInfoUrl;
  uint32_t m_pictureSession = 900;
  std::map<std::string, int32_t> m_states;
  std::vector<std::string> m_refreshed;
  std::string m_serversStatus;
};

}  // namespace simplatform
