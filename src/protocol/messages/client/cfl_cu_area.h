// The map areas of the management server: area documents (load, save,
// delete), the relation between devices and areas (load, save, modify) and
// the points of one area. The answers that carry a document keep it raw;
// the client module reads it with DecodeBody ("size" and "xml").
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_document_answer.h"
#include "protocol/messages/client/cfl_document_form.h"

// "cuLoadAreaInfo" (1010).
class CFLCUGetAreaInfoRequest final : public CFLFormRequest<CFLCUGetAreaInfoRequest, 1010> {
 public:
  uint32_t m_type = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_type>("type")};
};

class CFLCUGetAreaInfoResponse final : public CFLFramingResponse<1010>, public CFLDocumentAnswer {};

// "cuGetDeviceAreaRelation" (1013): the body is the single "useless" pair.
class CFLCUGetDeviceAreaRequest final
    : public CFLRoutineRequest<1013, &CFLMessageRequest::EncodeUselessOnly, &CFLMessageRequest::DecodeUselessOnly> {};

class CFLCUGetDeviceAreaResponse final : public CFLFramingResponse<1013>, public CFLDocumentAnswer {};

// "cuGetAreaPoints" (1016).
class CFLCUGetAreaPointsRequest final : public CFLFormRequest<CFLCUGetAreaPointsRequest, 1016> {
 public:
  uint32_t m_id = 0;  // the area

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetAreaPointsResponse final : public CFLFramingResponse<1016>, public CFLDocumentAnswer {};

// "cuDeleteAreaInfo" (1012): the client module writes the area's number
// followed by "$".
class CFLCUDeleteAreaInfoRequest final : public CFLFormRequest<CFLCUDeleteAreaInfoRequest, 1012> {
 public:
  char m_id[1024] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUDeleteAreaInfoResponse final : public CFLXmlResponse<CFLCUDeleteAreaInfoResponse, 1012> {
 public:
  char m_id[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLUselessField(),
      CFLFieldOf<&Self::m_id>("id"),
  };
};

// "cuSaveAreaInfo" (1011): the area's values, then its document.
class CFLCUSaveAreaInfoRequest final : public CFLDocumentRequest<CFLCUSaveAreaInfoRequest, 1011> {
 public:
  uint32_t m_id = 0;  // 0 for a new area
  uint32_t m_type = 0;
  char m_attribute[32] = {};
  char m_name[64] = {};
  uint32_t m_speed = 0;
  uint32_t m_carLimit = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),   CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_attribute>("attribute"), CFLFieldOf<&Self::m_name>("name"),
      CFLFieldOf<&Self::m_speed>("speed"), CFLFieldOf<&Self::m_carLimit>("carLimit"),
      CFLDocumentLengthField("count"),
  };
  static constexpr char kDocumentKey[] = "data";
};

// The stored area's id.
class CFLCUSaveAreaInfoResponse final : public CFLXmlResponse<CFLCUSaveAreaInfoResponse, 1011> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired)};
};

// "cuSaveDeviceAreaRelation" (1014): the body is the sender's.
class CFLCUSaveDevAreaRelationRequest final : public CFLFramingRequest<1014> {};

class CFLCUSaveDevAreaRelationResponse final : public CFLStrictResultResponse<1014> {};

// "cuModifyDevAreaInfos" (1015): the count-data body "count=N&data=D".
class CFLCUModifyDevAreaRelationRequest final : public CFLDocumentRequest<CFLCUModifyDevAreaRelationRequest, 1015> {
 public:
  static constexpr CFLField kFields[] = {CFLDocumentLengthField("count")};
  static constexpr char kDocumentKey[] = "data";
};

class CFLCUModifyDevAreaRelationResponse final : public CFLStrictResultResponse<1015> {};
