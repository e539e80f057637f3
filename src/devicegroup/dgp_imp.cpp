/*
 * Serves the device-group model to callers: it parses and builds the organization document and
 * answers queries on departments, devices, units and channels. The model is a department tree
 * under m_root, the devices in m_devMgr and an index the departments refer to, with m_lock
 * guarding them together. A channel query splits the id into device, unit type and unit index,
 * goes through FindUnitLocked to the unit, and copies the channel into the caller's record before
 * the lock is released. The helpers ending in Locked take no lock themselves and must be called
 * with it held. Lookups that find nothing return -1, null or false.
 */
#include "devicegroup/dgp_imp.h"

#include <cstring>

#include "base/d_str.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/chnl_id_less.h"
#include "devicegroup/device_info.h"
#include "devicegroup/pugi_xml_writers.h"

namespace DGP {
namespace {

using Lock = platform::ScopedLock;

// Passes the length along, so the copy does not depend on a terminator after the view.
void PutText(orb::DStr& out, std::string_view text) {
  out.Assign(text.data(), static_cast<int32_t>(text.size()));
}

// Unit type and index of a channel id (parts 3 and 2 from the end).
bool UnitOf(const char* channel_id, int32_t* type, int32_t* index) {
  // The index is not tried once the type has failed, so the outputs count only when the result is
  // true.
  return ParseChnlIdPart(*type, channel_id, 3) && ParseChnlIdPart(*index, channel_id, 2);
}

}  // namespace

// The root exists from here until the destructor, which is why the methods use m_root without a
// null check.
DGPImp::DGPImp() : m_root(MakeRef<DGPDep>(&m_index)) { m_root->SetName("root"); }

// The lock object goes at the end of this body, before the members are destroyed, so m_lock still
// exists when it is released.
DGPImp::~DGPImp() {
  Lock lock(m_lock);
  m_root->Clear();
  m_devMgr.Clear();
  // The departments refer to the index: let them go first.
  m_root = nullptr;
  m_index.Clear();
}

void DGPImp::Clear() {
  Lock lock(m_lock);
  m_root->Clear();
  m_devMgr.Clear();
  m_index.Clear();
  // The root object survives Clear, so its coding has to be registered again. Done before
  // m_index.Clear(), this would be erased with the rest.
  m_index.AddCoding(m_root->GetCoding());
}

// Parses into a local document first and touches the model only once the text has passed the
// checks, so a failed parse leaves the model as it was. The buffer is modified in place and must
// stay writable and alive until the return. Each of the three sections is optional: a well-formed
// text without "Organization" changes nothing and still returns 0. Clear is not called here, so a
// caller who wants to start from an empty model calls it beforehand.
int32_t DGPImp::ParseXml(char* text, size_t length, bool forceRoot) {
  if (text == nullptr) return kParseNotWellFormed;
  // The text ends at its first NUL, as a C string would: pugixml's in-place
  // parser keeps the buffer's last byte aside and takes a NUL where a tag
  // needs that byte ("</Organization\0>") for the buffer's end, so it would
  // read such a text as well-formed. A trailing terminator is simply dropped.
  if (const void* nul = std::memchr(text, 0, length)) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  pugi::xml_document doc;
  // Fewer than four bytes cannot carry a byte-order mark worth detecting.
  const pugi::xml_encoding encoding = length < 4 ? pugi::encoding_utf8 : pugi::encoding_auto;
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(text, length, pugi::parse_default, encoding);
  if (!parsed) return kParseNotWellFormed;

  const pugi::xml_node org = doc.child("Organization");
  const pugi::xml_node department = org.child("Department");
  const pugi::xml_node devices = org.child("Devices");
  const pugi::xml_node rights = org.child("ChannelRight");
  // Depth is checked before the lock and before any loading, so a document that is too deep is
  // refused whole rather than half applied.
  if (department && DGPDep::DepNesting(department, kMaxDepNesting) > kMaxDepNesting) {
    return kParseTooDeep;
  }
  if (forceRoot && department) {
    // The coding is replaced in the parsed document, so m_root->FromXml reads the root coding as
    // if the text had carried it. A department without the attribute is left without one.
    if (pugi::xml_attribute coding = department.attribute("coding")) coding.set_value(DGPRootCoding);
  }

  // Taken only now, so other callers are not held up while the text is parsed.
  Lock lock(m_lock);
  if (department) m_root->FromXml(department);
  if (devices) m_devMgr.FromXml(devices);
  // Rights come last because a device can set a mask only through a unit it already has; the
  // devices of the same document must be loaded first.
  if (rights) m_devMgr.LoadChannelRights(rights);
  return 0;
}

// Builds a document of its own under the lock, then formats it after the lock is released, so the
// slow text output does not block other callers.
int32_t DGPImp::BuildXml(orb::DStr& out) {
  pugi::xml_document doc;
  // With a declaration node present, pugixml does not write its default one, and the encoding is
  // named in the output.
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node org = doc.append_child("Organization");
  {
    Lock lock(m_lock);
    m_root->ToXml(org);
    const int32_t result = m_devMgr.ToXml(org);
    // Leaves before out is assigned, so the caller's string keeps its former content on failure.
    if (result < 0) return result;
  }
  pugi::xml_string_writer writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  const std::string& text = writer.text();
  out.Assign(text.c_str(), static_cast<int32_t>(text.size()));
  return 0;
}

// Searches from the root. The pointer carries no reference, so it must not be used after the lock
// is released.
DGPDep* DGPImp::FindDepLocked(const char* coding) {
  return coding == nullptr ? nullptr : m_root->FindDep(coding);
}

// The device reference ends with this call, but the returned one keeps the unit itself alive. A
// null device id, an unknown device and an unknown unit all come back as null.
orb::DRef<DGPDevUnit> DGPImp::FindUnitLocked(const char* device_id, int32_t unit_type,
                                              int32_t unit_index) {
  if (device_id == nullptr) return nullptr;
  const orb::DRef<DGPDevice> device = m_devMgr.FindDevice(device_id);
  if (!device) return nullptr;
  return device->FindUnit(unit_type, unit_index);
}

int32_t DGPImp::GetDepModifyTime(const char* coding, orb::DStr& out) {
  Lock lock(m_lock);
  const DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr) return -1;
  // Copied while the lock is held, since the text belongs to the department.
  PutText(out, dep->GetModifyTime());
  return 0;
}

