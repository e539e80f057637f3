// Units of a device: functional blocks (encoders, decoders, alarm inputs and
// outputs, TV-wall ports, door controller, voice) that hold the channels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_base.h"
#include "devicegroup/dgp_chnl.h"
#include "devicegroup/dgp_chnl_table.h"

namespace DGP {

class ChannelInfo;

// Unit types of the channel ids and documents.
enum DGPUnitType : int32_t {
  kUnitEncoder = 1,
  kUnitDecoder = 2,
  kUnitAlarmIn = 3,
  kUnitAlarmOut = 4,
  kUnitTvWallIn = 5,
  kUnitTvWallOut = 6,
  kUnitDoorCtrl = 7,
  kUnitVoice = 8,
};

// Channel types that decide the table a channel lives in.
enum DGPChnlType : int32_t {
  kChnlPlain = 1,
  kChnlCheckpoint = 2,        // checkpoint table only
  kChnlCheckpointShown = 3,   // checkpoint table, plus an encoder companion in the channel table
  kChnlRemote = 4,
};

// The attributes a "UnitNodes" element may carry, for every unit class.
// clang-format off
enum DGPUnitAttr : int {
  kUnitAttrIndex, kUnitAttrChannelnum, kUnitAttrSubType, kUnitAttrType, kUnitAttrDoorController,
  kUnitAttrVoiceip, kUnitAttrVoiceport, kUnitAttrStatusport, kUnitAttrVoiceclientip,
  kUnitAttrCount
};
// clang-format on

// The attribute values of one "UnitNodes" element, read in a single pass:
// the device finds the unit by type and index and the unit takes its fields
// from the same pass, rather than each looking its names up again. The first
// occurrence of a name counts; the values live in the document.
class DGPUnitAttrs {
 public:
  explicit DGPUnitAttrs(pugi::xml_node element);

  // The value, or null when the element does not carry the attribute.
  const char* Get(DGPUnitAttr attr) const { return m_values[attr]; }

 private:
  const char* m_values[kUnitAttrCount] = {};
};

// A new channel of class T, with room for the texts of attrs when given.
template <class T>
orb::DRef<DGPChnl> NewChnl(const DGPChnlAttrs* attrs) {
  return attrs != nullptr ? DGPChnl::MakeFor<T>(*attrs) : orb::DRef<DGPChnl>(MakeRef<T>());
}

// A unit keeps two tables keyed by channel id: the channel table (what the
// model lists, counts and reaches by position) and the checkpoint-channel
// table (channel types 2 and 3, read by the checkpoint queries). Runs under
// the model's lock.
class DGPDevUnit : public DGPBase, public orb::DRefObj {
 public:
  std::unique_ptr<DGPBase> Clone() const override { return nullptr; }
  // Same class only: index, channelnum and the class's own fields, not the
  // channels.
  int32_t CopyFrom(const DGPBase& other) override;
  // "channelnum" and "index", every child element as a channel, then the
  // class's own attributes.
  int32_t FromXml(pugi::xml_node element) override;
  // The same with the element's attributes read before.
  int32_t FromAttrs(pugi::xml_node element, const DGPUnitAttrs& attrs);
  // Attributes and the channel table's channels; the checkpoint table is not
  // written.
  int32_t ToXml(pugi::xml_node element) const override;

  // Creates or updates one channel from a record and writes id into the
  // record's id. Always 0.
  virtual int32_t UpdateChannel(const char* id, ChannelInfo* record);
  // A new channel of the unit's kind for a channel type, or null; with
  // attrs, room for the element's texts comes with it.
  virtual orb::DRef<DGPChnl> CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const = 0;
  // The unit type of the class (DGPUnitType).
  virtual int32_t GetUnitType() const = 0;

  // Creates or updates one channel from a "Channel" element.
  void LoadChannel(pugi::xml_node element);
  // Sets the mask of the channel in both tables; 0 when either holds it.
  int32_t SetChannelRights(std::string_view id, uint64_t mask);
  orb::DRef<DGPChnl> FindChannel(std::string_view id) const;
  orb::DRef<DGPChnl> FindCheckpointChannel(std::string_view id) const;
  // No reference taken: use the pointer under the model's lock only.
  DGPChnl* GetChannelAt(int32_t position) const;
  // The first checkpoint channel whose id ends in that channel index (the
  // number, not a position); no reference taken.
  DGPChnl* GetCheckpointChannelByIndex(int32_t channel_index) const;

