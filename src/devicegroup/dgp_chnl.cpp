/*
 * Moves channel data between XML elements, the model's channel objects and the caller-owned
 * channel records. The base class handles the common fields and then calls a hook, such as
 * ReadOwnAttrs or FillOwn, in which a channel class adds its own. Texts sit together in one pack,
 * so both reading paths collect their changes in a TextEdit and store them with a single Commit
 * after the hook has run. Numbers are plain members and change at once. The texts handed to an
 * edit must stay alive until that Commit.
 */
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

// Names of DGPChnlAttr, each class's in its writer's order.
// clang-format off
constexpr const char* kChnlAttrNames[] = {
    "id", "name", "desc", "status", "channelType", "channelSN", "rights", "cmsXmlExt",
    "cameraType", "CtrlId", "latitude", "longitude",
    "direct", "record_location", "linkChl1", "linkChl2", "linkChl3", "linkChl4",
    "remoteName", "remoteIP", "remotePort", "remoteUser", "remotePassword", "remoteChnlNum",
    "remoteProtocol", "remoteDefinition", "remoteVideoChnl", "remoteAudioChnl",
    "maxsplitscreen", "alarmType", "alarmLevel", "DoorType", "voicechannelcn"};
// clang-format on
static_assert(sizeof(kChnlAttrNames) / sizeof(kChnlAttrNames[0]) == kChnlAttrCount,
              "one name per attribute");
// A name's position is the attribute's index, so the names must stand in the order of DGPChnlAttr.
// The assertion above compares only the counts and does not notice two swapped names.
constexpr AttrTable kChnlAttrTable(kChnlAttrNames);

// Attributes read as numbers (or a mask): no channel keeps their text.
constexpr uint64_t Bits(std::initializer_list<DGPChnlAttr> attrs) {
  // Bit n stands for attribute n: status is 3 and channelType is 4, so these two give 8 + 16 = 24.
  // The table has 33 names, which puts the last one at bit 32; the shifted 1 must therefore be 64
  // bits wide.
  uint64_t bits = 0;
  for (const DGPChnlAttr attr : attrs) bits |= uint64_t{1} << attr;
  return bits;
}
// The DGPChnlAttrs constructor measures no length for these. A new numeric attribute belongs in
// this list; a text attribute must stay out of it, or its length is not recorded.
constexpr uint64_t kNumberAttrs =
    Bits({kChnlAttrStatus, kChnlAttrChannelType, kChnlAttrRights, kChnlAttrRemotePort,
          kChnlAttrRemoteChnlNum, kChnlAttrRemoteProtocol, kChnlAttrRemoteDefinition,
          kChnlAttrRemoteVideoChnl, kChnlAttrRemoteAudioChnl, kChnlAttrMaxsplitscreen,
          kChnlAttrAlarmType, kChnlAttrAlarmLevel});

// Record texts end at a zero byte.
void Put(orb::DStr& out, std::string_view text) {
  out.Assign(text.data(), static_cast<int32_t>(text.size()));
}

// The view points into the record's own text, so it holds only while the record lives and that
// text is unchanged.
std::string_view View(const orb::DStr& text) {
  return std::string_view(text.c_str(), static_cast<size_t>(text.GetLength()));
}

// The record's camera type (0, 1, 2) stands for the texts "1", "2", "3".
int32_t CameraTypeOf(std::string_view text) {
  // Texts other than "2" and "3", the empty one included, count as 0.
  if (text == "2") return 1;
  if (text == "3") return 2;
  return 0;
}

// The reverse of CameraTypeOf, with "1" for numbers other than 1 and 2. A channel without a camera
// type thus comes back from a record with "1": empty text gives 0, and 0 gives "1".
const char* CameraTypeText(int32_t camera_type) {
  if (camera_type == 1) return "2";
  if (camera_type == 2) return "3";
  return "1";
}

}  // namespace