// Success is 1 here, while RemoveDepMember and the other setters return 0. The member type is
// passed on unchecked.
int32_t DGPImp::AddDepMember(const char* coding, int32_t type, const char* id) {
  Lock lock(m_lock);
  DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr || id == nullptr) return -1;
  dep->AddMember(type, id);
  return 1;
}

int32_t DGPImp::RemoveDepMember(const char* coding, int32_t type, const char* id) {
  Lock lock(m_lock);
  DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr || id == nullptr) return -1;
  // The 0 that follows says that the department was found, not that the member was in it.
  dep->RemoveMember(id, type);
  return 0;
}

// Here the coding names the member, and the result is the coding of the department above it.
// Without such a department it returns -1 and leaves out alone.
int32_t DGPImp::GetMemberDepCoding(const char* coding, orb::DStr& out) {
  Lock lock(m_lock);
  if (coding == nullptr) return -1;
  const DGPDep* dep = m_root->FindParentDep(coding);
  if (dep == nullptr) return -1;
  PutText(out, dep->GetCoding());
  return 0;
}

int32_t DGPImp::GetDepMemberCount(const char* coding, int32_t type) {
  Lock lock(m_lock);
  const DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr) return -1;
  switch (type) {
    case kMemberDepartment: return dep->GetSubDepCount();
    case kMemberDevice: return dep->GetDeviceCount();
    case kMemberChannel: return dep->GetChannelCount();
    // An unknown member type gives the same -1 as an unknown department.
    default: return -1;
  }
}

int32_t DGPImp::GetSubDepInfo(const char* coding, int32_t position, DepInfo* out) {
  Lock lock(m_lock);
  const DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr || out == nullptr) return -1;
  // The position is left to the department to judge; 0 is returned whatever it makes of it.
  // GetDepDeviceId works the same way.
  dep->GetSubDepInfo(position, out);
  return 0;
}

int32_t DGPImp::GetDepDeviceId(const char* coding, int32_t position, orb::DStr& out) {
  Lock lock(m_lock);
  const DGPDep* dep = FindDepLocked(coding);
  if (dep == nullptr) return -1;
  dep->GetDeviceIdAt(position, out);
  return 0;
}

// Collects the ids from the department tree, whereas GetDeviceIdCount asks the index. The model
// may change between the two calls, so capacity must be the real size of the array, not a count
// fetched later.
int32_t DGPImp::GetDeviceIdList(orb::DStr* array, int32_t capacity) {
  Lock lock(m_lock);
  return m_root->GetDeviceIdList(array, capacity);
}

int32_t DGPImp::GetDeviceIdCount() {
  Lock lock(m_lock);
  return m_index.GetDevIdCount();
}

