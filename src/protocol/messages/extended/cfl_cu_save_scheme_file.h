// "saveSchemeFile" (1034): stores an alarm scheme and its document. The
// request goes out as framing with the body EncodeBody builds, through the
// session's send-with-body path; the answer names the stored scheme.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLCUSaveSchemeFileRequest final : public CFLFramingRequest<1034> {
  using Self = CFLCUSaveSchemeFileRequest;

 public:
  uint32_t m_id = 0;
  char m_schemename[256] = {};
  uint32_t m_templateid = 0;
  char m_desc[512] = {};
  uint32_t m_status = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),           CFLFieldOf<&Self::m_templateid>("templateid"),
      CFLFieldOf<&Self::m_schemename>("schemename"), CFLFieldOf<&Self::m_desc>("desc"),
      CFLFieldOf<&Self::m_status>("status"),
  };

  // Keeps a copy of the document (none for null data or a length of 0 or
  // less).
  void SetData(const char* data, int32_t length);
  // Builds "id=..&templateid=..&schemename=..&desc=..&status=..&count=<n>&
  // data=<document>", the document unchanged. 0; kCFLBadArgument for a
  // name or description holding "&", CR or LF (the body unchanged).
  int EncodeBody();

  std::string_view Data() const {
    return m_data ? std::string_view(m_data.get(), m_dataLength) : std::string_view();
  }
  std::string_view Body() const {
    return m_body ? std::string_view(m_body.get(), m_bodyLength) : std::string_view();
  }

 private:
  std::unique_ptr<char[]> m_data;
  uint32_t m_dataLength = 0;
  std::unique_ptr<char[]> m_body;
  uint32_t m_bodyLength = 0;
};

class CFLCUSaveSchemeFileResponse final : public CFLXmlResponse<CFLCUSaveSchemeFileResponse, 1034> {
 public:
  uint32_t m_id = 0;  // the dbid the scheme was stored under

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired)};
};
