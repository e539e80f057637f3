/*
 * Loads a device from its XML element, answers lookups on it and writes it back as XML. FromXml
 * takes the attributes through one name table, then passes each child element to LoadUnit, which
 * updates the unit with the same type and index or creates it. Units sit in a map under a packed
 * key, so FindUnit and LoadUnit must build that key the same way. SetChannelRights uses FindUnit
 * to get from a channel id to the unit that holds the channel. No lock is taken here; the caller
 * holds the model's lock.
 */
#include "devicegroup/dgp_device.h"

#include <algorithm>
#include <typeinfo>

#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {
namespace {

// The position of a name is the index that FromXml gets back. Its slot table and its switch both
// rely on this order, so a name added or moved here must be moved in both.
constexpr const char* kDeviceNames[] = {
    "id",       "type",   "name",      "manufacturer", "model",    "ip",       "port",
    "user",     "password", "desc",    "status",       "logintype", "regid",   "proxyport",
    "unitnum",  "deviceCN", "deviceSN", "deviceIp",    "devicePort", "rights"};
constexpr AttrTable kDeviceTable(kDeviceNames);

// Doubles as the bit mask in UnitKey, so it has to stay a run of ones that fits below the type's
// 16 bits.
constexpr int32_t kMaxUnitIndex = 0xFFFF;

}  // namespace

// Splits the code into two halves and adds the category's offset to the index. For example, 131075
// is 0x00020003: category 2, index 3, so the result is 3 + 12 = 15.
int32_t DGPFlatDeviceType(const char* type_text) {
  static constexpr int32_t kOffsets[] = {0, 12, 33, 9, 27, 16, 20, 36, 39, 42};
  const uint32_t code = static_cast<uint32_t>(ReadInt32(type_text));
  const uint32_t category = (code >> 16) & 0xFFFF;
  const int32_t index = static_cast<int32_t>(code & 0xFFFF);
  if (category < 1 || category > 10) return 1;
  return index + kOffsets[category - 1];
}

bool UnitIndexFits(int32_t unit_index) { return unit_index >= 0 && unit_index <= kMaxUnitIndex; }

// Type 1 with index 2 gives 0x00010002. The mask folds an index that is too large onto another
// unit's key (65536 becomes 0), so check UnitIndexFits first.
uint32_t UnitKey(int32_t unit_type, int32_t unit_index) {
  return (static_cast<uint32_t>(unit_type) << 16) | static_cast<uint32_t>(unit_index & kMaxUnitIndex);
}

// The pack holds the password in clear, so its contents are wiped before the member itself is
// destroyed.
DGPDevice::~DGPDevice() { m_texts.Wipe(); }

int32_t DGPDevice::CopyFrom(const DGPBase& other) {
  if (typeid(other) != typeid(*this)) return -1;
  const auto& from = static_cast<const DGPDevice&>(other);
  // Every text but logintype and regid.
  std::string_view texts[kTextCount];
  // Assign takes the whole set of slots, so the two texts that are kept are passed back in as
  // views of this object's own pack.
  for (size_t i = 0; i < kTextCount; ++i) {
    texts[i] = (i == kLogintype || i == kRegid) ? m_texts.Get(i) : from.m_texts.Get(i);
  }
  m_texts.Assign(texts, kTextCount);
  m_port = from.m_port;
  m_devicePort = from.m_devicePort;
  return 0;
}

int32_t DGPDevice::FromXml(pugi::xml_node element) {
  // Attribute index to text slot; numbers are read in place.
  static constexpr int kNumber = -1;
  static constexpr int kSlotOf[] = {kId,      kType,      kName,   kManufacturer, kModel,  kIp,
                                    kNumber,  kUser,      kPassword, kDesc,       kNumber, kLogintype,
                                    kRegid,   kNumber,    kNumber, kDeviceCN,     kDeviceSN, kDeviceIp,
                                    kNumber,  kNumber};
  std::string_view texts[kTextCount];
  // Starting from the current texts lets an attribute that is absent keep its old value.
  for (size_t i = 0; i < kTextCount; ++i) texts[i] = m_texts.Get(i);
  bool changed = false;
  kDeviceTable.Read(element, [&](int index, const char* value) {
    if (kSlotOf[index] != kNumber) {
      texts[kSlotOf[index]] = value;
      changed = true;
      return;
    }
    switch (index) {
      case 6: m_port = ReadInt32(value); break;
      case 10: m_status = ReadInt32(value); break;
      case 13: m_proxyport = ReadInt32(value); break;
      case 14: m_unitnum = ReadInt32(value); break;
      case 18: m_devicePort = ReadInt32(value); break;
      case 19: m_rights.SetMask(ReadRights(value)); break;
      default: break;
    }
  });
  // The views still point into the document and the old pack, so the pack is rebuilt once, after
  // the last attribute. An element with only numbers skips this.
  if (changed) m_texts.Assign(texts, kTextCount);
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    // The result is dropped: a unit that is refused does not stop the ones after it.
    if (child.type() == pugi::node_element) LoadUnit(child);
  }
  return 0;
}

