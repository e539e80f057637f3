// "cuTracker" (176): starts the intelligent tracking of an object in a
// camera's picture, sent to its device server. The class names keep the
// platform's spelling.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUConIntelliTraclerRequest final
    : public CFLFormRequest<CFLCUConIntelliTraclerRequest, 176> {
 public:
  char m_id[64] = {};  // the camera's channel id
  uint32_t m_channelno = 0;
  uint32_t m_object = 0;  // the object to track
  // The object's rectangle.
  uint32_t m_left = 0;
  uint32_t m_top = 0;
  uint32_t m_right = 0;
  uint32_t m_bottom = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),         CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_object>("object"), CFLFieldOf<&Self::m_left>("left"),
      CFLFieldOf<&Self::m_top>("top"),       CFLFieldOf<&Self::m_right>("right"),
      CFLFieldOf<&Self::m_bottom>("bottom"),
  };
};

class CFLCUConIntelliTraclerResponse final : public CFLStrictResultResponse<176> {};
