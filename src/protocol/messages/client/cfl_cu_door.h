// Doors and access control: a door program (a time-bounded action on a
// door channel, to the power-environment server), the camera of a door,
// card authorisations on a door (set, get, delete), a card holder's
// information and the save of a door (card swipe) record.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"
#include "protocol/messages/client/cfl_record_list.h"

// "cuDoorProgram" (135): its values travel under "Params/DoorProgram".
class CFLCUDoorProgramRequest final : public CFLLargeRequest<135> {
 public:
  // The values are plain members; kItems binds them to their element names for both directions.
  uint32_t m_userId = 0;
  // The 64 bytes hold the device id, the "$", the channel index and the closing NUL, so the whole
  // text has room for 63 characters.
  char m_deviceId[64] = {};  // the door channel: "<device id>$<channel index>"
  uint32_t m_type = 0;       // the door action
  uint32_t m_startTime = 0;
  uint32_t m_endTime = 0;

  // Encoding and decoding both walk this one table, so a renamed or added item changes both sides
  // together. The names are case-sensitive XML names and start with a capital, unlike those of the
  // form messages below.
  static constexpr CFLItem kItems[] = {
      CFLItemOf<&CFLCUDoorProgramRequest::m_userId>("UserId"),
      CFLItemOf<&CFLCUDoorProgramRequest::m_deviceId>("DeviceId"),
      CFLItemOf<&CFLCUDoorProgramRequest::m_type>("Type"),
      CFLItemOf<&CFLCUDoorProgramRequest::m_startTime>("StartTime"),
      CFLItemOf<&CFLCUDoorProgramRequest::m_endTime>("EndTime"),
  };

  // Opens the "DoorProgram" node at the stream's current place, lets the item table write the five
  // values into it and steps back out.
  int EncodeParams(XmlStream& stream) override {
    stream.AddNode("DoorProgram");
    CFLRecordItems::Write(stream, this, kItems);
    // Leaves the stream at the level where the caller had it; without this, anything written next
    // would land inside "DoorProgram".
    stream.PopNode();
    return 0;
  }
  // Mirrors EncodeParams: the node name and the item table must stay the same in both, or a
  // request could not be read back.
  int DecodeParams(XmlStream& stream) override {
    stream.EnterNode("DoorProgram");
    CFLRecordItems::Read(stream, this, kItems);
    // Undoes the EnterNode above, so that the caller goes on reading from its own level.
    stream.PopNode();
    return 0;
  }
};

class CFLCUDoorProgramResponse final : public CFLStrictResultResponse<135> {};

// "cuQueryDoorCamera" (160).
class CFLCUQueryDoorCameraRequest final : public CFLFormRequest<CFLCUQueryDoorCameraRequest, 160> {
 public:
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_cameraid>("cameraid")};
};

class CFLCUQueryDoorCameraResponse final : public CFLWaitingXmlResponse<CFLCUQueryDoorCameraResponse, 160> {
 public:
  char m_cameraid[64] = {};

  // The same name as in the request, but marked required here: the answer is of no use without a
  // camera id.
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_cameraid>("cameraid", kCFLFieldRequired)};
};

// "cuSetDoorAuth" (164).
class CFLCUSetDoorAuthRequest final : public CFLFormRequest<CFLCUSetDoorAuthRequest, 164> {
 public:
  char m_doorID[64] = {};
  char m_cardID[64] = {};
  uint32_t m_tgID = 0;
  uint32_t m_status = 0;

  // Door and card travel first, under the same names as in the get and delete requests below, so
  // one pair of ids addresses the same authorisation in all three.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_doorID>("doorID"),
      CFLFieldOf<&Self::m_cardID>("cardID"),
      CFLFieldOf<&Self::m_tgID>("tgID"),
      CFLFieldOf<&Self::m_status>("status"),
  };
};

class CFLCUSetDoorAuthResponse final : public CFLStrictResultResponse<164> {};

// A door and a card: the body of the authorisation get and delete.
template <class Derived, uint32_t Operation>
class CFLDoorCardRequest : public CFLFormRequest<Derived, Operation> {
 public:
  char m_doorID[64] = {};
  char m_cardID[64] = {};

  // The members are named through the class itself, not through Self: the base depends on the
  // template parameters, so an unqualified Self would not be looked up in it. Each derived request
  // inherits the table unchanged and differs only in its operation number.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLDoorCardRequest::m_doorID>("doorID"),
      CFLFieldOf<&CFLDoorCardRequest::m_cardID>("cardID"),
  };
};

// "cuGetDoorAuth" (165): the answer lists the authorisations under
// "Params/DAList".
class CFLCUGetDoorAuthRequest final : public CFLDoorCardRequest<CFLCUGetDoorAuthRequest, 165> {};

// One authorisation, held as one "DAInfo" element of the answer's list. It has an item table
// rather than form fields because it is a part of a message and not a message of its own.
struct CFLDoorAuthInfo {
  int32_t m_tgId = 0;
  char m_tgName[128] = {};
  char m_subName[128] = {};
  int32_t m_weekDay = 0;
  char m_BT[64] = {};
  char m_ET[64] = {};
  int32_t m_HS = 0;

