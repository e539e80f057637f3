// "startPlayback" (20): a recorded file's stream between servers.
#pragma once

#include "protocol/cfl_message_shape.h"

// Asks for the stream of a recorded file with form pairs and reads back an XML answer. Each class
// ties its members to wire names in kFields and passes itself to its base template, so that the
// base can reach that table. A member left out of the table does not travel.
class CFLStartPlaybackRequest final : public CFLFormRequest<CFLStartPlaybackRequest, 20> {
 public:
  uint32_t m_id = 0;
  char m_cameraid[64] = {};
  char m_filename[64] = {};
  uint8_t m_source = 0;
  uint32_t m_token = 0;
  uint32_t m_ssId = 0;
  char m_diskid[32] = {};
  uint32_t m_handle = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_token>("token"),       CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_ssId>("ssId"),         CFLFieldOf<&Self::m_handle>("handle"),
      CFLFieldOf<&Self::m_source>("source"),     CFLFieldOf<&Self::m_diskid>("diskid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"), CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLStartPlaybackResponse final : public CFLXmlResponse<CFLStartPlaybackResponse, 20> {
 public:
  uint32_t m_session = 0;
  uint8_t m_prot = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;

  // An answer without "token" is still accepted and m_token keeps its 0; the other three must be
  // present.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token"),
  };
};
