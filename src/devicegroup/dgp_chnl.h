// Channels of the device-group model: the addressable end points of a unit,
// one class per kind (the encoder unit has three: plain, checkpoint, remote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_base.h"
#include "devicegroup/dgp_text_pack.h"

namespace DGP {

class ChannelInfo;

// The channel's "cmsXmlExt" text: Base64 (with '+' and '-') of its bytes.
std::string EncodeCmsXmlExt(std::string_view bytes);
// The bytes of such a text; empty when it does not decode.
std::string DecodeCmsXmlExt(const char* text);

// The attributes a "Channel" element may carry, for every channel class.
// clang-format off
enum DGPChnlAttr : int {
  kChnlAttrId, kChnlAttrName, kChnlAttrDesc, kChnlAttrStatus, kChnlAttrChannelType,
  kChnlAttrChannelSN, kChnlAttrRights, kChnlAttrCmsXmlExt,
  kChnlAttrCameraType, kChnlAttrCtrlId, kChnlAttrLatitude, kChnlAttrLongitude,
  kChnlAttrDirect, kChnlAttrRecordLocation, kChnlAttrLinkChl1, kChnlAttrLinkChl2,
  kChnlAttrLinkChl3, kChnlAttrLinkChl4,
  kChnlAttrRemoteName, kChnlAttrRemoteIP, kChnlAttrRemotePort, kChnlAttrRemoteUser,
  kChnlAttrRemotePassword, kChnlAttrRemoteChnlNum, kChnlAttrRemoteProtocol,
  kChnlAttrRemoteDefinition, kChnlAttrRemoteVideoChnl, kChnlAttrRemoteAudioChnl,
  kChnlAttrMaxsplitscreen, kChnlAttrAlarmType, kChnlAttrAlarmLevel, kChnlAttrDoorType,
  kChnlAttrVoiceChannelCn,
  kChnlAttrCount
};
// clang-format on

// The attribute values of one "Channel" element, read in a single pass: the
// element's id and type pick the class, and the class (and a companion
// object) then takes its fields without going back to the element. The
// first occurrence of a name counts; the values live in the document.
class DGPChnlAttrs {
 public:
  explicit DGPChnlAttrs(pugi::xml_node element);

  // The value, or null when the element does not carry the attribute.
  const char* Get(DGPChnlAttr attr) const {
    return ((m_present >> attr) & 1) != 0 ? m_values[attr] : nullptr;
  }
  // A present text attribute's value (numbers are not measured).
  std::string_view View(DGPChnlAttr attr) const {
    return std::string_view(m_values[attr], m_lengths[attr]);
  }
  // A text attribute's value, "" when absent.
  std::string_view Text(DGPChnlAttr attr) const {
    return Get(attr) != nullptr ? View(attr) : std::string_view();
  }
  // Bytes of the text values present: a bound for the texts a channel keeps.
  size_t GetTextBytes() const { return m_textBytes; }

 private:
  // Only the entries of the attributes present are set: an element is
  // read per channel, and most names are absent from any one element.
  uint64_t m_present = 0;
  const char* m_values[kChnlAttrCount];
  size_t m_lengths[kChnlAttrCount];
  size_t m_textBytes = 0;
};

// Common fields of every channel. Runs under the model's lock; references
// keep a channel alive past it. The texts of a channel live in one pack;
// each class names its slots in it.
class DGPChnl : public DGPBase, public orb::DRefObj {
 public:
  std::unique_ptr<DGPBase> Clone() const override { return nullptr; }
  // Same class only: the common fields but status and rights, then all of
  // the subclass's own fields.
  int32_t CopyFrom(const DGPBase& other) override;
  // Attributes present set their fields; missing ones leave them. A present
  // but empty "cmsXmlExt" leaves the extension.
  int32_t FromXml(pugi::xml_node element) override;
  // The same from an element's values read before.
  int32_t FromAttrs(const DGPChnlAttrs& attrs);
  // The attributes in document order; "cmsXmlExt" only when not empty.
  int32_t ToXml(pugi::xml_node element) const override;

