// Cruise tracks of a camera, kept by the management server as documents:
// "cuLoadCruise" (76) fetches one, "cuSaveCruise" (77) stores one.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCULoadCruiseRequest final : public CFLFormRequest<CFLCULoadCruiseRequest, 76> {
 public:
  uint32_t m_clientid = 0;
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
  };
};

// The body is the form "xml=<document>", the document unescaped, and the
// answer carries no Content-Type.
class CFLCULoadCruiseResponse final : public CFLFramingResponse<76> {
 public:
  char m_xml[7168] = {};

  // 0, or -1 when the document does not fit the body.
  int Encode() override;
  // -1 for a bad message or a body shorter than its Content-Length. The
  // document is everything after the first "xml=" (trimmed, at most 7167
  // characters), so one holding "&" arrives whole; without the key the
  // field keeps its value. The bytes used.
  int Decode(const char* text, int32_t length) override;
};

// The document travels as one form value, so it cannot hold "&" (the
// encoder refuses it with kCFLBadArgument rather than send it cut).
class CFLCUSaveCruiseRequest final : public CFLFormRequest<CFLCUSaveCruiseRequest, 77> {
 public:
  uint32_t m_clientid = 0;
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  char m_cameraid[64] = {};
  char m_xml[7168] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"), CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_devid>("devid"),       CFLFieldOf<&Self::m_xml>("xml"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
  };
};

class CFLCUSaveCruiseResponse final : public CFLStrictResultResponse<77> {};
