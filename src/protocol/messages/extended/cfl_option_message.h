// "cuOption" (2023): a command to a device server, or a report from one,
// as an option document (CFLOption) in the body, content type text/xml.
// Each message owns its option.
#pragma once

#include <memory>

#include "protocol/cfl_message.h"
#include "protocol/messages/extended/cfl_option.h"

class CFLOptionRequest final : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = 2023;
  static constexpr uint32_t kAlsoServes = 2023;

  CFLOptionRequest();

  // Null only when it could not be allocated.
  CFLOption* Option() { return m_option.get(); }

  // Request URI and the document as the body (none for an empty name). 0;
  // -1 without an option, or for a document that does not fit in 8191
  // characters (a cut document would not parse).
  int Encode() override;
  // Framing and a complete body (-1 otherwise), then the document into the
  // option. The bytes used; -1 without an option.
  int Decode(const char* text, int32_t length) override;

 private:
  std::unique_ptr<CFLOption> m_option;
};

class CFLOptionResponse final : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = 2023;
  static constexpr uint32_t kAlsoServes = 2023;

  CFLOptionResponse();

  CFLOption* Option() { return m_option.get(); }

  // The document as the body. 0; -1 as the request's.
  int Encode() override;
  // Framing (-1; -2 while a body below 8192 bytes is short), then the
  // document into the option. A body of 8192 bytes or more is gathered by
  // the stream parser: the session reads it with Option()->FromXml, not
  // this decoder, which would see only its first part. The bytes used; -1
  // without an option.
  int Decode(const char* text, int32_t length) override;

 private:
  std::unique_ptr<CFLOption> m_option;
};