// Copies the fields so that the record stays valid after the lock is released. The password is
// copied in clear, so the filled record must not be logged. Status is not part of it;
// GetDeviceStatus returns that.
int32_t DGPImp::GetDeviceInfo(const char* device_id, DeviceInfo* out) {
  Lock lock(m_lock);
  if (device_id == nullptr || out == nullptr) return -1;
  const orb::DRef<DGPDevice> device = m_devMgr.FindDevice(device_id);
  if (!device) return -1;
  PutText(out->m_id, device->GetId());
  PutText(out->m_name, device->GetName());
  PutText(out->m_manufacturer, device->GetManufacturer());
  PutText(out->m_model, device->GetModel());
  PutText(out->m_user, device->GetUser());
  PutText(out->m_password, device->GetPassword());
  PutText(out->m_ip, device->GetIp());
  // The type text can be read as a C string because the device's texts are followed by a NUL. The
  // record gets the flat number: a type text of 131075 becomes 15.
  out->m_type = DGPFlatDeviceType(device->GetType().data());
  out->m_port = device->GetPort();
  PutText(out->m_deviceCN, device->GetDeviceCN());
  PutText(out->m_deviceSN, device->GetDeviceSN());
  out->m_rights = device->GetRights();
  PutText(out->m_deviceIp, device->GetDeviceIp());
  out->m_devicePort = device->GetDevicePort();
  return 0;
}

int32_t DGPImp::RemoveDevice(const char* device_id) {
  Lock lock(m_lock);
  if (device_id == nullptr) return -1;
  return m_devMgr.RemoveDevice(device_id);
}

int32_t DGPImp::GetDeviceStatus(const char* device_id, int32_t* out) {
  Lock lock(m_lock);
  if (device_id == nullptr || out == nullptr) return -1;
  const orb::DRef<DGPDevice> device = m_devMgr.FindDevice(device_id);
  if (!device) return -1;
  *out = device->GetStatus();
  return 0;
}

int32_t DGPImp::SetDeviceStatus(const char* device_id, int32_t status) {
  Lock lock(m_lock);
  if (device_id == nullptr) return -1;
  const orb::DRef<DGPDevice> device = m_devMgr.FindDevice(device_id);
  if (!device) return -1;
  // Changes the device object the model itself holds, so the next BuildXml writes this status.
  device->SetStatus(status);
  return 0;
}

// A device without encoder units is a success with 0 in out; -1 is kept for null arguments and an
// unknown device.
int32_t DGPImp::GetEncUnitCount(const char* device_id, int32_t* out) {
  Lock lock(m_lock);
  if (device_id == nullptr || out == nullptr) return -1;
  const orb::DRef<DGPDevice> device = m_devMgr.FindDevice(device_id);
  if (!device) return -1;
  *out = device->GetEncUnitCount();
  return 0;
}

int32_t DGPImp::GetEncUnitChannelCount(const char* device_id, int32_t unit_index) {
  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, kUnitEncoder, unit_index);
  // Counts the channel table only. A channel of type 2 is missing from it, while one of type 3 is
  // counted through its encoder companion.
  return unit ? unit->GetChannelCount() : -1;
}

// The id is split before the lock is taken, since that work touches only the arguments and locals.
int32_t DGPImp::GetChannelInfo(const char* channel_id, ChannelInfo* out) {
  if (channel_id == nullptr || out == nullptr) return -1;
  char device_id[kDevIdBufferSize];
  int32_t size = kDevIdBufferSize;
  if (!GetDevIdFromChnlId(channel_id, device_id, size)) return -1;
  int32_t unit_type = 0;
  int32_t unit_index = 0;
  if (!UnitOf(channel_id, &unit_type, &unit_index)) return -1;

  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, unit_type, unit_index);
  if (!unit) return -1;
  const orb::DRef<DGPChnl> chnl = unit->FindChannel(channel_id);
  // The caller prepares the record for one unit type. A record of another type is refused before
  // the channel writes to it.
  if (!chnl || out->GetType() != unit_type) return -1;
  chnl->FillChannelInfo(out);
  return 0;
}

int32_t DGPImp::GetChannelInfoByIndex(const char* device_id, int32_t unit_type, int32_t unit_index,
                                      int32_t position, ChannelInfo* out) {
  Lock lock(m_lock);
  if (out == nullptr) return -1;
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, unit_type, unit_index);
  if (!unit) return -1;
  // This pointer holds no reference; it stays good only because the lock is held until the record
  // is filled.
  const DGPChnl* chnl = unit->GetChannelAt(position);
  if (chnl == nullptr || out->GetType() != unit_type) return -1;
  chnl->FillChannelInfo(out);
  return 0;
}

