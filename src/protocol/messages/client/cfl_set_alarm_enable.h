// "SetAlarmEnable" (312): uploads the alarm scheme the user enabled to an
// alarm server. The body is the prefix "size=<n>&xml=" followed by the n
// bytes of the scheme document, unescaped; the document is borrowed from
// the caller and may pass the 8192 bytes of a text message.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLSetAlarmEnableRequest final
    : public CFLRoutineRequest<312, &CFLMessageRequest::EncodePresetBody,
                               &CFLMessage::DecodeFramingOnly> {
 public:
  // The caller's document; it must stay alive until the message is sent.
  const uint8_t* m_xml = nullptr;
  uint32_t m_size = 0;
  std::unique_ptr<char[]> m_bodyPrefix;
  uint32_t m_bodyPrefixLength = 0;

  // Takes the document (size bytes at xml, not copied) and builds the
  // prefix. 0; -1, and nothing changed, for a null document of a non-zero
  // size or when no memory is left.
  int EncodeBody(const uint8_t* xml, uint32_t size);
  // Request URI, content type 5, Content-Length = prefix + document. A body
  // below 8192 bytes goes into the message, so the output holds it whole;
  // a longer one the sender sends after the head (the output holds the
  // head only; its length less Content-Length): BodyPrefix(), then
  // Document(). Before any EncodeBody the body goes as the caller left it.
  // 0 or -1.
  int Encode() override;

  std::string_view BodyPrefix() const {
    return m_bodyPrefix ? std::string_view(m_bodyPrefix.get(), m_bodyPrefixLength)
                        : std::string_view();
  }
  std::string_view Document() const {
    return m_xml != nullptr ? std::string_view(reinterpret_cast<const char*>(m_xml), m_size)
                            : std::string_view();
  }
};

class CFLSetAlarmEnableResponse final : public CFLStrictResultResponse<312> {};
