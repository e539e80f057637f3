// "startRecord" (14) and "stopRecord" (17): a recording of a camera is
// started with its policy, mode, storage and device details, and stopped.
#pragma once

#include "protocol/cfl_message_shape.h"

// Starts a recording with a form request whose XML answer identifies it, and stops it with a
// second form request. The start answer's id, type, camera and alarm time are also the four
// members of the stop request, with the same types and wire names, so they can be handed over as
// they are. Stopping is answered by a bare result without a field table of its own.
class CFLStartRecordRequest final : public CFLFormRequest<CFLStartRecordRequest, 14> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_policy = 0;
  uint32_t m_policyValue = 0;
  uint32_t m_rectype = 0;
  uint32_t m_recmode = 0;
  uint32_t m_audioenable = 0;
  uint32_t m_type = 0;
  uint32_t m_protocol = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;
  // 64 bits wide here, in the answer and in the stop request; passing it through a 32-bit variable
  // would cut large values.
  uint64_t m_id = 0;
  char m_provider[8] = {};
  char m_model[16] = {};
  uint32_t m_alarmTime = 0;
  uint32_t m_preRecTime = 0;
  char m_AlarmID[64] = {};
  uint32_t m_streamid = 0;

  // The quoted names go on the wire, so a member may be renamed but its string must stay as peers
  // know it.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_policy>("policy"),
      CFLFieldOf<&Self::m_policyValue>("policyValue"),
      CFLFieldOf<&Self::m_rectype>("rectype"),
      CFLFieldOf<&Self::m_recmode>("recmode"),
      CFLFieldOf<&Self::m_audioenable>("audioenable"),
      CFLFieldOf<&Self::m_protocol>("protocol"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_model>("model"),
      CFLFieldOf<&Self::m_provider>("provider"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_preRecTime>("preRecTime"),
      CFLFieldOf<&Self::m_AlarmID>("AlarmID"),
      CFLFieldOf<&Self::m_streamid>("streamid"),
      CFLFieldOf<&Self::m_url>("url"),
  };
};

class CFLStartRecordResponse final : public CFLXmlResponse<CFLStartRecordResponse, 14> {
 public:
  uint64_t m_id = 0;
  uint32_t m_type = 0;
  char m_cameraid[64] = {};
  uint32_t m_alarmTime = 0;

  // Only "alarmTime" may be missing; the member then keeps its initial 0.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired),
      CFLFieldOf<&Self::m_type>("type", kCFLFieldRequired),
      CFLFieldOf<&Self::m_cameraid>("cameraid", kCFLFieldRequired),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
  };
};

class CFLStopRecordRequest final : public CFLFormRequest<CFLStopRecordRequest, 17> {
 public:
  uint64_t m_id = 0;
  uint32_t m_type = 0;
  char m_cameraid[64] = {};
  uint32_t m_alarmTime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
  };
};

class CFLStopRecordResponse final : public CFLLenientResultResponse<17> {};