  static constexpr CFLItem kItems[] = {
      CFLItemOf<&CFLDoorAuthInfo::m_tgId>("tgId"),       CFLItemOf<&CFLDoorAuthInfo::m_tgName>("tgName"),
      CFLItemOf<&CFLDoorAuthInfo::m_subName>("subName"), CFLItemOf<&CFLDoorAuthInfo::m_weekDay>("weekDay"),
      CFLItemOf<&CFLDoorAuthInfo::m_BT>("BT"),           CFLItemOf<&CFLDoorAuthInfo::m_ET>("ET"),
      CFLItemOf<&CFLDoorAuthInfo::m_HS>("HS"),
  };
};

class CFLCUGetDoorAuthResponse final : public CFLLargeResponse<165> {
 public:
  std::vector<CFLDoorAuthInfo> m_authList;

  // Writes one "DAInfo" element per entry of m_authList under "DAList", each filled through
  // CFLDoorAuthInfo::kItems.
  int EncodeParams(XmlStream& stream) override {
    CFLRecordItems::WriteList(stream, "DAList", "DAInfo", m_authList, CFLDoorAuthInfo::kItems);
    return 0;
  }
  // Uses the same list name, element name and item table as EncodeParams; change them only
  // together. The result is 0 whatever the number of entries read.
  int DecodeParams(XmlStream& stream) override {
    CFLRecordItems::ReadList(stream, "DAList", "DAInfo", &m_authList, CFLDoorAuthInfo::kItems);
    return 0;
  }
};

// "cuDelDoorAuth" (166).
class CFLCUDelDoorAuthRequest final : public CFLDoorCardRequest<CFLCUDelDoorAuthRequest, 166> {};

class CFLCUDelDoorAuthResponse final : public CFLStrictResultResponse<166> {};

// "cuQueryCarInfo" (161): a card holder's information, by camera id.
class CFLCUQueryCarInfoRequest final : public CFLFormRequest<CFLCUQueryCarInfoRequest, 161> {
 public:
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_cameraid>("cameraid")};
};

class CFLCUQueryCarInfoResponse final : public CFLWaitingXmlResponse<CFLCUQueryCarInfoResponse, 161> {
 public:
  char m_name[64] = {};
  uint32_t m_gender = 0;
  char m_department[64] = {};
  char m_mobile[64] = {};
  char m_phone[64] = {};
  // The remark and the url have 1024 bytes each here, while the door record below gives 256 to its
  // remark and to each url. A text of 300 characters therefore fits in this answer but not in that
  // record.
  char m_remark[1024] = {};
  char m_url[1024] = {};

  // Every field is marked required, the remark and the url included, so a sender has to name all
  // seven even for a holder who has no value for some of them.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_name>("name", kCFLFieldRequired),
      CFLFieldOf<&Self::m_gender>("gender", kCFLFieldRequired),
      CFLFieldOf<&Self::m_department>("department", kCFLFieldRequired),
      CFLFieldOf<&Self::m_mobile>("mobile", kCFLFieldRequired),
      CFLFieldOf<&Self::m_phone>("phone", kCFLFieldRequired),
      CFLFieldOf<&Self::m_remark>("remark", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
  };
};

// "cuSaveCarInfo" (162): a door record. The two 64-bit values travel as
// their low 32 bits.
class CFLCUSaveCarInfoRequest final : public CFLFormRequest<CFLCUSaveCarInfoRequest, 162> {
 public:
  char m_doorID[64] = {};
  char m_doorName[64] = {};
  char m_orgCode[2048] = {};
  char m_orgName[64] = {};
  // Room for 31 characters and the NUL, where the authorisation messages above have room for 63.
  char m_cardID[32] = {};
  char m_swipeName[64] = {};
  uint64_t m_time = 0;
  char m_username[64] = {};
  uint32_t m_open = 0;
  uint64_t m_operation = 0;
  char m_url[256] = {};
  char m_url2[256] = {};
  char m_url3[256] = {};
  char m_url4[256] = {};
  char m_remark[256] = {};

  // "time" and "operation" go through CFLTimeFieldOf, which is what cuts them to 32 bits; the
  // other fields use the plain form. A value of 4294967301 (2 to the 32nd plus 5) travels as 5, so
  // the upper half cannot be recovered by the receiver.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_doorID>("doorID"),       CFLFieldOf<&Self::m_doorName>("doorName"),
      CFLFieldOf<&Self::m_orgCode>("orgCode"),     CFLFieldOf<&Self::m_orgName>("orgName"),
      CFLFieldOf<&Self::m_cardID>("cardID"),       CFLFieldOf<&Self::m_swipeName>("swipeName"),
      CFLTimeFieldOf<&Self::m_time>("time"),       CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_open>("open"),           CFLTimeFieldOf<&Self::m_operation>("operation"),
      CFLFieldOf<&Self::m_url>("url"),             CFLFieldOf<&Self::m_url2>("url2"),
      CFLFieldOf<&Self::m_url3>("url3"),           CFLFieldOf<&Self::m_url4>("url4"),
      CFLFieldOf<&Self::m_remark>("remark"),
  };
};

class CFLCUSaveCarInfoResponse final : public CFLStrictResultResponse<162> {};
