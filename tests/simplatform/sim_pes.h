// The simulated power-environment server (PES), the server of the door
// controllers and alarm hosts: logs client units in ("cuConnectToDMS"),
// answers heartbeats, door programs and alarm-host settings, answers each
// environment query ("cuEnvQuery") with the entries set for its device type
// and sub-type, and pushes device status and environment reports on demand.
// Faults and refused logins as for every session server.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "simplatform/sim_session_server.h"

namespace simplatform {

// One entry of an environment answer: its "DataLen" and "Data".
struct SimEnvEntry {
  int32_t data_len = 0;
  std::string data;  // "^"-separated fields
};

class SimPes final : public SimSessionServer {
 public:
  static constexpr uint32_t kOpLogin = 66;
  static constexpr uint32_t kOpEnvQuery = 133;
  static constexpr uint32_t kOpSetAlarmHost = 134;
  static constexpr uint32_t kOpDoorProgram = 135;

  SimPes();
  ~SimPes() override;

  // The entries of every query of devtype and subType (none: an empty
  // list).
  void SetEnvEntries(uint32_t devType, uint32_t subType, const std::vector<SimEnvEntry>& entries);

  // Pushes a "cuEnvReport" of the reference id ("<device>$<index>") to
  // every logged-in connection; results as PushToLoggedIn.
  int PushEnvReport(const std::string& id, uint32_t devType, uint32_t subType,
                    const std::string& message, int64_t time);

 protected:
  void OnCommand(int32_t connection, CFLMessage& request, std::string_view body) override;

 private:
  void AnswerEnvQuery(int32_t connection, CFLMessage& request);

  // Guarded by RecordLock().
  std::map<std::pair<uint32_t, uint32_t>, std::vector<SimEnvEntry>> m_entries;
};

}  // namespace simplatform
