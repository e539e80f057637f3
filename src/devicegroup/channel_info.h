// Channel records: caller-owned copies of a channel's fields. The model fills
// a record only when its GetType is the unit type of the channel, and each
// channel class writes its own fields only into a record of its own class.
#pragma once

#include <cstdint>

#include "base/d_str.h"

namespace DGP {

class ChannelInfo {
 public:
  virtual ~ChannelInfo() = default;
  // The unit type the record describes (1 encoder ... 8 voice).
  virtual int32_t GetType() const = 0;

  orb::DStr m_id;
  orb::DStr m_name;
  orb::DStr m_desc;
  orb::DStr m_devId;
  uint64_t m_rights = 0;
  int32_t m_chIdx = 0;
  int32_t m_unitIdx = 0;
  int32_t m_chType = 0;
  int32_t m_status = 0;
  orb::DStr m_channelSN;
  orb::DStr m_cmsXmlExt;

 protected:
  ChannelInfo() = default;
  ChannelInfo(const ChannelInfo&) = default;
  ChannelInfo& operator=(const ChannelInfo&) = default;
};

// Plain encoder channel. m_cameraType is 0, 1 or 2 for the channel's
// cameraType text "1", "2" or "3".
class EncChannelInfo : public ChannelInfo {
 public:
  EncChannelInfo() { m_chType = 1; }
  int32_t GetType() const override { return 1; }

  int32_t m_cameraType = 0;
  orb::DStr m_CtrlId;
  orb::DStr m_latitude;
  orb::DStr m_longitude;
};

// Checkpoint (bay) encoder channel; the checkpoint queries check that the
// caller passes sizeof(BayChannelInfo).
class BayChannelInfo : public EncChannelInfo {
 public:
  BayChannelInfo() { m_chType = 2; }

  orb::DStr m_linkChl1;
  orb::DStr m_linkChl2;
  orb::DStr m_linkChl3;
  orb::DStr m_linkChl4;
  orb::DStr m_direct;
  orb::DStr m_recordLocation;
};

// Encoder channel relayed from another platform (channel type 4).
class RemoteEncChannelInfo : public EncChannelInfo {
 public:
  RemoteEncChannelInfo() { m_chType = 4; }

  orb::DStr m_remoteName;
  orb::DStr m_remoteIP;
  int32_t m_remotePort = 0;
  int32_t m_remoteChnlNum = 0;
  orb::DStr m_remoteUser;
  orb::DStr m_remotePassword;
  int32_t m_remoteProtocol = 0;
  int32_t m_remoteDefinition = 0;
  int32_t m_remoteVideoChnl = 0;
  int32_t m_remoteAudioChnl = 0;
};

class DecChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 2; }

  int32_t m_maxsplitscreen = 0;
};

class AlarmInChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 3; }

  int32_t m_alarmType = 0;
  int32_t m_alarmLevel = 0;
};

class AlarmOutChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 4; }

  int32_t m_alarmType = 0;
};

class TvWallInChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 5; }
};

class TvWallOutChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 6; }
};

class DoorCtrlChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 7; }

  orb::DStr m_DoorType;
};

class VoiceChannelInfo : public ChannelInfo {
 public:
  int32_t GetType() const override { return 8; }

  orb::DStr m_voicechannelcn;
};

}  // namespace DGP
