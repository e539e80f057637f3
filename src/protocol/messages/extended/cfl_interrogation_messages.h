// Interrogation records: "queryInterrogationCase" (2004),
// "interrogationCase" (2005), "interrogationPerson" (2006) and
// "interrogationInfo" (2007). Every pair of these forms, the last one too,
// ends in "&"; numbers come first, then texts. The query's answer is a
// large message whose data block is the result.
#pragma once

#include <string>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"

class CFLCUQueryInterrogationCaseInfoRequest final
    : public CFLFormRequest<CFLCUQueryInterrogationCaseInfoRequest, 2004> {
 public:
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  char m_caseId[32] = {};
  char m_interrogateName[32] = {};
  char m_caseName[32] = {};
  char m_interrogateType[64] = {};
  char m_interrogateDep[32] = {};
  char m_interrogateAddr[32] = {};
  char m_caseUnderTaker[32] = {};
  char m_caseReason[256] = {};
  char m_interrogatePerson[32] = {};
  uint32_t m_dbOperator = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_dbOperator>("dbOperator"),
      CFLFieldOf<&Self::m_caseId>("caseId"),
      CFLFieldOf<&Self::m_interrogateName>("interrogateName"),
      CFLFieldOf<&Self::m_caseName>("caseName"),
      CFLFieldOf<&Self::m_interrogateType>("interrogateType"),
      CFLFieldOf<&Self::m_interrogateDep>("interrogateDep"),
      CFLFieldOf<&Self::m_interrogateAddr>("interrogateAddr"),
      CFLFieldOf<&Self::m_caseUnderTaker>("caseUnderTaker"),
      CFLFieldOf<&Self::m_caseReason>("caseReason"),
      CFLFieldOf<&Self::m_interrogatePerson>("interrogatePerson"),
  };
};

class CFLCUQueryInterrogationCaseInfoResponse final : public CFLLargeResponse<2004> {};

class CFLCUSaveInterrogationCaseInfoRequest final
    : public CFLFormRequest<CFLCUSaveInterrogationCaseInfoRequest, 2005> {
 public:
  uint32_t m_id = 0;
  char m_caseId[32] = {};
  char m_caseName[32] = {};
  char m_caseReason[256] = {};
  char m_caseDep[32] = {};
  char m_caseUnderTaker[32] = {};
  char m_caseRemark[256] = {};
  uint32_t m_dbOperator = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_dbOperator>("dbOperator"),
      CFLFieldOf<&Self::m_caseId>("caseId"),
      CFLFieldOf<&Self::m_caseName>("caseName"),
      CFLFieldOf<&Self::m_caseReason>("caseReason"),
      CFLFieldOf<&Self::m_caseDep>("caseDep"),
      CFLFieldOf<&Self::m_caseUnderTaker>("caseUnderTaker"),
      CFLFieldOf<&Self::m_caseRemark>("caseRemark"),
  };
};

class CFLCUSaveInterrogationCaseInfoResponse final : public CFLFramingResponse<2005> {};

class CFLCUSaveInterrogationPersonInfoRequest final
    : public CFLFormRequest<CFLCUSaveInterrogationPersonInfoRequest, 2006> {
 public:
  uint32_t m_id = 0;
  char m_caseId[32] = {};
  char m_name[32] = {};
  uint32_t m_age = 0;
  int8_t m_sex = 0;
  char m_type[32] = {};
  uint32_t m_dbOperator = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),         CFLFieldOf<&Self::m_age>("age"),
      CFLFieldOf<&Self::m_sex>("sex"),       CFLFieldOf<&Self::m_dbOperator>("dbOperator"),
      CFLFieldOf<&Self::m_caseId>("caseId"), CFLFieldOf<&Self::m_name>("name"),
      CFLFieldOf<&Self::m_type>("type"),
  };
};

class CFLCUSaveInterrogationPersonInfoResponse final : public CFLFramingResponse<2006> {};

// The electronic note is held whole; "elecNoteLen" travels as the size of
// its buffer (its length and the NUL) and is taken from the note read, not
// from the peer's number, so the two never disagree.
class CFLCUSaveInterrogationInfoRequest final : public CFLFormRequest<CFLCUSaveInterrogationInfoRequest, 2007> {
 public:
  uint32_t m_id = 0;
  char m_caseId[32] = {};
  uint32_t m_interrogateSeq = 0;
  char m_interrogateType[64] = {};
  char m_interrogateAddr[32] = {};
  char m_interrogateName[32] = {};
  char m_interrogateDep[32] = {};
  char m_interrogatePerson[32] = {};
  char m_notePerson[32] = {};
  char m_recordPerson[32] = {};
  char m_cdId[32] = {};
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  std::string m_elecNote;
  uint32_t m_elecNoteLen = 1;
  uint32_t m_interrogateRoomId = 0;
  uint32_t m_dbOperator = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_interrogateSeq>("interrogateSeq"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_elecNoteLen>("elecNoteLen"),
      CFLFieldOf<&Self::m_interrogateRoomId>("interrogateRoomId"),
      CFLFieldOf<&Self::m_dbOperator>("dbOperator"),
      CFLFieldOf<&Self::m_caseId>("caseId"),
      CFLFieldOf<&Self::m_interrogateType>("interrogateType"),
      CFLFieldOf<&Self::m_interrogateAddr>("interrogateAddr"),
      CFLFieldOf<&Self::m_interrogateName>("interrogateName"),
      CFLFieldOf<&Self::m_interrogateDep>("interrogateDep"),
      CFLFieldOf<&Self::m_interrogatePerson>("interrogatePerson"),
      CFLFieldOf<&Self::m_notePerson>("notePerson"),
      CFLFieldOf<&Self::m_recordPerson>("recordPerson"),
      CFLFieldOf<&Self::m_cdId>("cdId"),
      CFLFieldOf<&Self::m_elecNote>("elecNote"),
  };

  int Encode() override {
    m_elecNoteLen = static_cast<uint32_t>(m_elecNote.size() + 1);
    return CFLFormRequest::Encode();
  }
  int Decode(const char* text, int32_t length) override {
    const int used = CFLFormRequest::Decode(text, length);
    m_elecNoteLen = static_cast<uint32_t>(m_elecNote.size() + 1);
    return used;
  }
};

class CFLCUSaveInterrogationInfoResponse final : public CFLFramingResponse<2007> {};