std::string EncodeCmsXmlExt(std::string_view bytes) {
  return Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string DecodeCmsXmlExt(const char* text) {
  if (text == nullptr) return std::string();
  const std::string encoded(text);
  // Four characters decode to at most three bytes, so 8 characters get room for 6. The division
  // comes first, so an incomplete last group adds no room: 10 characters also give 6.
  std::vector<uint8_t> out(encoded.size() / 4 * 3);
  const int32_t n = Base64Decode(encoded, out.data(), out.size());
  // A failed decode and an empty result look the same to the caller: both are an empty string.
  if (n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// ---- DGPChnl ----

DGPChnl::TextEdit DGPChnl::BeginEdit() const {
  // The edit starts from the current texts, because Commit replaces the whole pack: a slot that
  // nobody sets must carry its old text across.
  TextEdit edit;
  // Slots past the pack's count read as empty, as the edit starts.
  const size_t slots = std::min(TextCount(), kMaxTextCount);
  // The pack may hold fewer texts than the class has slots. With 10 slots and 6 packed texts,
  // slots 0 to 5 are copied and 6 to 9 are made empty.
  const size_t count = std::min(slots, m_texts.GetCount());
  for (size_t i = 0; i < count; ++i) edit.texts[i] = m_texts.Get(i);
  for (size_t i = count; i < slots; ++i) edit.texts[i] = std::string_view();
  return edit;
}

void DGPChnl::Commit(const TextEdit& edit) {
  // Without a change the pack is left alone. Otherwise all slots are passed, edited or not, so the
  // edit must come from BeginEdit of this same object.
  if (edit.changed) m_texts.Assign(edit.texts, TextCount());
}

int32_t DGPChnl::CopyFrom(const DGPBase& other) {
  // The classes must match exactly; a derived class is refused too, so a plain encoder channel
  // does not copy from a checkpoint one. The static_casts here and in the CopyOwn overrides rely
  // on this test.
  if (typeid(other) != typeid(*this)) return -1;
  const auto& from = static_cast<const DGPChnl&>(other);
  // Copies the texts, the channel type and the class's own numbers. Status and rights are not
  // copied: the target keeps its own.
  m_texts = from.m_texts;
  m_channelType = from.m_channelType;
  CopyOwn(from);
  return 0;
}

DGPChnlAttrs::DGPChnlAttrs(pugi::xml_node element) {
  kChnlAttrTable.Read(element, [this](int index, const char* value) {
    // The presence bit tells a missing attribute from one that is there but empty.
    m_present |= uint64_t{1} << index;
    // Only the pointer is kept, so the collected attributes are usable no longer than the document
    // that owns the value.
    m_values[index] = value;
    if (((kNumberAttrs >> index) & 1) == 0) {
      m_lengths[index] = std::strlen(value);
      m_textBytes += m_lengths[index];
    }
  });
}

// The temporary lives until FromAttrs returns, which covers the Commit inside it.
int32_t DGPChnl::FromXml(pugi::xml_node element) { return FromAttrs(DGPChnlAttrs(element)); }

int32_t DGPChnl::FromAttrs(const DGPChnlAttrs& attrs) {
  // Reading updates the object rather than resetting it: texts and numbers whose attributes are
  // missing keep their earlier values.
  TextEdit edit = BeginEdit();
  edit.Take(attrs, {{kChnlAttrId, kId}, {kChnlAttrName, kName}, {kChnlAttrDesc, kDesc}});
  ReadIntIfPresent(attrs.Get(kChnlAttrStatus), m_status);
  ReadIntIfPresent(attrs.Get(kChnlAttrChannelType), m_channelType);
  edit.Take(attrs, {{kChnlAttrChannelSN, kChannelSN}});
  if (const char* v = attrs.Get(kChnlAttrRights)) m_rights.SetMask(ReadRights(v));
  // A missing and an empty extension are both skipped, so the earlier one stays. A text that does
  // not decode is different: it hands the slot an empty text.
  if (const char* v = attrs.Get(kChnlAttrCmsXmlExt); v != nullptr && *v != '\0') {
    // The decoded bytes are stored in the edit itself, because the slot refers to them until
    // Commit; a local string in this block would be gone by then.
    edit.ext = DecodeCmsXmlExt(v);
    edit.Set(kExt, edit.ext);
  }
  // Runs before Commit so that the common and the class's own texts go into the pack together.
  ReadOwnAttrs(attrs, edit);
  Commit(edit);
  return 0;
}

int32_t DGPChnl::ToXml(pugi::xml_node element) const {
  // The attributes follow the order of kChnlAttrNames, with the class's own after the common ones.
  AppendText(element, "id", Text(kId));
  AppendText(element, "name", Text(kName));
  AppendText(element, "desc", Text(kDesc));
  AppendInt(element, "status", m_status);
  AppendInt(element, "channelType", m_channelType);
  AppendText(element, "channelSN", Text(kChannelSN));
  AppendRights(element, "rights", m_rights.GetMask());
  // The pack holds the extension decoded, so it is encoded again only here. An empty one is left
  // out, which matches FromAttrs ignoring an empty attribute.
  if (!Text(kExt).empty()) AppendText(element, "cmsXmlExt", EncodeCmsXmlExt(Text(kExt)));
  WriteOwnAttrs(element);
  return 0;
}

bool DGPChnl::FillChannelInfo(ChannelInfo* record) const {
  if (record == nullptr) return false;
  record->m_rights = m_rights.GetMask();
  Put(record->m_desc, Text(kDesc));
  Put(record->m_id, Text(kId));
  Put(record->m_name, Text(kName));
  // Must be set before FillOwn: the checkpoint and remote overrides test this field of the record
  // to decide whether to write their part.
  record->m_chType = m_channelType;
  record->m_status = m_status;
  Put(record->m_channelSN, Text(kChannelSN));
  Put(record->m_cmsXmlExt, Text(kExt));

  // The device id only from an id with three "$" and a part that fits the
  // model's 48-byte device-id buffers.
  const std::string_view id = Text(kId);
  size_t dev_length = 0;
  // "1000$1$2$5" has three "$" and gives the device id "1000"; "a$b$1$2$5" gives "a$b", since the
  // cut is the third "$" from the end. With fewer "$", or a device part of 48 characters or more,
  // m_devId keeps what the record held.
  if (std::count(id.begin(), id.end(), '$') >= 3 && FindDevIdLength(id, &dev_length) &&
      dev_length < static_cast<size_t>(kDevIdBufferSize)) {
    record->m_devId.Assign(id.data(), static_cast<int32_t>(dev_length));
  }
  // For "1000$1$2$5" the channel index becomes 5 and the unit index 2. An id without "$", such as
  // "7", sets only the channel index, and the record's unit index stays as it was.
  ParseChnlIdPart(record->m_chIdx, id, 1);
  ParseChnlIdPart(record->m_unitIdx, id, 2);

  FillOwn(record);
  return true;
}

bool DGPChnl::SetFromChannelInfo(const ChannelInfo* record) {
  if (record == nullptr) return false;
  // Rights, type and status are taken over whatever their value, zero included, whereas the common
  // texts below replace the old ones only when they are not empty.
  m_rights.SetMask(record->m_rights);
  m_channelType = record->m_chType;
  m_status = record->m_status;
  TextEdit edit = BeginEdit();
  // The device id, channel index and unit index of the record are not read back, because
  // FillChannelInfo derives them from the id.
  const struct {
    size_t slot;
    const orb::DStr& text;
  } common[] = {{kDesc, record->m_desc},
                {kId, record->m_id},
                {kName, record->m_name},
                {kChannelSN, record->m_channelSN},
                {kExt, record->m_cmsXmlExt}};
  for (const auto& entry : common) {
    if (!entry.text.IsEmpty()) edit.Set(entry.slot, View(entry.text));
  }
  SetOwnFrom(record, edit);
  Commit(edit);
  return true;
}

// The hooks do nothing by default, so a channel class that has only the common fields needs no
// override.
void DGPChnl::ReadOwnAttrs(const DGPChnlAttrs&, TextEdit&) {}
void DGPChnl::WriteOwnAttrs(pugi::xml_node) const {}
void DGPChnl::FillOwn(ChannelInfo*) const {}
void DGPChnl::SetOwnFrom(const ChannelInfo*, TextEdit&) {}
void DGPChnl::CopyOwn(const DGPChnl&) {}

// ---- DGPEncChnl ----

void DGPEncChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) {
  edit.Take(attrs, {{kChnlAttrCameraType, kCameraType}, {kChnlAttrCtrlId, kCtrlId},
                    {kChnlAttrLatitude, kLatitude}, {kChnlAttrLongitude, kLongitude}});
}

void DGPEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "cameraType", Text(kCameraType));
  AppendText(element, "CtrlId", Text(kCtrlId));
  AppendText(element, "latitude", Text(kLatitude));
  AppendText(element, "longitude", Text(kLongitude));
}

