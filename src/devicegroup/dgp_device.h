// A device of the device-group model: its connection data, rights and units.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_base.h"
#include "devicegroup/dgp_dev_unit.h"

namespace DGP {

// The flat device type of a device type code ("type" text: category in the
// high 16 bits, index in the low 16): index + the category's offset, 1 for a
// category outside 1..10.
int32_t DGPFlatDeviceType(const char* type_text);

// Units are keyed by (type, index): the map orders them by type, then
// index. Indexes outside 0..65535 have no key and are skipped.
uint32_t UnitKey(int32_t unit_type, int32_t unit_index);
bool UnitIndexFits(int32_t unit_index);

using DGPUnitTable = std::map<uint32_t, orb::DRef<DGPDevUnit>>;

// Runs under the model's lock. The password is kept in clear because the
// host reads it back (device records, the document text): never log it.
class DGPDevice : public DGPBase, public orb::DRefObj {
 public:
  DGPDevice() = default;

  std::unique_ptr<DGPBase> Clone() const override { return nullptr; }
  // Same class only: id, type, name, manufacturer, model, ip, port, user,
  // password, desc, deviceCN, deviceSN, deviceIp and devicePort.
  int32_t CopyFrom(const DGPBase& other) override;
  // The attributes present set their fields; every child element is a unit.
  int32_t FromXml(pugi::xml_node element) override;
  // Appends a "Device" element with its units to parent.
  int32_t ToXml(pugi::xml_node parent) const override;

  // Finds or creates the unit of the element and lets it read the element;
  // -1 (nothing created) for a type outside 1..8 or an index outside the key.
  int32_t LoadUnit(pugi::xml_node element);
  // The unit of that type and index, or null.
  orb::DRef<DGPDevUnit> FindUnit(int32_t unit_type, int32_t unit_index) const;
  int32_t GetEncUnitCount() const;
  // The unit's result for a channel of this device, -1 when the id names no
  // unit of it.
  int32_t SetChannelRights(std::string_view channel_id, uint64_t mask);

  const std::string& GetId() const { return m_id; }
  const std::string& GetType() const { return m_type; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetManufacturer() const { return m_manufacturer; }
  const std::string& GetModel() const { return m_model; }
  const std::string& GetIp() const { return m_ip; }
  int32_t GetPort() const { return m_port; }
  const std::string& GetUser() const { return m_user; }
  const std::string& GetPassword() const { return m_password; }
  int32_t GetStatus() const { return m_status; }
  void SetStatus(int32_t status) { m_status = status; }
  const std::string& GetDeviceCN() const { return m_deviceCN; }
  const std::string& GetDeviceSN() const { return m_deviceSN; }
  const std::string& GetDeviceIp() const { return m_deviceIp; }
  int32_t GetDevicePort() const { return m_devicePort; }
  uint64_t GetRights() const { return m_rights.GetMask(); }
  const DGPUnitTable& GetUnits() const { return m_units; }

 protected:
  ~DGPDevice() override;

 private:
  void ReadAttr(int index, const char* value);

  std::string m_id;
  std::string m_type;
  std::string m_name;
  std::string m_manufacturer;
  std::string m_model;
  std::string m_ip;
  int32_t m_port = -1;
  std::string m_user;
  std::string m_password;
  std::string m_desc;
  int32_t m_status = 0;
  std::string m_deviceCN;
  DGPRights m_rights;
  std::string m_deviceSN;
  std::string m_logintype;
  std::string m_regid;
  int32_t m_proxyport = -1;
  int32_t m_unitnum = -1;
  std::string m_deviceIp;
  int32_t m_devicePort = -1;  // like port: -1 until a document sets it
  DGPUnitTable m_units;
};

}  // namespace DGP