bool DGPImp::HasChannel(const char* channel_id) {
  if (channel_id == nullptr) return false;
  std::string device_id;
  GetDevIdFromChnlId(std::string_view(channel_id), device_id);
  int32_t unit_type = 0;
  int32_t unit_index = 0;
  if (!UnitOf(channel_id, &unit_type, &unit_index)) return false;
  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id.c_str(), unit_type, unit_index);
  // Looks in the channel table alone, so a channel of type 2 gives false here; HasBayChannel
  // covers the checkpoint table.
  return unit && unit->FindChannel(channel_id);
}

// The bay queries work on unit index 0 and its checkpoint table; channels of a device's other
// encoder units are not counted.
int32_t DGPImp::GetBayChannelCount(const char* device_id) {
  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, kUnitEncoder, 0);
  return unit ? unit->GetCheckpointChannelCount() : -1;
}

int32_t DGPImp::GetBayChannelInfo(const char* channel_id, BayChannelInfo* out, const int32_t* size) {
  if (channel_id == nullptr || out == nullptr) return -1;
  char device_id[kDevIdBufferSize];
  int32_t id_size = kDevIdBufferSize;
  if (!GetDevIdFromChnlId(channel_id, device_id, id_size)) return -1;
  int32_t unit_type = 0;
  if (!ParseChnlIdPart(unit_type, channel_id, 3)) return -1;
  // Checkpoint records describe encoder channels only; a checkpoint-typed
  // channel of another unit is not one.
  if (unit_type != kUnitEncoder) return -1;
  // The caller states the size of its record, and it must match exactly. A caller built with
  // another layout is turned away before anything is written.
  if (size == nullptr || *size != static_cast<int32_t>(sizeof(BayChannelInfo))) return -1;

  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, unit_type, 0);
  if (!unit) return -1;
  const orb::DRef<DGPChnl> chnl = unit->FindCheckpointChannel(channel_id);
  if (!chnl) return -1;
  chnl->FillChannelInfo(out);
  return 0;
}

// Selects by the number at the end of the channel id. With two channels whose ids end in 4 and 7,
// index 7 finds the second, while GetBayChannelInfoAt reaches the pair as positions 0 and 1.
int32_t DGPImp::GetBayChannelInfoByIndex(const char* device_id, int32_t channel_index,
                                         BayChannelInfo* out, const int32_t* size) {
  if (out == nullptr || size == nullptr || *size != static_cast<int32_t>(sizeof(BayChannelInfo))) {
    return -1;
  }
  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, kUnitEncoder, 0);
  if (!unit) return -1;
  const DGPChnl* chnl = unit->GetCheckpointChannelByIndex(channel_index);
  if (chnl == nullptr) return -1;
  chnl->FillChannelInfo(out);
  return 0;
}

int32_t DGPImp::GetBayChannelInfoAt(const char* device_id, int32_t position, BayChannelInfo* out,
                                    const int32_t* size) {
  // A negative position is refused here because the cast to size_t below would turn -1 into a huge
  // number.
  if (out == nullptr || size == nullptr || *size != static_cast<int32_t>(sizeof(BayChannelInfo)) ||
      position < 0) {
    return -1;
  }
  Lock lock(m_lock);
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, kUnitEncoder, 0);
  if (!unit) return -1;
  const DGPChnl* chnl = unit->GetCheckpointChannels().At(static_cast<size_t>(position));
  if (chnl == nullptr) return -1;
  chnl->FillChannelInfo(out);
  return 0;
}

bool DGPImp::HasBayChannel(const char* channel_id) {
  if (channel_id == nullptr) return false;
  char device_id[kDevIdBufferSize];
  int32_t size = kDevIdBufferSize;
  if (!GetDevIdFromChnlId(channel_id, device_id, size)) return false;
  int32_t unit_type = 0;
  if (!ParseChnlIdPart(unit_type, channel_id, 3)) return false;
  Lock lock(m_lock);
  // The unit type comes from the id, so this check is not limited to encoders as GetBayChannelInfo
  // is.
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, unit_type, 0);
  return unit && unit->FindCheckpointChannel(channel_id);
}

int32_t DGPImp::SetBayChannelStatus(const char* channel_id, int32_t status) {
  if (channel_id == nullptr) return -1;
  char device_id[kDevIdBufferSize];
  int32_t size = kDevIdBufferSize;
  if (!GetDevIdFromChnlId(channel_id, device_id, size)) return -1;
  Lock lock(m_lock);
  // The type and index in the id are not read; the whole id is then looked up among the checkpoint
  // channels of encoder unit 0.
  const orb::DRef<DGPDevUnit> unit = FindUnitLocked(device_id, kUnitEncoder, 0);
  if (!unit) return -1;
  const orb::DRef<DGPChnl> chnl = unit->FindCheckpointChannel(channel_id);
  if (!chnl) return -1;
  chnl->SetStatus(status);
  return 0;
}

}  // namespace DGP