  int32_t GetChannelCount() const { return static_cast<int32_t>(m_channels.size()); }
  int32_t GetCheckpointChannelCount() const { return static_cast<int32_t>(m_checkpoints.size()); }
  const DGPChnlTable& GetChannels() const { return m_channels; }
  const DGPChnlTable& GetCheckpointChannels() const { return m_checkpoints; }
  int32_t GetIndex() const { return m_index; }
  void SetIndex(int32_t index) { m_index = index; }
  int32_t GetChannelNum() const { return m_channelnum; }

 protected:
  DGPDevUnit() = default;
  ~DGPDevUnit() override = default;

  virtual void ReadOwnAttrs(const DGPUnitAttrs& attrs);
  // Everything after "index" and "channelnum", "type" included.
  virtual void WriteOwnAttrs(pugi::xml_node element) const;
  // other has this object's dynamic class.
  virtual void CopyOwn(const DGPDevUnit& other);

 private:
  int32_t m_index = -1;
  int32_t m_channelnum = -1;
  DGPChnlTable m_channels;
  DGPChnlTable m_checkpoints;
};

// The hooks of DGPDevUnit that every class with attributes of its own
// overrides.
#define DGP_UNIT_OWN_FIELD_HOOKS                                  \
  void ReadOwnAttrs(const DGPUnitAttrs& attrs) override;          \
  void WriteOwnAttrs(pugi::xml_node element) const override;      \
  void CopyOwn(const DGPDevUnit& other) override;

class DGPEncDevUnit : public DGPDevUnit {
 public:
  orb::DRef<DGPChnl> CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const override;
  int32_t GetUnitType() const override { return kUnitEncoder; }
  int32_t GetSubType() const { return m_subType; }

 protected:
  DGP_UNIT_OWN_FIELD_HOOKS

 private:
  int32_t m_subType = 1;
};

class DGPDecDevUnit : public DGPDevUnit {
 public:
  orb::DRef<DGPChnl> CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const override;
  int32_t GetUnitType() const override { return kUnitDecoder; }
  int32_t GetSubType() const { return m_subType; }

 protected:
  DGP_UNIT_OWN_FIELD_HOOKS

 private:
  int32_t m_subType = 0;
};

// The units whose only own attribute is "type": one class each, made from
// the unit type and the channel class.
template <int32_t kType, class Chnl>
class DGPSimpleDevUnit : public DGPDevUnit {
 public:
  orb::DRef<DGPChnl> CreateChannel(int32_t, const DGPChnlAttrs* attrs) const override {
    return NewChnl<Chnl>(attrs);
  }
  int32_t GetUnitType() const override { return kType; }

 protected:
  void WriteOwnAttrs(pugi::xml_node element) const override {
    element.append_attribute("type").set_value(kType);
  }
};

using DGPAlarmInDevUnit = DGPSimpleDevUnit<kUnitAlarmIn, DGPAlarmInChnl>;
using DGPAlarmOutDevUnit = DGPSimpleDevUnit<kUnitAlarmOut, DGPAlarmOutChnl>;
using DGPTvWallInDevUnit = DGPSimpleDevUnit<kUnitTvWallIn, DGPTvWallInChnl>;
using DGPTvWallOutDevUnit = DGPSimpleDevUnit<kUnitTvWallOut, DGPTvWallOutChnl>;

class DGPDoorCtrlDevUnit : public DGPDevUnit {
 public:
  orb::DRef<DGPChnl> CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const override;
  int32_t GetUnitType() const override { return kUnitDoorCtrl; }
  int32_t GetDoorController() const { return m_DoorController; }

 protected:
  DGP_UNIT_OWN_FIELD_HOOKS

 private:
  int32_t m_DoorController = 0;
};

class DGPVoiceDevUnit : public DGPDevUnit {
 public:
  orb::DRef<DGPChnl> CreateChannel(int32_t channel_type, const DGPChnlAttrs* attrs) const override;
  int32_t GetUnitType() const override { return kUnitVoice; }

 protected:
  DGP_UNIT_OWN_FIELD_HOOKS

 private:
  std::string m_voiceip;
  int32_t m_voiceport = 0;
  int32_t m_statusport = 0;
  std::string m_voiceclientip;
};

// A new unit of a unit type (1 to 8), or null.
orb::DRef<DGPDevUnit> CreateDevUnit(int32_t unit_type);

}  // namespace DGP
