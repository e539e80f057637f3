// "funAddVrxDevice" (204): a traffic-camera device of up to 64 channels
// for a checkpoint server. Each per-channel value is a list of 64 entries,
// all written, empty ones too, entry 0 first; a reader fills each list in
// the order its keys arrive and ignores entries past the 64th. With every
// text empty the form is already 6284 characters: one that does not fit
// in the body is refused. The device account travels in clear, as the
// protocol has it: it never reaches a log line and is wiped with the
// message. The request class keeps the name the platform gave it.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLAddVRXDeviceRequset final : public CFLMessageRequest {
  using Self = CFLAddVRXDeviceRequset;

 public:
  static constexpr uint32_t kOperation = 204;
  static constexpr uint32_t kAlsoServes = 204;
  static constexpr int kChannels = 64;

  CFLAddVRXDeviceRequset() : CFLMessageRequest(kOperation) {}
  ~CFLAddVRXDeviceRequset() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }

  char m_id[64] = {};
  char m_name[256] = {};
  char m_username[64] = {};
  char m_userpsw[64] = {};
  char m_ip[64] = {};
  char m_chnlname[kChannels][256] = {};
  char m_channelno[kChannels][64] = {};
  uint32_t m_bPause[kChannels] = {};
  char m_direct[kChannels][32] = {};
  char m_laneNo[kChannels][32] = {};
  char m_bigmax[kChannels][64] = {};
  char m_bigmin[kChannels][64] = {};
  char m_smallmax[kChannels][64] = {};
  char m_smallmin[kChannels][64] = {};
  uint32_t m_port = 0;
  uint32_t m_provider = 0;
  uint32_t m_model = 0;
  uint32_t m_devtype = 0;
  uint32_t m_channelnum = 0;
  uint32_t m_maxSpeed = 0;
  uint32_t m_minSpeed = 0;
  uint32_t m_bigmaxSpeed = 0;
  uint32_t m_bigminSpeed = 0;
  char m_flag1[kChannels][32] = {};
  char m_flag2[kChannels][32] = {};

  // Before the lists, and after them ("useless" last).
  static constexpr CFLField kHeadFields[] = {
      CFLFieldOf<&Self::m_port>("port"),         CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_id>("id"),             CFLFieldOf<&Self::m_name>("name"),
      CFLFieldOf<&Self::m_username>("username"), CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_ip>("ip"),
  };
  static constexpr CFLField kTailFields[] = {
      CFLFieldOf<&Self::m_model>("model"),
      CFLFieldOf<&Self::m_provider>("provider"),
      CFLFieldOf<&Self::m_channelnum>("channelnum"),
      CFLFieldOf<&Self::m_minSpeed>("minSpeed"),
      CFLFieldOf<&Self::m_maxSpeed>("maxSpeed"),
      CFLFieldOf<&Self::m_bigminSpeed>("bigminSpeed"),
      CFLFieldOf<&Self::m_bigmaxSpeed>("bigmaxSpeed"),
      CFLUselessField(),
  };

  // Request URI and the form: the head fields, the eleven lists, the tail.
  // 0; kCFLBadArgument for a text holding "&", CR or LF, or an account
  // holding "="; -1 when the form does not fit in the body.
  int Encode() override;
  // Framing and a complete body (-1 otherwise), then the pairs. The bytes
  // used.
  int Decode(const char* text, int32_t length) override;
};

class CFLAddVRXDeviceResponse final : public CFLXmlResponse<CFLAddVRXDeviceResponse, 204> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired)};
};
