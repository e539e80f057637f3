#include "devicegroup/dgp_chnl.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "base/base64.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {
namespace {

// Attribute tables: the common names first, in the writer's order.
#define DGP_COMMON_ATTRS "id", "name", "desc", "status", "channelType", "channelSN", "rights", "cmsXmlExt"
#define DGP_ENC_ATTRS "cameraType", "CtrlId", "latitude", "longitude"

const char* const kCommonNames[] = {DGP_COMMON_ATTRS};
const char* const kEncNames[] = {DGP_COMMON_ATTRS, DGP_ENC_ATTRS};
const char* const kBayNames[] = {DGP_COMMON_ATTRS, DGP_ENC_ATTRS, "direct", "record_location",
                                 "linkChl1", "linkChl2", "linkChl3", "linkChl4"};
const char* const kRemoteNames[] = {DGP_COMMON_ATTRS, DGP_ENC_ATTRS, "remoteName", "remoteIP",
                                    "remotePort", "remoteUser", "remotePassword",
                                    "remoteChnlNum", "remoteProtocol", "remoteDefinition",
                                    "remoteVideoChnl", "remoteAudioChnl"};
const char* const kDecNames[] = {DGP_COMMON_ATTRS, "maxsplitscreen"};
const char* const kAlarmInNames[] = {DGP_COMMON_ATTRS, "alarmType", "alarmLevel"};
const char* const kAlarmOutNames[] = {DGP_COMMON_ATTRS, "alarmType"};
const char* const kDoorNames[] = {DGP_COMMON_ATTRS, "DoorType"};
const char* const kVoiceNames[] = {DGP_COMMON_ATTRS, "voicechannelcn"};

#undef DGP_COMMON_ATTRS
#undef DGP_ENC_ATTRS

constexpr AttrTable kCommonTable(kCommonNames);
constexpr AttrTable kEncTable(kEncNames);
constexpr AttrTable kBayTable(kBayNames);
constexpr AttrTable kRemoteTable(kRemoteNames);
constexpr AttrTable kDecTable(kDecNames);
constexpr AttrTable kAlarmInTable(kAlarmInNames);
constexpr AttrTable kAlarmOutTable(kAlarmOutNames);
constexpr AttrTable kDoorTable(kDoorNames);
constexpr AttrTable kVoiceTable(kVoiceNames);

void Put(orb::DStr& out, const std::string& text) {
  out.Assign(text.c_str(), static_cast<int32_t>(text.size()));
}

void Take(std::string& out, const orb::DStr& text) { out.assign(text.c_str()); }

void TakeIfSet(std::string& out, const orb::DStr& text) {
  if (!text.IsEmpty()) Take(out, text);
}

// The record's camera type (0, 1, 2) stands for the texts "1", "2", "3".
int32_t CameraTypeOf(const std::string& text) {
  if (text == "2") return 1;
  if (text == "3") return 2;
  return 0;
}

const char* CameraTypeText(int32_t camera_type) {
  if (camera_type == 1) return "2";
  if (camera_type == 2) return "3";
  return "1";
}

}  // namespace

