// Traffic server notices: "funNotifyPtsList" (251), whose form body the
// sender places, and "funNotifyPtsPictureInfo" (252), one captured vehicle
// with up to six picture paths.
//
// CFLResultAnswer is their answer, the single element "result". The
// client's "deletuserfile" answer is written the same way: it is
// CFLResultAnswer<its own class, 375> (reading "result" as optional there
// through its kReadFields).
#pragma once

#include "protocol/cfl_message_shape.h"

// Each message here keeps its values as members and pairs them with wire names in a static kFields
// table, while the base templates receive the class itself and its operation number. The list
// notice is the exception: it names two routines instead of a table. Both answers inherit m_result
// and its table from CFLResultAnswer, which passes Derived on to its own base, so that a derived
// class can still declare tables of its own.
template <class Derived, uint32_t Operation>
class CFLResultAnswer : public CFLXmlResponse<Derived, Operation> {
 public:
  uint32_t m_result = 0;

  // The member is named through CFLResultAnswer because the base depends on the template
  // parameters: an alias inherited from it, such as the Self used in the plain classes, would not
  // be found by unqualified lookup here.
  static constexpr CFLField kFields[] = {CFLFieldOf<&CFLResultAnswer::m_result>("result", kCFLFieldRequired)};
};

// Decoding fills no members, since the class has none; a receiver has to read the pairs from the
// body itself.
class CFLNotifyPtsListRequest final
    : public CFLRoutineRequest<251, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeRaw> {};

class CFLNotifyPtsListResponse final : public CFLResultAnswer<CFLNotifyPtsListResponse, 251> {};

class CFLNotifyPtsPictureInfoRequest final : public CFLFormRequest<CFLNotifyPtsPictureInfoRequest, 252> {
 public:
  char m_devid[50] = {};
  uint32_t m_devChnId = 0;
  char m_chnId[50] = {};
  char m_devName[50] = {};
  char m_devChnName[50] = {};
  char m_carNum[32] = {};
  uint32_t m_carNumType = 0;
  uint32_t m_carNumColor = 0;
  uint32_t m_carSpeed = 0;
  uint32_t m_carType = 0;
  uint32_t m_carColor = 0;
  uint32_t m_carLen = 0;
  uint32_t m_carDirect = 0;
  uint32_t m_wayId = 0;
  // The one 64-bit number of this message; it is listed through CFLFieldOf, not through
  // CFLTimeFieldOf as the times of the record file notice are.
  uint64_t m_captureTime = 0;
  uint32_t m_picGroupStoreID = 0;
  // Starts at 1, unlike the other numbers, so a sender that wants no storing has to set it to 0.
  uint32_t m_isNeedStore = 1;
  uint32_t m_isStored = 0;
  char m_captureOrg[50] = {};
  char m_optOrg[50] = {};
  char m_opteUser[50] = {};
  // 255 bytes, one fewer than each path buffer below; code that copies into it should use sizeof,
  // not 256.
  char m_optNote[255] = {};
  char m_img0Path[256] = {};
  char m_img1Path[256] = {};
  char m_img2Path[256] = {};
  char m_img3Path[256] = {};
  char m_img4Path[256] = {};
  char m_img5Path[256] = {};

  // The strings are the wire names and must stay as peers spell them, "opteUser" included; a
  // member can be renamed without changing the message.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_devChnId>("devChnId"),
      CFLFieldOf<&Self::m_chnId>("chnId"),
      CFLFieldOf<&Self::m_devName>("devName"),
      CFLFieldOf<&Self::m_devChnName>("devChnName"),
      CFLFieldOf<&Self::m_carNum>("carNum"),
      CFLFieldOf<&Self::m_carNumType>("carNumType"),
      CFLFieldOf<&Self::m_carNumColor>("carNumColor"),
      CFLFieldOf<&Self::m_carSpeed>("carSpeed"),
      CFLFieldOf<&Self::m_carType>("carType"),
      CFLFieldOf<&Self::m_carColor>("carColor"),
      CFLFieldOf<&Self::m_carLen>("carLen"),
      CFLFieldOf<&Self::m_carDirect>("carDirect"),
      CFLFieldOf<&Self::m_wayId>("wayId"),
      CFLFieldOf<&Self::m_captureTime>("captureTime"),
      CFLFieldOf<&Self::m_picGroupStoreID>("picGroupStoreID"),
      CFLFieldOf<&Self::m_isNeedStore>("isNeedStore"),
      CFLFieldOf<&Self::m_isStored>("isStored"),
      CFLFieldOf<&Self::m_captureOrg>("captureOrg"),
      CFLFieldOf<&Self::m_optOrg>("optOrg"),
      CFLFieldOf<&Self::m_opteUser>("opteUser"),
      CFLFieldOf<&Self::m_optNote>("optNote"),
      CFLFieldOf<&Self::m_img0Path>("img0Path"),
      CFLFieldOf<&Self::m_img1Path>("img1Path"),
      CFLFieldOf<&Self::m_img2Path>("img2Path"),
      CFLFieldOf<&Self::m_img3Path>("img3Path"),
      CFLFieldOf<&Self::m_img4Path>("img4Path"),
      CFLFieldOf<&Self::m_img5Path>("img5Path"),
  };
};

class CFLNotifyPtsPictureInfoResponse final : public CFLResultAnswer<CFLNotifyPtsPictureInfoResponse, 252> {};
