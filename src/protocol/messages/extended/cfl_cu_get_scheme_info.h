// "cuGetSchemeInfo" (1033): one alarm scheme with its document. The answer's
// form body stays raw; the client module reads it with DecodeBody.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLCUGetSchemeInfoRequest final : public CFLFormRequest<CFLCUGetSchemeInfoRequest, 1033> {
 public:
  uint32_t m_id = 0;  // the scheme's dbid

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetSchemeInfoResponse final : public CFLFramingResponse<1033> {
  using Self = CFLCUGetSchemeInfoResponse;

 public:
  // The document's length as the server states it; nothing holds it to
  // the document received (see Xml).
  uint32_t m_size = 0;
  uint32_t m_id = 0;
  char m_schemename[256] = {};
  uint32_t m_templateid = 0;
  char m_desc[512] = {};
  uint32_t m_status = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),           CFLFieldOf<&Self::m_templateid>("templateid"),
      CFLFieldOf<&Self::m_status>("status"),   CFLFieldOf<&Self::m_size>("size"),
      CFLFieldOf<&Self::m_schemename>("schemename"), CFLFieldOf<&Self::m_desc>("desc"),
  };

  // Reads the pairs of the first length bytes of text (no NUL needed),
  // split at every "&", key and value trimmed, in any order. The server
  // writes the document unescaped, so a document holding "&" ends there.
  // 0; -1 for a null text, a negative length or no memory.
  int DecodeBody(const char* text, int32_t length);

  // The "xml" value as received: never longer than the bytes that arrived,
  // whatever size says; empty when the body had none.
  std::string_view Xml() const {
    return m_xml ? std::string_view(m_xml.get(), m_xmlLength) : std::string_view();
  }

 private:
  std::unique_ptr<char[]> m_xml;  // NUL-terminated
  uint32_t m_xmlLength = 0;
};
