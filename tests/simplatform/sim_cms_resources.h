// What the simulated management server serves beyond sessions, trees and
// lists: the server-status document ("GetServersStatus", "GetServerDesc",
// and "RestartServer" answered plainly), the menu rights, the map areas and
// device-area relations, the last GPS and device state files, the areas it
// saves (each a new id), record tags, card holders and linked resources.
// Saves, deletes and the operation log are answered 200 and recorded among
// the server's requests.
//
// Every public method may be called from any thread; Serve runs on the
// server's thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "simplatform/sim_cms_answer.h"

namespace simplatform {

// One record tag of "queryRecordTag", as the server writes it.
struct SimRecordTag {
  int32_t id = 0;
  std::string camera;
  int32_t source = 0;  // the server's numbering
  int64_t time = 0;
  std::string subject;
  std::string content;
};

// One card holder of "cuQueryCarInfo".
struct SimCardHolder {
  std::string name;
  uint32_t gender = 0;
  std::string department;
  std::string phone;
};

class SimCmsResources {
 public:
  // The first id a saved area gets; each save takes the next.
  static constexpr uint32_t kFirstAreaId = 100;

  SimCmsResources();

  // The "ServersStatus" document of both status requests.
  void SetServersStatus(const std::string& document);
  std::string ServersStatus() const;
  void SetMenuRights(const std::vector<int32_t>& types);
  // The area list, the device-area relations and one area's points, each
  // served as "size=<length>&xml=<document>".
  void SetAreaInfo(const std::string& document);
  void SetDeviceAreas(const std::string& document);
  void SetAreaPoints(uint32_t area, const std::string& document);
  // A state file of "cuGetFile" by its type (20 devices, 21 GPS).
  void SetStateFile(uint32_t type, const std::string& data);
  void SetRecordTags(const std::vector<SimRecordTag>& tags);
  void SetCardHolder(const std::string& card, const SimCardHolder& holder);
  // The linked-resource document; a change request is answered with it
  // too.
  void SetLinkedResources(const std::string& document);

  // The answer to request (body: the raw body that came with it), false
  // for an operation it does not serve.
  bool Serve(CFLMessage& request, std::string_view body, SimCmsAnswer* out);

 private:
  mutable std::mutex m_lock;
  std::string m_serversStatus;
  std::vector<int32_t> m_menuRights;
  std::string m_areaInfo;
  std::string m_deviceAreas;
  std::map<uint32_t, std::string> m_areaPoints;
  std::map<uint32_t, std::string> m_stateFiles;
  std::vector<SimRecordTag> m_tags;
  std::map<std::string, SimCardHolder> m_cards;
  std::string m_linkedResources;
  uint32_t m_nextAreaId = kFirstAreaId;
};

}  // namespace simplatform
