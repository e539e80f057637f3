// "cuResetDevice" (2021): a command to a device's channel.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUResetDeviceRequest final : public CFLFormRequest<CFLCUResetDeviceRequest, 2021> {
 public:
  char m_id[64] = {};  // the device
  uint32_t m_channelno = 0;
  uint32_t m_command = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_command>("command"),
  };
};

class CFLCUResetDeviceResponse final : public CFLLenientResultResponse<2021> {};