int32_t DGPDevice::ToXml(pugi::xml_node parent) const {
  pugi::xml_node element = parent.append_child("Device");
  AppendText(element, "id", m_texts.Get(kId));
  AppendText(element, "type", m_texts.Get(kType));
  AppendText(element, "name", m_texts.Get(kName));
  AppendText(element, "manufacturer", m_texts.Get(kManufacturer));
  AppendText(element, "model", m_texts.Get(kModel));
  AppendText(element, "ip", m_texts.Get(kIp));
  AppendInt(element, "port", m_port);
  AppendText(element, "user", m_texts.Get(kUser));
  AppendText(element, "password", m_texts.Get(kPassword));
  AppendText(element, "desc", m_texts.Get(kDesc));
  AppendInt(element, "status", m_status);
  AppendText(element, "logintype", m_texts.Get(kLogintype));
  AppendText(element, "regid", m_texts.Get(kRegid));
  AppendInt(element, "proxyport", m_proxyport);
  AppendInt(element, "unitnum", m_unitnum);
  AppendText(element, "deviceCN", m_texts.Get(kDeviceCN));
  AppendText(element, "deviceSN", m_texts.Get(kDeviceSN));
  AppendText(element, "deviceIp", m_texts.Get(kDeviceIp));
  AppendInt(element, "devicePort", m_devicePort);
  AppendRights(element, "rights", m_rights.GetMask());
  // Map order makes the output run by type, then by index.
  for (const auto& entry : m_units) entry.second->ToXml(element.append_child("UnitNodes"));
  return 0;
}

int32_t DGPDevice::LoadUnit(pugi::xml_node element) {
  const DGPUnitAttrs attrs(element);
  const int32_t type = ReadInt32(attrs.Get(kUnitAttrType));
  const char* const index_text = attrs.Get(kUnitAttrIndex);
  const int32_t index = ReadInt32(index_text);
  if (type < kUnitEncoder || type > kUnitVoice || !UnitIndexFits(index)) return -1;

  const uint32_t key = UnitKey(type, index);
  // The lower bound serves twice: it finds an existing unit, and otherwise it is the insertion
  // hint that saves a second search.
  const auto it = m_units.lower_bound(key);
  if (it != m_units.end() && it->first == key) {
    it->second->FromAttrs(element, attrs);
    return 0;
  }
  const orb::DRef<DGPDevUnit> unit = CreateDevUnit(type);
  if (!unit) return -1;
  m_units.emplace_hint(it, key, unit);
  unit->FromAttrs(element, attrs);
  // A unit without "index" answers to index 0: keep it so, or the written
  // text would give it another identity when read again.
  if (index_text == nullptr) unit->SetIndex(index);
  return 0;
}

orb::DRef<DGPDevUnit> DGPDevice::FindUnit(int32_t unit_type, int32_t unit_index) const {
  // The range check must come before the key is built, or index 65536 would be masked to 0 and
  // find unit 0.
  if (!UnitIndexFits(unit_index) || unit_type < kUnitEncoder || unit_type > kUnitVoice) return nullptr;
  const auto it = m_units.find(UnitKey(unit_type, unit_index));
  if (it == m_units.end() || it->second->GetUnitType() != unit_type) return nullptr;
  return it->second;
}

int32_t DGPDevice::GetEncUnitCount() const {
  return static_cast<int32_t>(std::count_if(m_units.begin(), m_units.end(), [](const auto& entry) {
    return (entry.first >> 16) == static_cast<uint32_t>(kUnitEncoder);
  }));
}

int32_t DGPDevice::SetChannelRights(std::string_view channel_id, uint64_t mask) {
  // Fewer than three separators cannot hold the unit type and index together with the parts around
  // them. The id's device part is not compared with this device.
  if (std::count(channel_id.begin(), channel_id.end(), '$') < 3) return -1;
  int32_t type = 0;
  int32_t index = 0;
  ParseChnlIdPart(type, channel_id, 3);
  ParseChnlIdPart(index, channel_id, 2);
  const orb::DRef<DGPDevUnit> unit = FindUnit(type, index);
  if (!unit) return -1;
  return unit->SetChannelRights(channel_id, mask);
}

}  // namespace DGP
