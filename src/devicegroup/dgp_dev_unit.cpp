/*
 * Loads, updates and writes the channels of a device unit, with a subclass per unit type choosing
 * the channel class and handling extra attributes. Channels are kept in two sorted tables, one for
 * general lookup and one for checkpoints, and a kChnlCheckpointShown channel belongs in both.
 * Loaded from a document it gets two objects, a checkpoint one and an encoder companion; created
 * from a record it is one object in both tables. Insertions are followed by a Settle before
 * control returns to the caller of FromAttrs or UpdateChannel.
 */
#include "devicegroup/dgp_dev_unit.h"

#include <typeinfo>
#include <utility>

#include "devicegroup/channel_info.h"
#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {
namespace {

// True for kChnlCheckpointShown as well, although that type also has an entry in m_channels.
bool ShownInCheckpointTable(int32_t channel_type) {
  return channel_type == kChnlCheckpoint || channel_type == kChnlCheckpointShown;
}

// Names of DGPUnitAttr, in the writer's order.
constexpr const char* kUnitAttrNames[] = {"index",   "channelnum", "subType",    "type",
                                          "DoorController", "voiceip", "voiceport", "statusport",
                                          "voiceclientip"};
// Only the number of names is checked. Names are matched to DGPUnitAttr by position, so two
// swapped names would compile and exchange their values.
static_assert(sizeof(kUnitAttrNames) / sizeof(kUnitAttrNames[0]) == kUnitAttrCount,
              "one name per attribute");
constexpr AttrTable kUnitAttrTable(kUnitAttrNames);

}  // namespace

DGPUnitAttrs::DGPUnitAttrs(pugi::xml_node element) {
  kUnitAttrTable.Read(element, [this](int index, const char* value) { m_values[index] = value; });
}

// The exact type match is what makes the static_cast in each CopyOwn valid. Channels are not
// copied.
int32_t DGPDevUnit::CopyFrom(const DGPBase& other) {
  if (typeid(other) != typeid(*this)) return -1;
  const auto& from = static_cast<const DGPDevUnit&>(other);
  m_index = from.m_index;
  m_channelnum = from.m_channelnum;
  CopyOwn(from);
  return 0;
}

int32_t DGPDevUnit::FromXml(pugi::xml_node element) { return FromAttrs(element, DGPUnitAttrs(element)); }

// Channels merge into those already present and none is removed. The count is read first because
// the reservation below uses it.
int32_t DGPDevUnit::FromAttrs(pugi::xml_node element, const DGPUnitAttrs& attrs) {
  ReadIntIfPresent(attrs.Get(kUnitAttrChannelnum), m_channelnum);
  ReadIntIfPresent(attrs.Get(kUnitAttrIndex), m_index);
  // The stated count only sizes a first table, and only up to a bound.
  constexpr int32_t kMaxReserve = 1024;
  if (m_channels.empty() && m_channelnum > 0) {
    // A stated 5000 reserves 1024 entries; the table still grows past that as channels arrive.
    m_channels.Reserve(static_cast<size_t>(m_channelnum < kMaxReserve ? m_channelnum : kMaxReserve));
  }
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) LoadChannel(child);
  }
  // One merge after the loop serves all the children, and later reads find nothing left to move.
  m_channels.Settle();
  m_checkpoints.Settle();
  ReadOwnAttrs(attrs);
  return 0;
}

int32_t DGPDevUnit::ToXml(pugi::xml_node element) const {
  AppendInt(element, "index", m_index);
  AppendInt(element, "channelnum", m_channelnum);
  // Only m_channels is written: a kChnlCheckpointShown channel appears once, through its entry
  // there, and one held only in m_checkpoints does not appear.
  for (const orb::DRef<DGPChnl>& chnl : m_channels) chnl->ToXml(element.append_child("Channel"));
  WriteOwnAttrs(element);
  return 0;
}

