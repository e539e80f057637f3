// "cuOrgMessage" (1028): a department changed. The reader takes the coding
// from "codeing", the key peers send, though the writer writes "coding":
// a body this class wrote reads back with an empty coding. A client
// unit's message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_unit_name_table.h"

class CFLCUOrgMessageRequest final : public CFLFormRequest<CFLCUOrgMessageRequest, 1028> {
 public:
  CFLCUOrgMessageRequest() { CFLMessage::m_unit = kCFLUnitClient; }

  // The department.
  uint32_t m_parentId = 0;
  uint32_t m_id = 0;
  char m_name[64] = {};
  char m_type[32] = {};
  char m_coding[64] = {};
  char m_encode[32] = {};
  char m_lastencode[32] = {};
  char m_parentencode[32] = {};
  char m_mem[400] = {};
  // What changed.
  uint32_t m_regionOpt = 0;
  uint32_t m_op = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_regionOpt>("regionOpt"),   CFLFieldOf<&Self::m_op>("op"),
      CFLFieldOf<&Self::m_parentId>("parentId"),     CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_name>("name"),             CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_encode>("encode"),         CFLFieldOf<&Self::m_mem>("mem"),
      CFLFieldOf<&Self::m_lastencode>("lastencode"), CFLFieldOf<&Self::m_parentencode>("parentencode"),
      CFLFieldOf<&Self::m_coding>("coding"),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_regionOpt>("regionOpt"),   CFLFieldOf<&Self::m_op>("op"),
      CFLFieldOf<&Self::m_parentId>("parentId"),     CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_name>("name"),             CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_encode>("encode"),         CFLFieldOf<&Self::m_mem>("mem"),
      CFLFieldOf<&Self::m_lastencode>("lastencode"), CFLFieldOf<&Self::m_parentencode>("parentencode"),
      CFLFieldOf<&Self::m_coding>("codeing"),
  };
};

class CFLCUOrgMessageResponse final : public CFLStrictResultResponse<1028> {};