void DGPEncChnl::FillOwn(ChannelInfo* record) const {
  // The cast also succeeds for checkpoint and remote records, which derive from EncChannelInfo;
  // their channels reach this code through the call to the base version. For a record of another
  // class nothing is written.
  auto* enc = dynamic_cast<EncChannelInfo*>(record);
  if (enc == nullptr) return;
  enc->m_cameraType = CameraTypeOf(Text(kCameraType));
  Put(enc->m_CtrlId, Text(kCtrlId));
  Put(enc->m_latitude, Text(kLatitude));
  Put(enc->m_longitude, Text(kLongitude));
}

void DGPEncChnl::SetOwnFrom(const ChannelInfo* record, TextEdit& edit) {
  const auto* enc = dynamic_cast<const EncChannelInfo*>(record);
  if (enc == nullptr) return;
  // These four slots are set without the test for empty texts that the common ones get, so an
  // empty field of the record is passed on as well.
  edit.Set(kCameraType, CameraTypeText(enc->m_cameraType));
  edit.Set(kCtrlId, View(enc->m_CtrlId));
  edit.Set(kLatitude, View(enc->m_latitude));
  edit.Set(kLongitude, View(enc->m_longitude));
}

// Nothing to copy: the encoder fields are texts, and CopyFrom has already copied the pack.
void DGPEncChnl::CopyOwn(const DGPChnl&) {}