void DGPDevUnit::LoadChannel(pugi::xml_node element) {
  // One pass over the element serves the lookups, the object of whatever
  // class it turns out to be and a companion.
  const DGPChnlAttrs attrs(element);
  const std::string_view id = attrs.Text(kChnlAttrId);
  // Both tables are searched before anything is inserted, so the results can be handed to Insert
  // and a new last id is appended without a second search.
  const DGPChnlTable::Lookup in_channels = m_channels.Locate(id);
  const DGPChnlTable::Lookup in_checkpoints = m_checkpoints.Locate(id);
  DGPChnl* const shown = in_channels.chnl;
  DGPChnl* const checkpoint = in_checkpoints.chnl;
  if (shown == nullptr && checkpoint == nullptr) {
    orb::DRef<DGPChnl> chnl = CreateChannel(ReadInt32(attrs.Get(kChnlAttrChannelType)), &attrs);
    // The unit has no class for this channel type, so the element is ignored.
    if (!chnl) return;
    chnl->FromAttrs(attrs);
    // The table is chosen by the type the object reports after reading the attributes, not by the
    // number used to create it.
    const int32_t type = chnl->GetChannelType();
    // The new reference moves into its one table: a type-3 channel's table
    // entry is its companion.
    if (!ShownInCheckpointTable(type)) {
      m_channels.Insert(std::move(chnl), in_channels);
      return;
    }
    m_checkpoints.Insert(std::move(chnl), in_checkpoints);
    if (type == kChnlCheckpointShown) {
      orb::DRef<DGPChnl> companion = DGPChnl::MakeFor<DGPEncChnl>(attrs);
      companion->FromAttrs(attrs);
      // The earlier lookup still holds, since only m_checkpoints has changed in between.
      m_channels.Insert(std::move(companion), in_channels);
    }
    return;
  }

  // The channel table's object decides the transition; a checkpoint object
  // of the same id is updated too, so that checkpoint lookups never serve
  // the values of an older element.
  DGPChnl* primary = shown != nullptr ? shown : checkpoint;
  // The type has to be saved here, because FromAttrs overwrites it and the comparison below needs
  // both values.
  const int32_t old_type = primary->GetChannelType();
  primary->FromAttrs(attrs);
  // Both tables can hold the very same object, as after UpdateChannel; the pointer test keeps it
  // from being loaded twice.
  if (shown != nullptr && checkpoint != nullptr && checkpoint != shown) checkpoint->FromAttrs(attrs);
  const int32_t new_type = primary->GetChannelType();
  // Past this point only a move between the two checkpoint types changes the tables; any other
  // change of type leaves the entries where they are.
  if (new_type == old_type) return;
  if (old_type == kChnlCheckpoint && new_type == kChnlCheckpointShown) {
    const orb::DRef<DGPChnl> companion = DGPChnl::MakeFor<DGPEncChnl>(attrs);
    companion->FromAttrs(attrs);
    m_channels.Insert(companion);
  } else if (old_type == kChnlCheckpointShown && new_type == kChnlCheckpoint) {
    // This may release primary, which is why its new type was read beforehand.
    m_channels.Erase(id);
  }
}

// A null record changes nothing, and a channel type the unit cannot create is dropped; both still
// return 0.
int32_t DGPDevUnit::UpdateChannel(const char* id_text, ChannelInfo* record) {
  if (record == nullptr) return 0;
  // The copy keeps the id intact if id_text points into record->m_id, which is rewritten below,
  // and turns null into an empty id.
  const std::string id = id_text != nullptr ? id_text : "";
  DGPChnl* const shown = m_channels.Find(id);
  DGPChnl* const checkpoint = m_checkpoints.Find(id);
  DGPChnl* const existing = shown != nullptr ? shown : checkpoint;
  if (existing == nullptr) {
    // There is no document element here, so the channel is created without attributes and filled
    // from the record.
    const orb::DRef<DGPChnl> chnl = CreateChannel(record->m_chType, nullptr);
    if (!chnl) return 0;
    record->m_id.Assign(id.c_str(), static_cast<int32_t>(id.size()));
    chnl->SetFromChannelInfo(record);
    const int32_t type = chnl->GetChannelType();
    // Unlike in LoadChannel there is no companion: a kChnlCheckpointShown channel goes into both
    // tables as one object.
    if (type != kChnlCheckpoint) m_channels.Insert(chnl);
    if (ShownInCheckpointTable(type)) m_checkpoints.Insert(chnl);
    m_channels.Settle();
    m_checkpoints.Settle();
    return 0;
  }
  // The record takes the id that was searched for. An unrelated id left in it could reach the
  // channel and break the sorted order of its table.
  record->m_id.Assign(id.c_str(), static_cast<int32_t>(id.size()));
  // As with a document: a checkpoint object beside the companion takes the
  // record too, or checkpoint lookups would serve the older values.
  const int32_t old_type = existing->GetChannelType();
  existing->SetFromChannelInfo(record);
  if (shown != nullptr && checkpoint != nullptr && checkpoint != shown) checkpoint->SetFromChannelInfo(record);
  const int32_t new_type = existing->GetChannelType();
  if (new_type == old_type) return 0;
  if (old_type == kChnlCheckpoint) {
    // The same object joins m_channels under a reference of its own and keeps its checkpoint
    // entry. Insert does nothing if an equivalent id is already there.
    m_channels.Insert(orb::DRef<DGPChnl>(existing));
    m_channels.Settle();
  } else if (old_type == kChnlCheckpointShown) {
    // The erase may release existing, so nothing uses it afterwards.
    m_channels.Erase(id);
  }
  return 0;
}

