// "cuCameraOperation" (75): zoom, focus, iris and the other lens operations
// of a camera, sent to its device server. The answer names the client that
// holds the camera and its level; the other camera-control answers share
// that answer's shape (CFLCameraControlAnswer).
#pragma once

#include "protocol/cfl_message_shape.h"

// The answer of the camera-control requests and of several device
// operations: "clientname" and "level" of the user who holds the camera,
// then "useless", which a reader requires. Each names its code and the
// reader it uses.
template <uint32_t Operation, uint32_t AlsoServes = Operation, auto DecodeRoutine = &CFLFieldCodec::DecodeXml>
class CFLCameraControlAnswer
    : public CFLXmlResponse<CFLCameraControlAnswer<Operation, AlsoServes, DecodeRoutine>, Operation, AlsoServes,
                            DecodeRoutine> {
  using Answer = CFLCameraControlAnswer;

 public:
  char m_clientname[64] = {};
  uint8_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Answer::m_clientname>("clientname"),
      CFLFieldOf<&Answer::m_level>("level"),
      CFLUselessField(kCFLFieldRequired),
  };
};

class CFLCUCameraOperationRequest final : public CFLFormRequest<CFLCUCameraOperationRequest, 75> {
 public:
  uint32_t m_clientid = 0;
  char m_id[64] = {};  // the camera's channel id
  uint8_t m_operation = 0;
  uint8_t m_type = 0;
  uint8_t m_step = 0;  // speed or step
  uint32_t m_channelno = 0;
  char m_cameraid[64] = {};
  uint32_t m_stop = 0;
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_operation>("operation"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_step>("step"),
      CFLFieldOf<&Self::m_extend>("extend"),
      CFLFieldOf<&Self::m_stop>("stop"),
  };
};

class CFLCUCameraOperationResponse final : public CFLCameraControlAnswer<75> {};
