// "cuSit" (94): positions a camera on a point, sent to its device server.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"

class CFLCUSitRequest final : public CFLFormRequest<CFLCUSitRequest, 94> {
 public:
  uint32_t m_clientid = 0;
  char m_devid[64] = {};    // the camera's channel id
  uint8_t m_channelno = 0;  // one byte here, unlike the other requests
  char m_cameraid[64] = {};
  uint32_t m_pointX = 0;
  uint32_t m_pointY = 0;
  uint32_t m_pointZ = 0;
  uint32_t m_stepX = 0;
  uint32_t m_stepY = 0;
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),   CFLFieldOf<&Self::m_pointX>("pointX"),
      CFLFieldOf<&Self::m_pointY>("pointY"),       CFLFieldOf<&Self::m_pointZ>("pointZ"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_extend>("extend"),       CFLFieldOf<&Self::m_stepX>("stepX"),
      CFLFieldOf<&Self::m_stepY>("stepY"),         CFLFieldOf<&Self::m_cameraid>("cameraid"),
  };
};

class CFLCUSitResponse final : public CFLCameraControlAnswer<94> {};