// A channel shown in both tables may be two objects, so each table is served. If they share one
// object it simply receives the same mask twice.
int32_t DGPDevUnit::SetChannelRights(std::string_view id, uint64_t mask) {
  int32_t result = -1;
  if (DGPChnl* chnl = m_channels.Find(id)) {
    chnl->SetRights(mask);
    result = 0;
  }
  if (DGPChnl* chnl = m_checkpoints.Find(id)) {
    chnl->SetRights(mask);
    result = 0;
  }
  return result;
}

orb::DRef<DGPChnl> DGPDevUnit::FindChannel(std::string_view id) const { return m_channels.Find(id); }

orb::DRef<DGPChnl> DGPDevUnit::FindCheckpointChannel(std::string_view id) const {
  return m_checkpoints.Find(id);
}

// The sign is tested before the cast, which would turn -1 into a huge position. No reference is
// taken for the caller.
DGPChnl* DGPDevUnit::GetChannelAt(int32_t position) const {
  return position < 0 ? nullptr : m_channels.At(static_cast<size_t>(position));
}

// Scans in table order and returns the first match. Ids whose part 1 cannot be parsed are passed
// over, and the pointer carries no reference of its own.
DGPChnl* DGPDevUnit::GetCheckpointChannelByIndex(int32_t channel_index) const {
  for (const orb::DRef<DGPChnl>& chnl : m_checkpoints) {
    int32_t index = 0;
    if (ParseChnlIdPart(index, chnl->GetId(), 1) && index == channel_index) return chnl.Get();
  }
  return nullptr;
}

// The defaults do nothing, for unit types that need no attributes beyond index and channelnum.
void DGPDevUnit::ReadOwnAttrs(const DGPUnitAttrs&) {}
void DGPDevUnit::WriteOwnAttrs(pugi::xml_node) const {}
void DGPDevUnit::CopyOwn(const DGPDevUnit&) {}

// ---- encoder ----

orb::DRef<DGPChnl> DGPEncDevUnit::CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const {
  // Both checkpoint types get the same class, so a change between them needs no new checkpoint
  // object. A null result makes the callers skip the channel.
  switch (channel_type) {
    case kChnlPlain: return NewChnl<DGPEncChnl>(attrs);
    case kChnlCheckpoint:
    case kChnlCheckpointShown: return NewChnl<DGPBayEncChnl>(attrs);
    case kChnlRemote: return NewChnl<DGPRemoteEncChnl>(attrs);
    default: return nullptr;
  }
}

void DGPEncDevUnit::ReadOwnAttrs(const DGPUnitAttrs& attrs) {
  // Assigned on every load, unlike the ReadIntIfPresent fields: without the attribute, the result
  // of ReadEncSubType for an absent value replaces the old one.
  m_subType = ReadEncSubType(attrs.Get(kUnitAttrSubType));
}

void DGPEncDevUnit::WriteOwnAttrs(pugi::xml_node element) const {
  element.append_attribute("subType").set_value(EncSubTypeText(m_subType));
  // The type comes from the class rather than a stored field, so CreateDevUnit picks this class
  // again when the number is read back.
  element.append_attribute("type").set_value(kUnitEncoder);
}

void DGPEncDevUnit::CopyOwn(const DGPDevUnit& other) {
  m_subType = static_cast<const DGPEncDevUnit&>(other).m_subType;
}

// ---- decoder ----

orb::DRef<DGPChnl> DGPDecDevUnit::CreateChannel(int32_t, const DGPChnlAttrs* attrs) const {
  // The channel type does not affect the class here, though LoadChannel still uses it to choose
  // the table.
  return NewChnl<DGPDecChnl>(attrs);
}

