// The simulated alarm server (ADS): logs client units in ("Login"),
// answers heartbeats, alarm counts (a set count), alarm lists (a set number
// of 4520-byte records, each text field filled to its end without a NUL),
// scheme uploads, scheme notices and confirmations, and pushes alarms
// ("ReportAlarm", its blocks in the server's Base64 alphabet '+', '-') on
// demand. Faults and refused logins as for every session server.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "simplatform/sim_session_server.h"

namespace simplatform {

// One pushed alarm.
struct SimAlarm {
  std::string alarm_id = "a-1";
  std::string device_id;
  std::string device_name = "Gate";
  uint32_t channel = 0;
  uint32_t type = 1;
  int64_t time = 0;
  std::string message;
  std::string data;     // raw bytes, sent in Base64
  std::string picture;  // raw bytes, sent in Base64
};

class SimAds final : public SimSessionServer {
 public:
  static constexpr uint32_t kOpLogin = 318;
  static constexpr uint32_t kOpQueryAlarm = 109;
  static constexpr uint32_t kOpQueryAlarmCount = 171;
  static constexpr size_t kAlarmRecordSize = 4520;

  SimAds();
  ~SimAds() override;

  void SetAlarmCount(int32_t count);
  // The records of every alarm-list answer.
  void SetAlarmRecords(int32_t records);
  // The server's Base64: the standard alphabet with '-' for '/'.
  static std::string EncodeBlock(const std::string& bytes);
  // Pushes to every logged-in connection; results as PushToLoggedIn.
  int PushAlarm(const SimAlarm& alarm);

 protected:
  void OnCommand(int32_t connection, CFLMessage& request, std::string_view body) override;

 private:
  // Guarded by RecordLock().
  int32_t m_count = 0;
  int32_t m_records = 0;
};

}  // namespace simplatform
