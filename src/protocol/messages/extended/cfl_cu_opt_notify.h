// "cuOptNotify" (2010): tells the management server of an operation the
// user performed on a channel. The texts have no width of their own; a
// notice whose form does not fit in the body, or whose text holds "&", CR
// or LF (it could pass for another user or address in the record), is
// refused, not cut.
#pragma once

#include "base/d_str.h"
#include "protocol/cfl_message_shape.h"

class CFLCUOptNotifyRequest final : public CFLFormRequest<CFLCUOptNotifyRequest, 2010> {
 public:
  orb::DStr m_channelid;
  orb::DStr m_userId;
  orb::DStr m_time;  // the caller's 64-bit time in decimal
  orb::DStr m_type;
  orb::DStr m_msg1;
  orb::DStr m_ip;  // the client's own address

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"), CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_type>("type"),     CFLFieldOf<&Self::m_channelid>("channelid"),
      CFLFieldOf<&Self::m_ip>("ip"),         CFLFieldOf<&Self::m_msg1>("msg1"),
  };
};

class CFLCUOptNotifyResponse final : public CFLStrictResultResponse<2010> {};