void DGPDecDevUnit::ReadOwnAttrs(const DGPUnitAttrs& attrs) {
  m_subType = ReadDecSubType(attrs.Get(kUnitAttrSubType));
}

void DGPDecDevUnit::WriteOwnAttrs(pugi::xml_node element) const {
  element.append_attribute("subType").set_value(DecSubTypeText(m_subType));
  element.append_attribute("type").set_value(kUnitDecoder);
}

void DGPDecDevUnit::CopyOwn(const DGPDevUnit& other) {
  m_subType = static_cast<const DGPDecDevUnit&>(other).m_subType;
}

// ---- door controller ----

orb::DRef<DGPChnl> DGPDoorCtrlDevUnit::CreateChannel(int32_t, const DGPChnlAttrs* attrs) const {
  return NewChnl<DGPDoorCtrlChnl>(attrs);
}

void DGPDoorCtrlDevUnit::ReadOwnAttrs(const DGPUnitAttrs& attrs) {
  // An absent attribute leaves the earlier value in place.
  ReadIntIfPresent(attrs.Get(kUnitAttrDoorController), m_DoorController);
}

void DGPDoorCtrlDevUnit::WriteOwnAttrs(pugi::xml_node element) const {
  element.append_attribute("type").set_value(kUnitDoorCtrl);
  AppendInt(element, "DoorController", m_DoorController);
}

void DGPDoorCtrlDevUnit::CopyOwn(const DGPDevUnit& other) {
  m_DoorController = static_cast<const DGPDoorCtrlDevUnit&>(other).m_DoorController;
}

// ---- voice ----

orb::DRef<DGPChnl> DGPVoiceDevUnit::CreateChannel(int32_t, const DGPChnlAttrs* attrs) const {
  return NewChnl<DGPVoiceChnl>(attrs);
}

// Absent attributes keep their values, while a text that is present but empty clears the field. A
// new field needs a line here, in WriteOwnAttrs and in CopyOwn.
void DGPVoiceDevUnit::ReadOwnAttrs(const DGPUnitAttrs& attrs) {
  if (const char* v = attrs.Get(kUnitAttrVoiceip)) m_voiceip = v;
  ReadIntIfPresent(attrs.Get(kUnitAttrVoiceport), m_voiceport);
  ReadIntIfPresent(attrs.Get(kUnitAttrStatusport), m_statusport);
  if (const char* v = attrs.Get(kUnitAttrVoiceclientip)) m_voiceclientip = v;
}

void DGPVoiceDevUnit::WriteOwnAttrs(pugi::xml_node element) const {
  element.append_attribute("type").set_value(kUnitVoice);
  AppendText(element, "voiceip", m_voiceip);
  AppendInt(element, "voiceport", m_voiceport);
  AppendInt(element, "statusport", m_statusport);
  AppendText(element, "voiceclientip", m_voiceclientip);
}

void DGPVoiceDevUnit::CopyOwn(const DGPDevUnit& other) {
  const auto& from = static_cast<const DGPVoiceDevUnit&>(other);
  m_voiceip = from.m_voiceip;
  m_voiceport = from.m_voiceport;
  m_statusport = from.m_statusport;
  m_voiceclientip = from.m_voiceclientip;
}

// Maps a unit type to an empty unit of its class; the caller fills it and must expect null for an
// unknown type.
orb::DRef<DGPDevUnit> CreateDevUnit(int32_t unit_type) {
  switch (unit_type) {
    case kUnitEncoder: return MakeRef<DGPEncDevUnit>();
    case kUnitDecoder: return MakeRef<DGPDecDevUnit>();
    case kUnitAlarmIn: return MakeRef<DGPAlarmInDevUnit>();
    case kUnitAlarmOut: return MakeRef<DGPAlarmOutDevUnit>();
    case kUnitTvWallIn: return MakeRef<DGPTvWallInDevUnit>();
    case kUnitTvWallOut: return MakeRef<DGPTvWallOutDevUnit>();
    case kUnitDoorCtrl: return MakeRef<DGPDoorCtrlDevUnit>();
    case kUnitVoice: return MakeRef<DGPVoiceDevUnit>();
    default: return nullptr;
  }
}

}  // namespace DGP
