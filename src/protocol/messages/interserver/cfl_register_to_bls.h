// "register" (38) and "unregister" (39): a functional server registers
// with a BLS and leaves it. The unregister request has no body.
#pragma once

#include "protocol/cfl_message_shape.h"

// Covers two exchanges: joining sends a form built from a field table and is answered with two
// required values, while leaving has no fields to send and is answered with a time alone. The
// request for leaving therefore names its encode and decode routines directly instead of supplying
// a table.
class CFLRegisterToBlsRequest final : public CFLFormRequest<CFLRegisterToBlsRequest, 38> {
 public:
  uint32_t m_type = 0;
  uint32_t m_id = 0;
  uint32_t m_capability = 0;
  uint32_t m_session = 0;
  // Sixteen times the room of m_marryip, which makes it the bulk of this object.
  char m_tcpAddr[1024] = {};
  char m_marryip[64] = {};
  uint32_t m_proxyPort = 0;  // a full 32-bit value, unlike other ports

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),           CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_capability>("capability"), CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_proxyPort>("proxyPort"), CFLFieldOf<&Self::m_marryip>("marryip"),
      CFLFieldOf<&Self::m_tcpAddr>("tcpAddr"),
  };
};

class CFLRegisterToBlsResponse final : public CFLXmlResponse<CFLRegisterToBlsResponse, 38> {
 public:
  uint32_t m_time = 0;
  uint32_t m_expires = 0;

  // Both values are marked required, so a peer that answers has to supply "expires" as well as
  // "time".
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_expires>("expires", kCFLFieldRequired),
      CFLFieldOf<&Self::m_time>("time", kCFLFieldRequired),
  };
};

class CFLUnregisterFromBlsRequest final
    : public CFLRoutineRequest<39, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeRaw> {};

class CFLUnregisterFromBlsResponse final : public CFLXmlResponse<CFLUnregisterFromBlsResponse, 39> {
 public:
  uint32_t m_time = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_time>("time", kCFLFieldRequired)};
};
