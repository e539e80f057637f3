// The simulated device server (DMS): logs client units in ("cuConnectToDMS"
// with a session number), answers heartbeats and every camera, intelligent
// and option command (the option documents as a device would: device
// status, alarm-input state reports), refuses camera locks while another
// client holds them, and pushes device status, PTZ notices and option
// reports on demand. Faults and refused logins as for every session server.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "simplatform/sim_session_server.h"

namespace simplatform {

class SimDms final : public SimSessionServer {
 public:
  static constexpr uint32_t kOpLogin = 66;
  static constexpr uint32_t kOpPtzArrange = 106;
  static constexpr uint32_t kOpOption = 2023;
  // The status of a lock another client holds.
  static constexpr int32_t kLockedStatus = 404;

  SimDms();
  ~SimDms() override;

  // The values of the "DeviceStatusInfo" answer.
  void SetDeviceStatus(const std::map<std::string, std::string>& values);
  // A lock held by holder (empty: none): lock requests are refused.
  void SetLockHolder(const std::string& holder, uint8_t level);

  // Pushes to every logged-in connection; results as PushToLoggedIn.
  int PushPtzNotify(const std::string& channelId, uint32_t channel, const std::string& client,
                    uint8_t level, uint32_t msgType);
  // A "cuOption" request named name with those keys.
  int PushOption(const std::string& name, const std::map<std::string, std::string>& values);

 protected:
  void FillLoginAnswer(CFLMessageResponse& answer) override;
  void OnCommand(int32_t connection, CFLMessage& request, std::string_view body) override;

 private:
  void AnswerOption(int32_t connection, CFLMessage& request);

  // Guarded by RecordLock().
  std::map<std::string, std::string> m_deviceStatus;
  std::string m_lockHolder;
  uint8_t m_lockLevel = 0;
};

}  // namespace simplatform
