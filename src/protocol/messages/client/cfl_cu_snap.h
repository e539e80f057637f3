// "cuSnapPic" (1000): a snapshot of one channel of a device. The answer is
// written and read as the camera-operation answer: "clientname", "level"
// and a required "useless".
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_camera_operation.h"

class CFLCUSnapRequest final : public CFLFormRequest<CFLCUSnapRequest, 1000> {
 public:
  char m_id[64] = {};
  uint8_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
  };
};

class CFLCUSnapResponse final : public CFLCameraControlAnswer<1000> {};
