// The model's table of devices, read from a document's "Devices" and
// "ChannelRight" elements and written back as "Devices".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_dev_id_index.h"
#include "devicegroup/dgp_device.h"

namespace DGP {

// Runs under the model's lock.
class DGPDevMgr {
 public:
  DGPDevMgr() = default;
  virtual ~DGPDevMgr();
  DGPDevMgr(const DGPDevMgr&) = delete;
  DGPDevMgr& operator=(const DGPDevMgr&) = delete;

  // "MaxDevID" when present, then every child element as a device.
  int32_t FromXml(pugi::xml_node element);
  // Creates the device the first time its id is met, else updates it in place.
  int32_t LoadDevice(pugi::xml_node element);
  // Applies each rights entry to the channel it names, when its device is
  // known and it carries "right"; other entries are skipped.
  int32_t LoadChannelRights(pugi::xml_node element);
  // Appends "Devices" with every device, in byte order of id.
  int32_t ToXml(pugi::xml_node parent) const;

  // The device with that id (a reference the caller drops), or null; with
  // create, a missing device is made and stored first.
  orb::DRef<DGPDevice> FindDevice(std::string_view id, bool create = false);
  // 0 when the device was in the table; -1 when not.
  int32_t RemoveDevice(std::string_view id);
  // Releases every device; MaxDevID stays.
  void Clear();

  int32_t GetDeviceCount() const { return static_cast<int32_t>(m_devices.size()); }
  int32_t GetMaxDevID() const { return m_MaxDevID; }

 private:
  std::map<std::string, orb::DRef<DGPDevice>, std::less<>> m_devices;
  // The same devices hashed by id for lookups; the ids are the map's keys.
  DGPDevIdIndex m_byId;
  int32_t m_MaxDevID = 1000;
};

}  // namespace DGP
