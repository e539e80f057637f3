// Codes of the HTTP-style text message: method, protocol, content type.
#pragma once

#include <cstdint>
#include <string_view>

enum HTTPMethod : int32_t {
  kHTTPMethodNone = -1,
  kHTTPMethodGet = 0,
  kHTTPMethodPut = 1,
  kHTTPMethodPost = 2,
  kHTTPMethodOptions = 5,
  kHTTPMethodUnrecognised = 7,
  kHTTPMethodOther = 9,  // DELETE, CONNECT and TRACE: read, never written
  kHTTPMethodInvite = 11,
  kHTTPMethodAck = 12,
  kHTTPMethodBye = 13,
  kHTTPMethodInfo = 14,
  kHTTPMethodRegister = 15,
  kHTTPMethodDescribe = 22,
  kHTTPMethodAnnounce = 23,
  kHTTPMethodSetup = 24,
  kHTTPMethodPlay = 25,
  kHTTPMethodPause = 26,
  kHTTPMethodTeardown = 27,
  kHTTPMethodGetParameter = 28,
  kHTTPMethodSetParameter = 29,
  kHTTPMethodRedirect = 30,
  kHTTPMethodRecord = 31,
};

enum HTTPProtocol : int32_t {
  kHTTPProtocolHttp = 1,  // "HTTP/1.1"
  kHTTPProtocolSip = 2,   // "SIP/2.0"
  kHTTPProtocolRtsp = 3,  // "RTSP/1.0"
};

enum HTTPContentType : int32_t {
  kHTTPContentNone = -1,  // none, or the custom text
  kHTTPContentCustom = 0,  // the custom text, always written
  kHTTPContentXml = 1,
  kHTTPContentSdp = 2,
  kHTTPContentHttp = 3,
  kHTTPContentHtml = 4,
  kHTTPContentOctetStream = 5,
  kHTTPContentJpeg = 6,
};

// The wire text of a content-type code 1 to 6; empty for any other code.
std::string_view HTTPContentTypeText(int32_t code);
// The protocol text of codes 1 to 3; empty for any other code.
std::string_view HTTPProtocolText(int32_t code);

// A status line carries three digits; anything else (the decoder saturates
// an overlong number) is no status, and would overflow a reply code built on
// it.
constexpr bool IsHTTPStatusCode(int32_t status) { return status >= 100 && status <= 999; }
constexpr bool IsHTTPSuccess(int32_t status) { return status >= 200 && status <= 299; }
