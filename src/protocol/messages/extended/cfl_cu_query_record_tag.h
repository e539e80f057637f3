// "queryRecordTag" (369): the tags users set on a camera's recordings. The
// answer's body stays raw and the client module reads it with DecodeBody.
// The answer spells the camera attribute "cameraId"; requests use
// "cameraid".
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"

struct CFLRecordTagInfo {
  int32_t tagid = 0;
  char cameraId[64] = {};
  int32_t source = 0;
  int64_t tagtime = 0;  // the recording time the tag marks
  char subject[128] = {};
  char content[256] = {};
  int32_t ownerid = 0;
  int64_t ownertime = 0;  // when the user set it
  char picURL[1024] = {};
};

class CFLCUQueryRecordTagRequest final : public CFLFormRequest<CFLCUQueryRecordTagRequest, 369> {
 public:
  char m_cameraid[64] = {};
  uint64_t m_begintime = 0;
  uint64_t m_endtime = 0;
  uint32_t m_source = 0;
  uint32_t m_owner = 0;
  char m_subject[128] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"), CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),   CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_owner>("owner"),       CFLFieldOf<&Self::m_subject>("subject"),
  };
};

class CFLCUQueryRecordTagResponse final
    : public CFLRoutineResponse<369, &CFLMessageResponse::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {
 public:
  std::vector<CFLRecordTagInfo> m_tags;

  // Replaces the list by the top-level "RecordTag" elements of the first
  // length bytes of text (no enclosing root; every attribute optional,
  // texts cut to their fields). 0, also without tags; -1 for a null text
  // or one that is not XML (the list then empty).
  int DecodeBody(const char* text, int32_t length);
};