  // Copies the channel into a caller's record: the common fields always, the
  // class's own fields only when the record is of the class's record kind.
  // False, nothing written, for a null record.
  virtual bool FillChannelInfo(ChannelInfo* record) const;
  // Takes a record into the channel: rights, type and status always, the
  // common texts when not empty, the class's own fields as each class says.
  // A channel in a unit's table must keep its id (or an equivalent one).
  virtual bool SetFromChannelInfo(const ChannelInfo* record);

  // A new channel of class T with room behind it for the texts of an
  // element whose values are attrs, so that reading it allocates once.
  template <class T>
  static orb::DRef<DGPChnl> MakeFor(const DGPChnlAttrs& attrs) {
    const size_t room = DGPTextPack::BlockSizeFor(T::kTextSlots, attrs.GetTextBytes());
    T* chnl = new (TextRoom{room}) T();
    static_cast<DGPChnl*>(chnl)->m_texts.SetRoom(reinterpret_cast<char*>(chnl) + sizeof(T), room);
    return orb::DRef<DGPChnl>(chnl);
  }

  // Channels are made by MakeRef (texts on the heap) or MakeFor (texts in
  // the same allocation); either is freed by the last reference.
  struct TextRoom {
    size_t bytes;
  };
  static void* operator new(size_t size) { return ::operator new(size); }
  static void* operator new(size_t size, TextRoom room) { return ::operator new(size + room.bytes); }
  static void operator delete(void* p) { ::operator delete(p); }
  static void operator delete(void* p, TextRoom) { ::operator delete(p); }

  // Texts handed out are followed by a NUL.
  std::string_view GetId() const { return Text(kId); }
  std::string_view GetName() const { return Text(kName); }
  std::string_view GetCmsXmlExt() const { return Text(kExt); }
  int32_t GetChannelType() const { return m_channelType; }
  int32_t GetStatus() const { return m_status; }
  void SetStatus(int32_t status) { m_status = status; }
  uint64_t GetRights() const { return m_rights.GetMask(); }
  void SetRights(uint64_t mask) { m_rights.SetMask(mask); }

 protected:
  // Text slots of the pack: the common ones, then each class's own.
  enum CommonText : size_t { kId, kName, kDesc, kChannelSN, kExt, kCommonTextCount };
  static constexpr size_t kMaxTextCount = 15;

 public:
  // Text slots of a class (each class with texts of its own says its own).
  static constexpr size_t kTextSlots = kCommonTextCount;

 protected:
  // The texts of one change, set slot by slot and packed once. Only the
  // class's slots are ever read, and BeginEdit sets each of them: zeroing
  // all fifteen for every channel read stood out in the load's profile.
  struct TextEdit {
    TextEdit() {}
    union {
      std::string_view texts[kMaxTextCount];
    };
    std::string ext;  // decoded extension bytes, when the change brings them
    bool changed = false;
    void Set(size_t slot, std::string_view text) {
      texts[slot] = text;
      changed = true;
    }
    // Sets each slot whose attribute the element carries.
    void Take(const DGPChnlAttrs& attrs,
              std::initializer_list<std::pair<DGPChnlAttr, size_t>> slots) {
      for (const auto& [attr, slot] : slots) {
        if (attrs.Get(attr) != nullptr) Set(slot, attrs.View(attr));
      }
    }
  };

  explicit DGPChnl(int32_t channel_type = 0) : m_channelType(channel_type) {}
  ~DGPChnl() override = default;

  std::string_view Text(size_t slot) const { return m_texts.Get(slot); }
  // Slots the class uses.
  virtual size_t TextCount() const { return kTextSlots; }
  // Sets the class's own fields from the values present (texts into edit).
  virtual void ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit);
  // Appends the class's own attributes after the common ones.
  virtual void WriteOwnAttrs(pugi::xml_node element) const;
  virtual void FillOwn(ChannelInfo* record) const;
  virtual void SetOwnFrom(const ChannelInfo* record, TextEdit& edit);
  // other has this object's dynamic class; its texts are already copied.
  virtual void CopyOwn(const DGPChnl& other);

  DGPTextPack m_texts;

 private:
  TextEdit BeginEdit() const;
  void Commit(const TextEdit& edit);

