// Matrix control between servers: "startMatrix" (92) and "controlMatrix"
// (146) carry whatever body their sender set and are answered with a
// session; "stopMatrix" (91) and "closeMatrix" (96) carry forms. The close
// form sends its 32 output flags as one bit mask.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/interserver/cfl_session_answer.h"

class CFLMatrixStopRequest final : public CFLFormRequest<CFLMatrixStopRequest, 91> {
 public:
  uint32_t m_clientid = 0;
  char m_matrixId[64] = {};
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_matrixId>("matrixId"),
  };
};

class CFLMatrixStopResponse final : public CFLStrictResultResponse<91> {};

class CFLMatrixStartRequest final : public CFLFramingRequest<92> {};
class CFLMatrixStartResponse final : public CFLSessionOnlyResponse<92> {};

class CFLMatrixControlRequest final : public CFLFramingRequest<146> {};
class CFLMatrixControlResponse final : public CFLSessionOnlyResponse<146> {};

class CFLMatrixCloseRequest final : public CFLFormRequest<CFLMatrixCloseRequest, 96> {
 public:
  static constexpr size_t kOutputs = 32;

  uint32_t m_clientid = 0;
  char m_matrixId[64] = {};
  uint8_t m_output[kOutputs] = {};  // per output: closed when odd

  // Sends the flags as "output": bit i set for an odd flag i.
  int Encode() override {
    m_outputMask = MaskOfFlags();
    return CFLFormRequest::Encode();
  }
  // Every flag becomes its bit of the received mask (0 or 1); without an
  // "output" pair each keeps its lowest bit.
  int Decode(const char* text, int32_t length) override {
    m_outputMask = MaskOfFlags();
    const int used = CFLFormRequest::Decode(text, length);
    if (used > 0) {
      for (size_t i = 0; i < kOutputs; ++i) m_output[i] = static_cast<uint8_t>((m_outputMask >> i) & 1u);
    }
    return used;
  }

 private:
  uint32_t MaskOfFlags() const {
    uint32_t mask = 0;
    for (size_t i = 0; i < kOutputs; ++i) mask |= static_cast<uint32_t>(m_output[i] & 1u) << i;
    return mask;
  }

  uint32_t m_outputMask = 0;  // what travels

 public:
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_outputMask>("output"),
      CFLFieldOf<&Self::m_matrixId>("matrixId"),
  };
};

class CFLMatrixCloseResponse final : public CFLStrictResultResponse<96> {};