// ---- DGPBayEncChnl ----

void DGPBayEncChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) {
  // The encoder part goes first, into the same edit. Without this call the camera type, control id
  // and position would not be read for checkpoint channels.
  DGPEncChnl::ReadOwnAttrs(attrs, edit);
  edit.Take(attrs, {{kChnlAttrDirect, kDirect}, {kChnlAttrRecordLocation, kRecordLocation},
                    {kChnlAttrLinkChl1, kLinkChl1}, {kChnlAttrLinkChl2, kLinkChl2},
                    {kChnlAttrLinkChl3, kLinkChl3}, {kChnlAttrLinkChl4, kLinkChl4}});
}

void DGPBayEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  DGPEncChnl::WriteOwnAttrs(element);
  AppendText(element, "direct", Text(kDirect));
  AppendText(element, "record_location", Text(kRecordLocation));
  AppendText(element, "linkChl1", Text(kLinkChl1));
  AppendText(element, "linkChl2", Text(kLinkChl2));
  AppendText(element, "linkChl3", Text(kLinkChl3));
  AppendText(element, "linkChl4", Text(kLinkChl4));
}

void DGPBayEncChnl::FillOwn(ChannelInfo* record) const {
  DGPEncChnl::FillOwn(record);
  auto* bay = dynamic_cast<BayChannelInfo*>(record);
  // The record's class alone is not enough: its type, just copied from the channel by
  // FillChannelInfo, must be 2 or 3. With another type only the encoder fields are filled.
  if (bay == nullptr || (bay->m_chType != 2 && bay->m_chType != 3)) return;
  Put(bay->m_linkChl1, Text(kLinkChl1));
  Put(bay->m_linkChl2, Text(kLinkChl2));
  Put(bay->m_linkChl3, Text(kLinkChl3));
  Put(bay->m_linkChl4, Text(kLinkChl4));
  Put(bay->m_direct, Text(kDirect));
  Put(bay->m_recordLocation, Text(kRecordLocation));
}

