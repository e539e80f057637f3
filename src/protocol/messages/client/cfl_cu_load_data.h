// "cuLoadData" (87): a user's own data file, fetched from the management
// server by name. The answer's body is the form "size=<n>&xml=<data>"; it
// travels raw and the client module reads it with DecodeBody.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLCULoadDataRequest final : public CFLFormRequest<CFLCULoadDataRequest, 87> {
 public:
  uint32_t m_clientid = 0;  // the session's user id
  char m_filename[256] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLCULoadDataResponse final : public CFLFramingResponse<87> {
 public:
  // The data's length as the server states it; nothing checks it against
  // the data here (see Xml).
  uint32_t m_size = 0;

  // The "xml" value as received (up to the next "&"), trimmed like every
  // form value; empty when the body had none.
  std::string_view Xml() const {
    return m_xml ? std::string_view(m_xml.get(), m_xmlLength) : std::string_view();
  }

  // Reads the pairs "size" (unsigned decimal) and "xml" of the first length
  // bytes of text (no NUL needed) into answer; other keys are skipped, a
  // repeated key keeps the later value. 0; -1 for a null text or answer, a
  // negative length, or no memory for the data.
  static int DecodeBody(const char* text, CFLCULoadDataResponse* answer, int length);

 private:
  std::unique_ptr<char[]> m_xml;  // NUL-terminated
  uint32_t m_xmlLength = 0;
};
