// Recordings on network storage: "deleteIscsiRecord" (336) and
// "addIscsiRecord" (337) announce removed and added ones. The delete body
// ends with "&".
#pragma once

#include "protocol/cfl_message_shape.h"

// The two notices describe a recording in different detail: an added one comes with device,
// channel, disk, file and size, a removed one with only its stream and time span. A receiver that
// wants to match a removal to an earlier addition therefore has to keep the stream id and both
// times.
class CFLDelISCSIRecordNotifyRequest final : public CFLFormRequest<CFLDelISCSIRecordNotifyRequest, 336> {
 public:
  // Peers end the body with "&" after the last pair too.
  static constexpr bool kEndsWithAmpersand = true;
  uint32_t m_streamid = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;

  // With 7, 100 and 200 the pairs are streamid=7, begintime=100 and endtime=200, and one more "&"
  // follows the last pair.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_streamid>("streamid"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
  };
};

class CFLDelISCSIRecordNotifyResponse final : public CFLStrictResultResponse<336> {};

class CFLAddISCSIRecordNotifyRequest final : public CFLFormRequest<CFLAddISCSIRecordNotifyRequest, 337> {
 public:
  char m_id[64] = {};
  // Channel and stream type have 16 bits here, but 32 in CFLGetRecordStatusRequest; check the
  // range before copying from there.
  uint16_t m_channelno = 0;
  uint16_t m_streamtype = 0;
  uint32_t m_streamid = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  // Holds at most 4294967295.
  uint32_t m_filesize = 0;
  char m_diskid[128] = {};
  char m_filename[256] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_streamid>("streamid"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_filesize>("filesize"),
      CFLFieldOf<&Self::m_diskid>("diskid"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLAddISCSIRecordNotifyResponse final : public CFLStrictResultResponse<337> {};