void DGPBayEncChnl::SetOwnFrom(const ChannelInfo* record, TextEdit& edit) {
  DGPEncChnl::SetOwnFrom(record, edit);
  const auto* bay = dynamic_cast<const BayChannelInfo*>(record);
  // In this direction the record's class decides alone, with no test of m_chType.
  if (bay == nullptr) return;
  edit.Set(kLinkChl1, View(bay->m_linkChl1));
  edit.Set(kLinkChl2, View(bay->m_linkChl2));
  edit.Set(kLinkChl3, View(bay->m_linkChl3));
  edit.Set(kLinkChl4, View(bay->m_linkChl4));
  edit.Set(kDirect, View(bay->m_direct));
  edit.Set(kRecordLocation, View(bay->m_recordLocation));
}

void DGPBayEncChnl::CopyOwn(const DGPChnl&) {}

// ---- DGPRemoteEncChnl ----

DGPRemoteEncChnl::~DGPRemoteEncChnl() { m_texts.Wipe(); }

void DGPRemoteEncChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) {
  DGPEncChnl::ReadOwnAttrs(attrs, edit);
  // The four texts go into the edit and wait for Commit, while the six numbers below are written
  // straight into the members.
  edit.Take(attrs, {{kChnlAttrRemoteName, kRemoteName}, {kChnlAttrRemoteIP, kRemoteIP},
                    {kChnlAttrRemoteUser, kRemoteUser},
                    {kChnlAttrRemotePassword, kRemotePassword}});
  ReadIntIfPresent(attrs.Get(kChnlAttrRemotePort), m_remotePort);
  ReadIntIfPresent(attrs.Get(kChnlAttrRemoteChnlNum), m_remoteChnlNum);
  ReadIntIfPresent(attrs.Get(kChnlAttrRemoteProtocol), m_remoteProtocol);
  ReadIntIfPresent(attrs.Get(kChnlAttrRemoteDefinition), m_remoteDefinition);
  ReadIntIfPresent(attrs.Get(kChnlAttrRemoteVideoChnl), m_remoteVideoChnl);
  ReadIntIfPresent(attrs.Get(kChnlAttrRemoteAudioChnl), m_remoteAudioChnl);
}

void DGPRemoteEncChnl::WriteOwnAttrs(pugi::xml_node element) const {
  DGPEncChnl::WriteOwnAttrs(element);
  AppendText(element, "remoteName", Text(kRemoteName));
  AppendText(element, "remoteIP", Text(kRemoteIP));
  AppendInt(element, "remotePort", m_remotePort);
  AppendText(element, "remoteUser", Text(kRemoteUser));
  AppendText(element, "remotePassword", Text(kRemotePassword));
  AppendInt(element, "remoteChnlNum", m_remoteChnlNum);
  AppendInt(element, "remoteProtocol", m_remoteProtocol);
  AppendInt(element, "remoteDefinition", m_remoteDefinition);
  AppendInt(element, "remoteVideoChnl", m_remoteVideoChnl);
  AppendInt(element, "remoteAudioChnl", m_remoteAudioChnl);
}

