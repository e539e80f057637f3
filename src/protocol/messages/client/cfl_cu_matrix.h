// A video matrix (TV wall decoder): a source put on a screen window
// ("cuControlMatrix", 147), a matrix started ("cuStartMatrix", 90),
// stopped ("cuStopMatrix", 89) or closed on some of its outputs
// ("cuCloseMatrix", 95).
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_document_form.h"
#include "protocol/messages/client/cfl_cu_matrix_stop.h"

// The window's geometry, then the task text, which ends the body.
class CFLCUMatrixControlRequest final : public CFLDocumentRequest<CFLCUMatrixControlRequest, 147> {
 public:
  uint32_t m_clientid = 0;
  char m_matrixId[32] = {};
  uint32_t m_type = 0;
  uint32_t m_tvIndex = 0;
  uint32_t m_subTvIndex = 0;
  uint32_t m_splitNum = 0;
  float m_left = 0;
  float m_top = 0;
  float m_width = 0;
  float m_height = 0;
  uint32_t m_tvType = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),     CFLFieldOf<&Self::m_matrixId>("matrixId"),
      CFLFieldOf<&Self::m_type>("type"),             CFLFieldOf<&Self::m_tvIndex>("tvIndex"),
      CFLFieldOf<&Self::m_subTvIndex>("subTvIndex"), CFLFieldOf<&Self::m_splitNum>("splitNum"),
      CFLFieldOf<&Self::m_left>("left"),             CFLFieldOf<&Self::m_top>("top"),
      CFLFieldOf<&Self::m_width>("width"),           CFLFieldOf<&Self::m_height>("height"),
      CFLFieldOf<&Self::m_tvType>("tvType"),
  };
  static constexpr char kDocumentKey[] = "task";
};

class CFLCUMatrixControlResponse final : public CFLXmlResponse<CFLCUMatrixControlResponse, 147> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired)};
};

// Carries the framing only.
class CFLCUMatrixStartRequest final : public CFLFramingRequest<90> {};

class CFLCUMatrixStartResponse final : public CFLXmlResponse<CFLCUMatrixStartResponse, 90> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired)};
};

class CFLCUMatrixStopRequest final : public CFLFormRequest<CFLCUMatrixStopRequest, 89> {
 public:
  uint32_t m_clientid = 0;
  uint32_t m_session = 0;
  char m_matrixId[32] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_matrixId>("matrixId"),
  };
};

// The outputs to close travel as "output", a mask of 32 bits: bit i for
// output flag i (only bit 0 of a flag counts).
class CFLCUMatrixCloseRequest final : public CFLFormRequest<CFLCUMatrixCloseRequest, 95> {
 public:
  static constexpr int kOutputs = 32;

  uint32_t m_clientid = 0;
  char m_matrixId[32] = {};
  uint8_t m_output[kOutputs] = {};

 private:
  uint32_t m_outputMask = 0;  // what travels

 public:
  int Encode() override {
    m_outputMask = 0;
    for (int i = 0; i < kOutputs; ++i) m_outputMask |= static_cast<uint32_t>(m_output[i] & 1u) << i;
    return CFLFormRequest::Encode();
  }
  int Decode(const char* text, int32_t length) override {
    const int used = CFLFormRequest::Decode(text, length);
    if (used < 0) return used;
    for (int i = 0; i < kOutputs; ++i) m_output[i] = static_cast<uint8_t>((m_outputMask >> i) & 1u);
    return used;
  }

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_outputMask>("output"),
      CFLFieldOf<&Self::m_matrixId>("matrixId"),
  };
};
