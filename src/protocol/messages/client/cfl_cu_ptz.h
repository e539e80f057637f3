// "cuPtz" (65): a direction move of a camera, sent to its device server.
// The same request carries the auxiliary switches (light, wiper, infrared):
// "direct" then holds the switch code and "stop" 0 switches on.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"

class CFLCUPtzRequest final : public CFLFormRequest<CFLCUPtzRequest, 65> {
 public:
  char m_id[64] = {};  // the camera's channel id
  uint8_t m_direct = 0;
  uint8_t m_stepX = 0;  // horizontal speed
  uint8_t m_stepY = 0;  // vertical speed
  uint32_t m_channelno = 0;
  uint32_t m_clientid = 0;
  uint32_t m_stop = 0;
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_direct>("direct"),       CFLFieldOf<&Self::m_stepX>("stepX"),
      CFLFieldOf<&Self::m_stepY>("stepY"),         CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_extend>("extend"),       CFLFieldOf<&Self::m_stop>("stop"),
  };
};

class CFLCUPtzResponse final : public CFLCameraControlAnswer<65> {};
