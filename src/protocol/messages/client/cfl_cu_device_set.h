// An encoder channel's settings: set ("cuDevSet", 80) and read
// ("cuQueryDevSetting", 81). Both answers wait for a short body (-2).
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"

// Sets an encoder channel's rate, quality, size and stream, and reads the same four values back.
// Each message pairs its members with their wire names in a kFields table, and the form is built
// from that table. The query request names the channel with the same members as the set request
// but carries none of the four settings; those come back in its answer.
class CFLCUDeviceSetRequest final : public CFLFormRequest<CFLCUDeviceSetRequest, 80> {
 public:
  uint32_t m_clientid = 0;
  char m_cameraid[64] = {};
  uint32_t m_channelno = 0;
  char m_devid[64] = {};
  uint8_t m_rate = 0;
  uint8_t m_quality = 0;
  uint8_t m_size = 0;
  uint8_t m_stream = 0;
  uint32_t m_extend = 0;

  // The order here, not the order of declaration, is the order on the wire: "clientid" goes first
  // and "devid" last.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"), CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_extend>("extend"),     CFLFieldOf<&Self::m_stream>("stream"),
      CFLFieldOf<&Self::m_size>("size"),         CFLFieldOf<&Self::m_quality>("quality"),
      CFLFieldOf<&Self::m_rate>("rate"),         CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

class CFLCUDeviceSetResponse final : public CFLCameraControlAnswer<80, 80, &CFLFieldCodec::DecodeXmlWaiting> {};

class CFLCUQueryDeviceSettingRequest final : public CFLFormRequest<CFLCUQueryDeviceSettingRequest, 81> {
 public:
  uint32_t m_clientid = 0;
  char m_cameraid[64] = {};
  uint32_t m_channelno = 0;
  char m_devid[64] = {};
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"), CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_extend>("extend"),     CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

// All four settings are marked required, and each is held in 8 bits, so the range is 0 to 255 as
// in the set request.
class CFLCUQueryDeviceSettingResponse final : public CFLWaitingXmlResponse<CFLCUQueryDeviceSettingResponse, 81> {
 public:
  uint8_t m_rate = 0;
  uint8_t m_quality = 0;
  uint8_t m_size = 0;
  uint8_t m_stream = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_rate>("rate", kCFLFieldRequired),
      CFLFieldOf<&Self::m_quality>("quality", kCFLFieldRequired),
      CFLFieldOf<&Self::m_size>("size", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stream>("stream", kCFLFieldRequired),
  };
};
