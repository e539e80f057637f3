// Preset points: "cuPrePoint" (78) from a client to its device server and
// "prePoint" (79) between servers. One answer class serves both.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"

class CFLCUPointRequest final : public CFLFormRequest<CFLCUPointRequest, 78> {
 public:
  char m_devid[64] = {};  // the camera's channel id
  uint32_t m_channelno = 0;
  uint32_t m_clientid = 0;
  uint8_t m_point = 0;  // preset number
  char m_filename[32] = {};  // preset name
  uint8_t m_type = 0;  // operation on the preset
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_point>("point"),         CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_devid>("devid"),         CFLFieldOf<&Self::m_extend>("extend"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLPointRequest final : public CFLFormRequest<CFLPointRequest, 79> {
 public:
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_clientid = 0;
  uint8_t m_point = 0;
  char m_filename[64] = {};
  uint8_t m_type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_point>("point"),         CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_devid>("devid"),         CFLFieldOf<&Self::m_filename>("filename"),
  };
};

// Built with code 78; an answer to "prePoint" carries 79 from the request.
class CFLCUPointResponse final : public CFLCameraControlAnswer<78, 79> {};
