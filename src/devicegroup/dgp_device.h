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
#include "devicegroup/dgp_text_pack.h"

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

  // Texts handed out are followed by a NUL.
  std::string_view GetId() const { return m_texts.Get(kId); }
  std::string_view GetType() const { return m_texts.Get(kType); }
  std::string_view GetName() const { return m_texts.Get(kName); }
  std::string_view GetManufacturer() const { return m_texts.Get(kManufacturer); }
  std::string_view GetModel() const { return m_texts.Get(kModel); }
  std::string_view GetIp() const { return m_texts.Get(kIp); }
  int32_t GetPort() const { return m_port; }
  std::string_view GetUser() const { return m_texts.Get(kUser); }
  std::string_view GetPassword() const { return m_texts.Get(kPassword); }
  int32_t GetStatus() const { return m_status; }
  void SetStatus(int32_t status) { m_status = status; }
  std::string_view GetDeviceCN() const { return m_texts.Get(kDeviceCN); }
  std::string_view GetDeviceSN() const { return m_texts.Get(kDeviceSN); }
  std::string_view GetDeviceIp() const { return m_texts.Get(kDeviceIp); }
  int32_t GetDevicePort() const { return m_devicePort; }
  uint64_t GetRights() const { return m_rights.GetMask(); }
  const DGPUnitTable& GetUnits() const { return m_units; }

 protected:
  ~DGPDevice() override;

 private:
  // Slots of the device's texts in its pack.
  enum Text : size_t {
    kId, kType, kName, kManufacturer, kModel, kIp, kUser, kPassword, kDesc,
    kLogintype, kRegid, kDeviceCN, kDeviceSN, kDeviceIp, kTextCount
  };

  DGPTextPack m_texts;
  int32_t m_port = -1;
  int32_t m_status = 0;
  DGPRights m_rights;
  int32_t m_proxyport = -1;
  int32_t m_unitnum = -1;
  int32_t m_devicePort = -1;  // like port: -1 until a document sets it
  DGPUnitTable m_units;
};

}  // namespace DGP
