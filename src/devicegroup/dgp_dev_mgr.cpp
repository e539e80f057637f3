/*
 * Loads devices from XML, applies channel rights to them and writes them back, keeping them in an
 * owning ordered map and a hash for plain lookups. The hash keys point into the map's key strings,
 * so a device enters the map before the hash and leaves the hash before the map. Rights reach only
 * devices already loaded, so the devices must be read first.
 */
#include "devicegroup/dgp_dev_mgr.h"

#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {

DGPDevMgr::~DGPDevMgr() { Clear(); }

int32_t DGPDevMgr::FromXml(pugi::xml_node element) {
  if (const pugi::xml_attribute a = element.attribute("MaxDevID")) m_MaxDevID = ReadInt32(a.value());
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) LoadDevice(child);
  }
  return 0;
}

int32_t DGPDevMgr::LoadDevice(pugi::xml_node element) {
  const orb::DRef<DGPDevice> device = FindDevice(element.attribute("id").value(), true);
  device->FromXml(element);
  return 0;
}

int32_t DGPDevMgr::LoadChannelRights(pugi::xml_node element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* id = child.attribute("id").value();
    char dev_id[kDevIdBufferSize];
    int32_t size = kDevIdBufferSize;
    if (!GetDevIdFromChnlId(id, dev_id, size)) continue;
    const orb::DRef<DGPDevice> device = FindDevice(dev_id);
    if (!device) continue;
    const pugi::xml_attribute right = child.attribute("right");
    // Without "right" the channel keeps the rights it has, rather than being set to none.
    if (!right) continue;
    device->SetChannelRights(id, ReadRights(right.value()));
  }
  return 0;
}

int32_t DGPDevMgr::ToXml(pugi::xml_node parent) const {
  pugi::xml_node element = parent.append_child("Devices");
  AppendInt(element, "MaxDevID", m_MaxDevID);
  for (const auto& entry : m_devices) entry.second->ToXml(element);
  return 0;
}

orb::DRef<DGPDevice> DGPDevMgr::FindDevice(std::string_view id, bool create) {
  if (!create) return m_byId.Find(id);
  // A document lists its devices mostly in id order: the ordered table finds
  // the place of a new one in one comparison, without hashing it twice.
  const auto [at, found] = SeekOrdered(m_devices, id);
  if (found) return at->second;
  const auto it = m_devices.emplace_hint(at, std::string(id), MakeRef<DGPDevice>());
  // The map's key is passed, not id: id may view a caller's short-lived buffer, while map keys
  // stay in place until erased.
  m_byId.Insert(it->first, it->second.Get());
  return it->second;
}

int32_t DGPDevMgr::RemoveDevice(std::string_view id) {
  // The map is searched because its iterator is needed for the erase.
  const auto it = m_devices.find(id);
  if (it == m_devices.end()) return -1;
  m_byId.Erase(it->first);
  m_devices.erase(it);
  return 0;
}

void DGPDevMgr::Clear() {
  m_byId.Clear();
  m_devices.clear();
}

}  // namespace DGP