  DGPRights m_rights;
  int32_t m_status = 0;
  int32_t m_channelType = 0;
};

// The hooks of DGPChnl that every class with fields of its own overrides.
#define DGP_CHNL_OWN_FIELD_HOOKS                                           \
  void ReadOwnAttrs(const DGPChnlAttrs& attrs, TextEdit& edit) override;   \
  void WriteOwnAttrs(pugi::xml_node element) const override;               \
  void FillOwn(ChannelInfo* record) const override;                        \
  void SetOwnFrom(const ChannelInfo* record, TextEdit& edit) override;     \
  void CopyOwn(const DGPChnl& other) override;

// Plain encoder channel (channel type 1; created with 0 until read).
class DGPEncChnl : public DGPChnl {
 public:
  DGPEncChnl() = default;

 protected:
  enum EncText : size_t { kCameraType = kCommonTextCount, kCtrlId, kLatitude, kLongitude, kEncTextCount };

  explicit DGPEncChnl(int32_t channel_type) : DGPChnl(channel_type) {}

 public:
  static constexpr size_t kTextSlots = kEncTextCount;

 protected:
  size_t TextCount() const override { return kTextSlots; }
  DGP_CHNL_OWN_FIELD_HOOKS
};

// Checkpoint encoder channel (channel type 2 or 3).
class DGPBayEncChnl : public DGPEncChnl {
 public:
  DGPBayEncChnl() : DGPEncChnl(2) {}

 protected:
  enum BayText : size_t {
    kLinkChl1 = kEncTextCount, kLinkChl2, kLinkChl3, kLinkChl4, kDirect, kRecordLocation, kBayTextCount
  };

 public:
  static constexpr size_t kTextSlots = kBayTextCount;

 protected:
  size_t TextCount() const override { return kTextSlots; }
  DGP_CHNL_OWN_FIELD_HOOKS
};

// Encoder channel relayed from another platform (channel type 4). The remote
// password is kept in clear because the host reads it: never log it.
class DGPRemoteEncChnl : public DGPEncChnl {
 public:
  DGPRemoteEncChnl() : DGPEncChnl(4) {}

 protected:
  enum RemoteText : size_t {
    kRemoteName = kEncTextCount, kRemoteIP, kRemoteUser, kRemotePassword, kRemoteTextCount
  };

  ~DGPRemoteEncChnl() override;

 public:
  static constexpr size_t kTextSlots = kRemoteTextCount;

 protected:
  size_t TextCount() const override { return kTextSlots; }
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  int32_t m_remotePort = 0;
  int32_t m_remoteChnlNum = 0;
  int32_t m_remoteProtocol = 0;
  int32_t m_remoteDefinition = 0;
  int32_t m_remoteVideoChnl = 0;
  int32_t m_remoteAudioChnl = 0;
};

class DGPDecChnl : public DGPChnl {
 protected:
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  int32_t m_maxsplitscreen = 0;
};

class DGPAlarmInChnl : public DGPChnl {
 protected:
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  int32_t m_alarmType = -1;
  int32_t m_alarmLevel = -1;
};

class DGPAlarmOutChnl : public DGPChnl {
 protected:
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  int32_t m_alarmType = -1;
};

// TV-wall channels have no fields of their own.
class DGPTvWallInChnl : public DGPChnl {};
class DGPTvWallOutChnl : public DGPChnl {};

class DGPDoorCtrlChnl : public DGPChnl {
 protected:
  enum DoorText : size_t { kDoorType = kCommonTextCount, kDoorTextCount };

 public:
  static constexpr size_t kTextSlots = kDoorTextCount;

 protected:
  size_t TextCount() const override { return kTextSlots; }
  DGP_CHNL_OWN_FIELD_HOOKS
};

class DGPVoiceChnl : public DGPChnl {
 protected:
  enum VoiceText : size_t { kVoiceChannelCn = kCommonTextCount, kVoiceTextCount };

 public:
  static constexpr size_t kTextSlots = kVoiceTextCount;

 protected:
  size_t TextCount() const override { return kTextSlots; }
  DGP_CHNL_OWN_FIELD_HOOKS
};

}  // namespace DGP