void DGPRemoteEncChnl::FillOwn(ChannelInfo* record) const {
  DGPEncChnl::FillOwn(record);
  auto* remote = dynamic_cast<RemoteEncChannelInfo*>(record);
  // A channel whose type is not 4 leaves the remote fields of the record as they were, although
  // the encoder fields are already filled.
  if (remote == nullptr || remote->m_chType != 4) return;
  Put(remote->m_remoteName, Text(kRemoteName));
  Put(remote->m_remoteIP, Text(kRemoteIP));
  remote->m_remotePort = m_remotePort;
  remote->m_remoteChnlNum = m_remoteChnlNum;
  Put(remote->m_remoteUser, Text(kRemoteUser));
  // The password goes into the record in clear, so a filled record has to be handled as a secret.
  Put(remote->m_remotePassword, Text(kRemotePassword));
  remote->m_remoteProtocol = m_remoteProtocol;
  remote->m_remoteDefinition = m_remoteDefinition;
  remote->m_remoteVideoChnl = m_remoteVideoChnl;
  remote->m_remoteAudioChnl = m_remoteAudioChnl;
}

void DGPRemoteEncChnl::SetOwnFrom(const ChannelInfo* record, TextEdit& edit) {
  DGPEncChnl::SetOwnFrom(record, edit);
  const auto* remote = dynamic_cast<const RemoteEncChannelInfo*>(record);
  // The type tested is the record's own, which the caller may have changed since construction.
  // Unless it is 4, the remote settings of the channel stay.
  if (remote == nullptr || remote->m_chType != 4) return;
  const struct {
    size_t slot;
    const orb::DStr& text;
  } texts[] = {{kRemoteName, remote->m_remoteName},
               {kRemoteIP, remote->m_remoteIP},
               {kRemoteUser, remote->m_remoteUser},
               {kRemotePassword, remote->m_remotePassword}};
  for (const auto& entry : texts) {
    // An empty text means no change: a record without a password keeps the channel's present one.
    // The numbers below are different, and a zero there replaces the old value.
    if (!entry.text.IsEmpty()) edit.Set(entry.slot, View(entry.text));
  }
  m_remotePort = remote->m_remotePort;
  m_remoteChnlNum = remote->m_remoteChnlNum;
  m_remoteProtocol = remote->m_remoteProtocol;
  m_remoteDefinition = remote->m_remoteDefinition;
  m_remoteVideoChnl = remote->m_remoteVideoChnl;
  m_remoteAudioChnl = remote->m_remoteAudioChnl;
}

void DGPRemoteEncChnl::CopyOwn(const DGPChnl& other) {
  // The cast is valid because CopyFrom has compared the exact classes before calling. Only the
  // numbers are left to copy, the remote texts having come with the pack.
  const auto& from = static_cast<const DGPRemoteEncChnl&>(other);
  m_remotePort = from.m_remotePort;
  m_remoteChnlNum = from.m_remoteChnlNum;
  m_remoteProtocol = from.m_remoteProtocol;
  m_remoteDefinition = from.m_remoteDefinition;
  m_remoteVideoChnl = from.m_remoteVideoChnl;
  m_remoteAudioChnl = from.m_remoteAudioChnl;
}

// ---- DGPDecChnl ----

void DGPDecChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit&) {
  // A number needs no slot in the edit, so the edit stays unused here.
  ReadIntIfPresent(attrs.Get(kChnlAttrMaxsplitscreen), m_maxsplitscreen);
}

void DGPDecChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendInt(element, "maxsplitscreen", m_maxsplitscreen);
}

void DGPDecChnl::FillOwn(ChannelInfo* record) const {
  if (auto* dec = dynamic_cast<DecChannelInfo*>(record)) dec->m_maxsplitscreen = m_maxsplitscreen;
}

void DGPDecChnl::SetOwnFrom(const ChannelInfo* record, TextEdit&) {
  // With a record of another class the screen count stays, though SetFromChannelInfo has by then
  // taken over the common numbers.
  if (const auto* dec = dynamic_cast<const DecChannelInfo*>(record)) {
    m_maxsplitscreen = dec->m_maxsplitscreen;
  }
}

