// Channels of the device-group model: the addressable end points of a unit,
// one class per kind (the encoder unit has three: plain, checkpoint, remote).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_base.h"

namespace DGP {

class AttrTable;
class ChannelInfo;

// The channel's "cmsXmlExt" text: Base64 (with '+' and '-') of its bytes.
std::string EncodeCmsXmlExt(const std::string& bytes);
// The bytes of such a text; empty when it does not decode.
std::string DecodeCmsXmlExt(const char* text);

// Common fields of every channel. Runs under the model's lock; references
// keep a channel alive past it.
class DGPChnl : public DGPBase, public orb::DRefObj {
 public:
  std::unique_ptr<DGPBase> Clone() const override { return nullptr; }
  // Same class only: the common fields but status and rights, then all of
  // the subclass's own fields.
  int32_t CopyFrom(const DGPBase& other) override;
  // Attributes present set their fields; missing ones leave them. A present
  // but empty "cmsXmlExt" leaves the extension.
  int32_t FromXml(pugi::xml_node element) override;
  // The attributes in document order; "cmsXmlExt" only when not empty.
  int32_t ToXml(pugi::xml_node element) const override;

  // Copies the channel into a caller's record: the common fields always, the
  // class's own fields only when the record is of the class's record kind.
  // False, nothing written, for a null record.
  virtual bool FillChannelInfo(ChannelInfo* record) const;
  // Takes a record into the channel (see the classes for which fields).
  virtual bool SetFromChannelInfo(const ChannelInfo* record);

  const std::string& GetId() const { return m_id; }
  const std::string& GetName() const { return m_name; }
  int32_t GetChannelType() const { return m_channelType; }
  int32_t GetStatus() const { return m_status; }
  void SetStatus(int32_t status) { m_status = status; }
  uint64_t GetRights() const { return m_rights.GetMask(); }
  void SetRights(uint64_t mask) { m_rights.SetMask(mask); }
  const std::string& GetCmsXmlExt() const { return m_cmsXmlExt; }

 protected:
  explicit DGPChnl(int32_t channel_type = 0) : m_channelType(channel_type) {}
  ~DGPChnl() override = default;

  // The attribute names of the class, common ones first.
  virtual const AttrTable& Attrs() const;
  // Sets the field of attribute index of Attrs().
  virtual void ReadAttr(int index, const char* value);
  // Appends the class's own attributes after the common ones.
  virtual void WriteOwnAttrs(pugi::xml_node element) const;
  virtual void FillOwn(ChannelInfo* record) const;
  virtual void SetOwnFrom(const ChannelInfo* record);
  // other has this object's dynamic class.
  virtual void CopyOwn(const DGPChnl& other);

  // Number of common attributes at the head of every table.
  static constexpr int kCommonAttrCount = 8;

 private:
  std::string m_id;
  std::string m_name;
  std::string m_desc;
  DGPRights m_rights;
  int32_t m_status = 0;
  int32_t m_channelType = 0;
  std::string m_channelSN;
  std::string m_cmsXmlExt;  // decoded bytes; may hold NUL
};

// The hooks of DGPChnl that every class with fields of its own overrides.
#define DGP_CHNL_OWN_FIELD_HOOKS                                  \
  const AttrTable& Attrs() const override;                        \
  void ReadAttr(int index, const char* value) override;           \
  void WriteOwnAttrs(pugi::xml_node element) const override;      \
  void FillOwn(ChannelInfo* record) const override;               \
  void SetOwnFrom(const ChannelInfo* record) override;            \
  void CopyOwn(const DGPChnl& other) override;

// Plain encoder channel (channel type 1; created with 0 until read).
class DGPEncChnl : public DGPChnl {
 public:
  DGPEncChnl() = default;

 protected:
  explicit DGPEncChnl(int32_t channel_type) : DGPChnl(channel_type) {}

  DGP_CHNL_OWN_FIELD_HOOKS

  static constexpr int kEncAttrEnd = kCommonAttrCount + 4;

 private:
  std::string m_cameraType;
  std::string m_CtrlId;
  std::string m_latitude;
  std::string m_longitude;
};

// Checkpoint encoder channel (channel type 2 or 3).
class DGPBayEncChnl : public DGPEncChnl {
 public:
  DGPBayEncChnl() : DGPEncChnl(2) {}

 protected:
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  std::string m_linkChl1;
  std::string m_linkChl2;
  std::string m_linkChl3;
  std::string m_linkChl4;
  std::string m_direct;
  std::string m_recordLocation;
};

// Encoder channel relayed from another platform (channel type 4). The remote
// password is kept in clear because the host reads it: never log it.
class DGPRemoteEncChnl : public DGPEncChnl {
 public:
  DGPRemoteEncChnl() : DGPEncChnl(4) {}

 protected:
  ~DGPRemoteEncChnl() override;

  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  std::string m_remoteName;
  std::string m_remoteIP;
  int32_t m_remotePort = 0;
  int32_t m_remoteChnlNum = 0;
  std::string m_remoteUser;
  std::string m_remotePassword;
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
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  std::string m_DoorType;
};

class DGPVoiceChnl : public DGPChnl {
 protected:
  DGP_CHNL_OWN_FIELD_HOOKS

 private:
  std::string m_voicechannelcn;
};

}  // namespace DGP