std::string EncodeCmsXmlExt(const std::string& bytes) {
  return Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string DecodeCmsXmlExt(const char* text) {
  if (text == nullptr) return std::string();
  const std::string encoded(text);
  std::vector<uint8_t> out(encoded.size() / 4 * 3);
  const int32_t n = Base64Decode(encoded, out.data(), out.size());
  if (n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// ---- DGPChnl ----

int32_t DGPChnl::CopyFrom(const DGPBase& other) {
  if (typeid(other) != typeid(*this)) return -1;
  const auto& from = static_cast<const DGPChnl&>(other);
  m_id = from.m_id;
  m_name = from.m_name;
  m_desc = from.m_desc;
  m_channelType = from.m_channelType;
  m_channelSN = from.m_channelSN;
  m_cmsXmlExt = from.m_cmsXmlExt;
  CopyOwn(from);
  return 0;
}

int32_t DGPChnl::FromXml(pugi::xml_node element) {
  Attrs().Read(element, [this](int index, const char* value) { ReadAttr(index, value); });
  return 0;
}

int32_t DGPChnl::ToXml(pugi::xml_node element) const {
  AppendText(element, "id", m_id);
  AppendText(element, "name", m_name);
  AppendText(element, "desc", m_desc);
  AppendInt(element, "status", m_status);
  AppendInt(element, "channelType", m_channelType);
  AppendText(element, "channelSN", m_channelSN);
  AppendRights(element, "rights", m_rights.GetMask());
  if (!m_cmsXmlExt.empty()) {
    element.append_attribute("cmsXmlExt").set_value(EncodeCmsXmlExt(m_cmsXmlExt).c_str());
  }
  WriteOwnAttrs(element);
  return 0;
}

bool DGPChnl::FillChannelInfo(ChannelInfo* record) const {
  if (record == nullptr) return false;
  record->m_rights = m_rights.GetMask();
  Put(record->m_desc, m_desc);
  Put(record->m_id, m_id);
  Put(record->m_name, m_name);
  record->m_chType = m_channelType;
  record->m_status = m_status;
  Put(record->m_channelSN, m_channelSN);
  // The extension may hold a zero byte; record texts end there.
  Put(record->m_cmsXmlExt, m_cmsXmlExt);

  // The device id only from an id with three "$" and a part that fits the
  // model's 48-byte device-id buffers.
  size_t dev_length = 0;
  const std::string_view id(m_id);
  const size_t dollars = static_cast<size_t>(std::count(id.begin(), id.end(), '$'));
  if (dollars >= 3 && FindDevIdLength(id, &dev_length) &&
      dev_length < static_cast<size_t>(kDevIdBufferSize)) {
    record->m_devId.Assign(m_id.c_str(), static_cast<int32_t>(dev_length));
  }
  ParseChnlIdPart(record->m_chIdx, id, 1);
  ParseChnlIdPart(record->m_unitIdx, id, 2);

  FillOwn(record);
  return true;
}

bool DGPChnl::SetFromChannelInfo(const ChannelInfo* record) {
  if (record == nullptr) return false;
  m_rights.SetMask(record->m_rights);
  m_channelType = record->m_chType;
  m_status = record->m_status;
  TakeIfSet(m_desc, record->m_desc);
  TakeIfSet(m_id, record->m_id);
  TakeIfSet(m_name, record->m_name);
  TakeIfSet(m_channelSN, record->m_channelSN);
  TakeIfSet(m_cmsXmlExt, record->m_cmsXmlExt);
  SetOwnFrom(record);
  return true;
}

const AttrTable& DGPChnl::Attrs() const { return kCommonTable; }

void DGPChnl::ReadAttr(int index, const char* value) {
  switch (index) {
    case 0: m_id = value; break;
    case 1: m_name = value; break;
    case 2: m_desc = value; break;
    case 3: m_status = ReadInt32(value); break;
    case 4: m_channelType = ReadInt32(value); break;
    case 5: m_channelSN = value; break;
    case 6: m_rights.SetMask(ReadRights(value)); break;
    case 7:
      if (*value != '\0') m_cmsXmlExt = DecodeCmsXmlExt(value);
      break;
    default: break;
  }
}

void DGPChnl::WriteOwnAttrs(pugi::xml_node) const {}
void DGPChnl::FillOwn(ChannelInfo*) const {}
void DGPChnl::SetOwnFrom(const ChannelInfo*) {}
void DGPChnl::CopyOwn(const DGPChnl&) {}

// ---- DGPEncChnl ----

const AttrTable& DGPEncChnl::Attrs() const { return kEncTable; }

void DGPEncChnl::ReadAttr(int index, const char* value) {
  switch (index - kCommonAttrCount) {
    case 0: m_cameraType = value; break;
    case 1: m_CtrlId = value; break;
    case 2: m_latitude = value; break;
    case 3: m_longitude = value; break;
    default: DGPChnl::ReadAttr(index, value); break;
  }
}

void DGPEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "cameraType", m_cameraType);
  AppendText(element, "CtrlId", m_CtrlId);
  AppendText(element, "latitude", m_latitude);
  AppendText(element, "longitude", m_longitude);
}

void DGPEncChnl::FillOwn(ChannelInfo* record) const {
  auto* enc = dynamic_cast<EncChannelInfo*>(record);
  if (enc == nullptr) return;
  enc->m_cameraType = CameraTypeOf(m_cameraType);
  Put(enc->m_CtrlId, m_CtrlId);
  Put(enc->m_latitude, m_latitude);
  Put(enc->m_longitude, m_longitude);
}

void DGPEncChnl::SetOwnFrom(const ChannelInfo* record) {
  const auto* enc = dynamic_cast<const EncChannelInfo*>(record);
  if (enc == nullptr) return;
  m_cameraType = CameraTypeText(enc->m_cameraType);
  Take(m_CtrlId, enc->m_CtrlId);
  Take(m_latitude, enc->m_latitude);
  Take(m_longitude, enc->m_longitude);
}

void DGPEncChnl::CopyOwn(const DGPChnl& other) {
  const auto& from = static_cast<const DGPEncChnl&>(other);
  m_cameraType = from.m_cameraType;
  m_CtrlId = from.m_CtrlId;
  m_latitude = from.m_latitude;
  m_longitude = from.m_longitude;
}

// ---- DGPBayEncChnl ----

const AttrTable& DGPBayEncChnl::Attrs() const { return kBayTable; }

void DGPBayEncChnl::ReadAttr(int index, const char* value) {
  switch (index - kEncAttrEnd) {
    case 0: m_direct = value; break;
    case 1: m_recordLocation = value; break;
    case 2: m_linkChl1 = value; break;
    case 3: m_linkChl2 = value; break;
    case 4: m_linkChl3 = value; break;
    case 5: m_linkChl4 = value; break;
    default: DGPEncChnl::ReadAttr(index, value); break;
  }
}

void DGPBayEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  DGPEncChnl::WriteOwnAttrs(element);
  AppendText(element, "direct", m_direct);
  AppendText(element, "record_location", m_recordLocation);
  AppendText(element, "linkChl1", m_linkChl1);
  AppendText(element, "linkChl2", m_linkChl2);
  AppendText(element, "linkChl3", m_linkChl3);
  AppendText(element, "linkChl4", m_linkChl4);
}