void DGPDecChnl::CopyOwn(const DGPChnl& other) {
  // A plain member lies outside the text pack, so a numeric field added to this class needs its
  // own copy here.
  m_maxsplitscreen = static_cast<const DGPDecChnl&>(other).m_maxsplitscreen;
}

// ---- DGPAlarmInChnl ----

void DGPAlarmInChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit&) {
  // Alarm inputs and alarm outputs share the "alarmType" attribute; only inputs read a level
  // besides.
  ReadIntIfPresent(attrs.Get(kChnlAttrAlarmType), m_alarmType);
  ReadIntIfPresent(attrs.Get(kChnlAttrAlarmLevel), m_alarmLevel);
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

void DGPAlarmInChnl::SetOwnFrom(const ChannelInfo* record, TextEdit&) {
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

void DGPAlarmOutChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit&) {
  ReadIntIfPresent(attrs.Get(kChnlAttrAlarmType), m_alarmType);
}

void DGPAlarmOutChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendInt(element, "alarmType", m_alarmType);
}

void DGPAlarmOutChnl::FillOwn(ChannelInfo* record) const {
  if (auto* out = dynamic_cast<AlarmOutChannelInfo*>(record)) out->m_alarmType = m_alarmType;
}

void DGPAlarmOutChnl::SetOwnFrom(const ChannelInfo* record, TextEdit&) {
  if (const auto* out = dynamic_cast<const AlarmOutChannelInfo*>(record)) {
    m_alarmType = out->m_alarmType;
  }
}

void DGPAlarmOutChnl::CopyOwn(const DGPChnl& other) {
  m_alarmType = static_cast<const DGPAlarmOutChnl&>(other).m_alarmType;
}

// ---- DGPDoorCtrlChnl ----

void DGPDoorCtrlChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) {
  // The door type is kept as text, so it travels in the pack and DGPDoorCtrlChnl::CopyOwn has
  // nothing to do.
  edit.Take(attrs, {{kChnlAttrDoorType, kDoorType}});
}

void DGPDoorCtrlChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "DoorType", Text(kDoorType));
}

void DGPDoorCtrlChnl::FillOwn(ChannelInfo* record) const {
  if (auto* door = dynamic_cast<DoorCtrlChannelInfo*>(record)) Put(door->m_DoorType, Text(kDoorType));
}

void DGPDoorCtrlChnl::SetOwnFrom(const ChannelInfo* record, TextEdit& edit) {
  if (const auto* door = dynamic_cast<const DoorCtrlChannelInfo*>(record)) {
    edit.Set(kDoorType, View(door->m_DoorType));
  }
}

void DGPDoorCtrlChnl::CopyOwn(const DGPChnl&) {}

// ---- DGPVoiceChnl ----

void DGPVoiceChnl::ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) {
  edit.Take(attrs, {{kChnlAttrVoiceChannelCn, kVoiceChannelCn}});
}

void DGPVoiceChnl::WriteOwnAttrs(pugi::xml_node element) const {
  AppendText(element, "voicechannelcn", Text(kVoiceChannelCn));
}

void DGPVoiceChnl::FillOwn(ChannelInfo* record) const {
  if (auto* voice = dynamic_cast<VoiceChannelInfo*>(record)) {
    Put(voice->m_voicechannelcn, Text(kVoiceChannelCn));
  }
}

void DGPVoiceChnl::SetOwnFrom(const ChannelInfo* record, TextEdit& edit) {
  if (const auto* voice = dynamic_cast<const VoiceChannelInfo*>(record)) {
    // Passed on even when empty, as with the door type and the encoder texts.
    edit.Set(kVoiceChannelCn, View(voice->m_voicechannelcn));
  }
}

void DGPVoiceChnl::CopyOwn(const DGPChnl&) {}

}  // namespace DGP