void DGPBayEncChnl::FillOwn(ChannelInfo* record) const {
  DGPEncChnl::FillOwn(record);
  auto* bay = dynamic_cast<BayChannelInfo*>(record);
  if (bay == nullptr || (bay->m_chType != 2 && bay->m_chType != 3)) return;
  Put(bay->m_linkChl1, m_linkChl1);
  Put(bay->m_linkChl2, m_linkChl2);
  Put(bay->m_linkChl3, m_linkChl3);
  Put(bay->m_linkChl4, m_linkChl4);
  Put(bay->m_direct, m_direct);
  Put(bay->m_recordLocation, m_recordLocation);
}

void DGPBayEncChnl::SetOwnFrom(const ChannelInfo* record) {
  DGPEncChnl::SetOwnFrom(record);
  const auto* bay = dynamic_cast<const BayChannelInfo*>(record);
  if (bay == nullptr) return;
  Take(m_linkChl1, bay->m_linkChl1);
  Take(m_linkChl2, bay->m_linkChl2);
  Take(m_linkChl3, bay->m_linkChl3);
  Take(m_linkChl4, bay->m_linkChl4);
  Take(m_direct, bay->m_direct);
  Take(m_recordLocation, bay->m_recordLocation);
}

void DGPBayEncChnl::CopyOwn(const DGPChnl& other) {
  DGPEncChnl::CopyOwn(other);
  const auto& from = static_cast<const DGPBayEncChnl&>(other);
  m_linkChl1 = from.m_linkChl1;
  m_linkChl2 = from.m_linkChl2;
  m_linkChl3 = from.m_linkChl3;
  m_linkChl4 = from.m_linkChl4;
  m_direct = from.m_direct;
  m_recordLocation = from.m_recordLocation;
}

// ---- DGPRemoteEncChnl ----

DGPRemoteEncChnl::~DGPRemoteEncChnl() { WipeSecret(m_remotePassword); }

const AttrTable& DGPRemoteEncChnl::Attrs() const { return kRemoteTable; }

void DGPRemoteEncChnl::ReadAttr(int index, const char* value) {
  switch (index - kEncAttrEnd) {
    case 0: m_remoteName = value; break;
    case 1: m_remoteIP = value; break;
    case 2: m_remotePort = ReadInt32(value); break;
    case 3: m_remoteUser = value; break;
    case 4: m_remotePassword = value; break;
    case 5: m_remoteChnlNum = ReadInt32(value); break;
    case 6: m_remoteProtocol = ReadInt32(value); break;
    case 7: m_remoteDefinition = ReadInt32(value); break;
    case 8: m_remoteVideoChnl = ReadInt32(value); break;
    case 9: m_remoteAudioChnl = ReadInt32(value); break;
    default: DGPEncChnl::ReadAttr(index, value); break;
  }
}

void DGPRemoteEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  DGPEncChnl::WriteOwnAttrs(element);
  AppendText(element, "remoteName", m_remoteName);
  AppendText(element, "remoteIP", m_remoteIP);
  AppendInt(element, "remotePort", m_remotePort);
  AppendText(element, "remoteUser", m_remoteUser);
  AppendText(element, "remotePassword", m_remotePassword);
  AppendInt(element, "remoteChnlNum", m_remoteChnlNum);
  AppendInt(element, "remoteProtocol", m_remoteProtocol);
  AppendInt(element, "remoteDefinition", m_remoteDefinition);
  AppendInt(element, "remoteVideoChnl", m_remoteVideoChnl);
  AppendInt(element, "remoteAudioChnl", m_remoteAudioChnl);
}

void DGPRemoteEncChnl::FillOwn(ChannelInfo* record) const {
  DGPEncChnl::FillOwn(record);
  auto* remote = dynamic_cast<RemoteEncChannelInfo*>(record);
  if (remote == nullptr || remote->m_chType != 4) return;
  Put(remote->m_remoteName, m_remoteName);
  Put(remote->m_remoteIP, m_remoteIP);
  remote->m_remotePort = m_remotePort;
  remote->m_remoteChnlNum = m_remoteChnlNum;
  Put(remote->m_remoteUser, m_remoteUser);
  Put(remote->m_remotePassword, m_remotePassword);
  remote->m_remoteProtocol = m_remoteProtocol;
  remote->m_remoteDefinition = m_remoteDefinition;
  remote->m_remoteVideoChnl = m_remoteVideoChnl;
  remote->m_remoteAudioChnl = m_remoteAudioChnl;
}

void DGPRemoteEncChnl::SetOwnFrom(const ChannelInfo* record) {
  DGPEncChnl::SetOwnFrom(record);
  const auto* remote = dynamic_cast<const RemoteEncChannelInfo*>(record);
  if (remote == nullptr || remote->m_chType != 4) return;
  TakeIfSet(m_remoteName, remote->m_remoteName);
  TakeIfSet(m_remoteIP, remote->m_remoteIP);
  TakeIfSet(m_remoteUser, remote->m_remoteUser);
  TakeIfSet(m_remotePassword, remote->m_remotePassword);
  m_remotePort = remote->m_remotePort;
  m_remoteChnlNum = remote->m_remoteChnlNum;
  m_remoteProtocol = remote->m_remoteProtocol;
  m_remoteDefinition = remote->m_remoteDefinition;
  m_remoteVideoChnl = remote->m_remoteVideoChnl;
  m_remoteAudioChnl = remote->m_remoteAudioChnl;
}

void DGPRemoteEncChnl::CopyOwn(const DGPChnl& other) {
  DGPEncChnl::CopyOwn(other);
  const auto& from = static_cast<const DGPRemoteEncChnl&>(other);
  m_remoteName = from.m_remoteName;
  m_remoteIP = from.m_remoteIP;
  m_remotePort = from.m_remotePort;
  m_remoteChnlNum = from.m_remoteChnlNum;
  m_remoteUser = from.m_remoteUser;
  m_remotePassword = from.m_remotePassword;
  m_remoteProtocol = from.m_remoteProtocol;
  m_remoteDefinition = from.m_remoteDefinition;
  m_remoteVideoChnl = from.m_remoteVideoChnl;
  m_remoteAudioChnl = from.m_remoteAudioChnl;
}

// ---- DGPDecChnl ----

const AttrTable& DGPDecChnl::Attrs() const { return kDecTable; }

void DGPDecChnl::ReadAttr(int index, const char* value) {
  if (index == kCommonAttrCount) {
    m_maxsplitscreen = ReadInt32(value);
  } else {
    DGPChnl::ReadAttr(index, value);
  }
}

void DGPDecChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendInt(element, "maxsplitscreen", m_maxsplitscreen);
}

void DGPDecChnl::FillOwn(ChannelInfo* record) const {
  if (auto* dec = dynamic_cast<DecChannelInfo*>(record)) dec->m_maxsplitscreen = m_maxsplitscreen;
}

void DGPDecChnl::SetOwnFrom(const ChannelInfo* record) {
  if (const auto* dec = dynamic_cast<const DecChannelInfo*>(record)) {
    m_maxsplitscreen = dec->m_maxsplitscreen;
  }
}

void DGPDecChnl::CopyOwn(const DGPChnl& other) {
  m_maxsplitscreen = static_cast<const DGPDecChnl&>(other).m_maxsplitscreen;
}

// ---- DGPAlarmInChnl ----

const AttrTable& DGPAlarmInChnl::Attrs() const { return kAlarmInTable; }

void DGPAlarmInChnl::ReadAttr(int index, const char* value) {
  switch (index - kCommonAttrCount) {
    case 0: m_alarmType = ReadInt32(value); break;
    case 1: m_alarmLevel = ReadInt32(value); break;
    default: DGPChnl::ReadAttr(index, value); break;
  }
}

void DGPAlarmInChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendInt(element, "alarmType", m_alarmType);
  AppendInt(element, "alarmLevel", m_alarmLevel);
}

void DGPAlarmInChnl::FillOwn(ChannelInfo* record) const {
  if (auto* in = dynamic_cast<AlarmInChannelInfo*>(record)) {
    in->m_alarmType = m_alarmType;
    in->m_alarmLevel = m_alarmLevel;
  }
}

void DGPAlarmInChnl::SetOwnFrom(const ChannelInfo* record) {
  if (const auto* in = dynamic_cast<const AlarmInChannelInfo*>(record)) {
    m_alarmType = in->m_alarmType;
    m_alarmLevel = in->m_alarmLevel;
  }
}

void DGPAlarmInChnl::CopyOwn(const DGPChnl& other) {
  const auto& from = static_cast<const DGPAlarmInChnl&>(other);
  m_alarmType = from.m_alarmType;
  m_alarmLevel = from.m_alarmLevel;
}

// ---- DGPAlarmOutChnl ----

const AttrTable& DGPAlarmOutChnl::Attrs() const { return kAlarmOutTable; }

void DGPAlarmOutChnl::ReadAttr(int index, const char* value) {
  if (index == kCommonAttrCount) {
    m_alarmType = ReadInt32(value);
  } else {
    DGPChnl::ReadAttr(index, value);
  }
}

void DGPAlarmOutChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendInt(element, "alarmType", m_alarmType);
}

void DGPAlarmOutChnl::FillOwn(ChannelInfo* record) const {
  if (auto* out = dynamic_cast<AlarmOutChannelInfo*>(record)) out->m_alarmType = m_alarmType;
}

void DGPAlarmOutChnl::SetOwnFrom(const ChannelInfo* record) {
  if (const auto* out = dynamic_cast<const AlarmOutChannelInfo*>(record)) {
    m_alarmType = out->m_alarmType;
  }
}

void DGPAlarmOutChnl::CopyOwn(const DGPChnl& other) {
  m_alarmType = static_cast<const DGPAlarmOutChnl&>(other).m_alarmType;
}

// ---- DGPDoorCtrlChnl ----

const AttrTable& DGPDoorCtrlChnl::Attrs() const { return kDoorTable; }

void DGPDoorCtrlChnl::ReadAttr(int index, const char* value) {
  if (index == kCommonAttrCount) {
    m_DoorType = value;
  } else {
    DGPChnl::ReadAttr(index, value);
  }
}

void DGPDoorCtrlChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "DoorType", m_DoorType);
}

void DGPDoorCtrlChnl::FillOwn(ChannelInfo* record) const {
  if (auto* door = dynamic_cast<DoorCtrlChannelInfo*>(record)) Put(door->m_DoorType, m_DoorType);
}

void DGPDoorCtrlChnl::SetOwnFrom(const ChannelInfo* record) {
  if (const auto* door = dynamic_cast<const DoorCtrlChannelInfo*>(record)) {
    Take(m_DoorType, door->m_DoorType);
  }
}

void DGPDoorCtrlChnl::CopyOwn(const DGPChnl& other) {
  m_DoorType = static_cast<const DGPDoorCtrlChnl&>(other).m_DoorType;
}

// ---- DGPVoiceChnl ----

const AttrTable& DGPVoiceChnl::Attrs() const { return kVoiceTable; }

void DGPVoiceChnl::ReadAttr(int index, const char* value) {
  if (index == kCommonAttrCount) {
    m_voicechannelcn = value;
  } else {
    DGPChnl::ReadAttr(index, value);
  }
}

void DGPVoiceChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "voicechannelcn", m_voicechannelcn);
}

void DGPVoiceChnl::FillOwn(ChannelInfo* record) const {
  if (auto* voice = dynamic_cast<VoiceChannelInfo*>(record)) {
    Put(voice->m_voicechannelcn, m_voicechannelcn);
  }
}

void DGPVoiceChnl::SetOwnFrom(const ChannelInfo* record) {
  if (const auto* voice = dynamic_cast<const VoiceChannelInfo*>(record)) {
    Take(m_voicechannelcn, voice->m_voicechannelcn);
  }
}

void DGPVoiceChnl::CopyOwn(const DGPChnl& other) {
  m_voicechannelcn = static_cast<const DGPVoiceChnl&>(other).m_voicechannelcn;
}

}  // namespace DGP
