// The web cascade posts: organisations, devices, channel owners and linked
// devices carried to a cascaded platform's web service (see
// cfl_web_post.h). The delete and owner-change posts write their own
// forms; the others carry the sender's body. The class names are the
// platform's own.
#pragma once

#include "protocol/messages/extended/cfl_web_post.h"

inline constexpr char kWebAddAllOrgPath[] = "/admin/cascade_addAllOrg.action";
inline constexpr char kWebAddOrgPath[] = "/admin/cascade_addOrg.action";
inline constexpr char kWebAddAllDevPath[] = "/admin/cascade_addAllDev.action";
inline constexpr char kWebAddDevPath[] = "/admin/cascade_addDev.action";
inline constexpr char kWebModifyOrgPath[] = "/admin/cascade_modifyOrg.action";
inline constexpr char kWebDeleteOrgPath[] = "/admin/cascade_deleteOrg.action";
inline constexpr char kWebModifyDevPath[] = "/admin/cascade_modifyDev.action";
inline constexpr char kWebDeleteDevPath[] = "/admin/cascade_deleteDev.action";
inline constexpr char kWebChangeChnOwerPath[] = "/admin/cascade_changeChnOwer.action";
inline constexpr char kWebLinkedResourcePath[] = "/admin/cascade_linkedResource.action";
inline constexpr char kWebAddAllLinkedDevPath[] = "/admin/cascade_addAllLinkedDev.action";
inline constexpr char kWebAddLinkedDevPath[] = "/admin/cascade_addLinkedDev.action";
inline constexpr char kWebModifyLinkedDevPath[] = "/admin/cascade_modifyLinkedDev.action";
inline constexpr char kWebDeleteLinkedDevPath[] = "/admin/cascade_deleteLinkedDev.action";

// For a preset post the sender fills the body before Encode, which adds only the URI, the content
// type and the framing.
class CFLWebAddALLOrganizationRequest final : public CFLWebPresetRequest<360, kWebAddAllOrgPath> {};
// Decode copies at most 15 characters of the answer into m_result and does not interpret them; a
// longer answer is cut without an error.
class CFLWebAddALLOrganizationResponse final : public CFLWebResultResponse<360> {};

class CFLWebAddOrganizationRequest final : public CFLWebPresetRequest<361, kWebAddOrgPath> {};
class CFLWebAddOrganizationResponse final : public CFLWebResultResponse<361> {};

class CFLWebAddAllDeviceRequest final : public CFLWebPresetRequest<362, kWebAddAllDevPath> {};
class CFLWebAddAllDeviceResponse final : public CFLWebResultResponse<362> {};

class CFLWebAddDeviceRequest final : public CFLWebPresetRequest<363, kWebAddDevPath> {};
class CFLWebAddDeviceResponse final : public CFLWebResultResponse<363> {};

class CFLWebModifyOrganizationRequest final : public CFLWebPresetRequest<364, kWebModifyOrgPath> {};
class CFLWebModifyOrganizationResponse final : public CFLWebResultResponse<364> {};

// Encode builds this body from kFields, so a body placed by the sender is overwritten.
class CFLWebDeleteOrganizationRequest final
    : public CFLWebFormRequest<CFLWebDeleteOrganizationRequest, 365, kWebDeleteOrgPath> {
 public:
  uint32_t m_sessionId = 0;
  uint32_t m_domainId = 0;
  // Percent-encoding can triple a value: 100 commas become 300 characters of "%2C". The encoded
  // form, not this array, decides whether Encode succeeds.
  char m_orgCode[4096] = {};

  // The table order is the order in the body: session 7, domain 2 and code "A,B" give
  // "sessionId=7&domainId=2&orgCode=A%2CB".
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_sessionId>("sessionId"),
      CFLFieldOf<&Self::m_domainId>("domainId"),
      CFLFieldOf<&Self::m_orgCode>("orgCode"),
  };
};
class CFLWebDeleteOrganizationResponse final : public CFLWebResultResponse<365> {};

class CFLWebModifyDeviceRequest final : public CFLWebPresetRequest<366, kWebModifyDevPath> {};
class CFLWebModifyDeviceResponse final : public CFLWebResultResponse<366> {};

class CFLWebDeleteDeviceRequest final : public CFLWebFormRequest<CFLWebDeleteDeviceRequest, 367, kWebDeleteDevPath> {
 public:
  uint32_t m_sessionId = 0;
  uint32_t m_domainId = 0;
  char m_deviceCode[4096] = {};

  // The domain comes first here, unlike in the organization delete, and the declaration order of
  // the members has no effect: "domainId=2&sessionId=7&deviceCode=...".
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_domainId>("domainId"),
      CFLFieldOf<&Self::m_sessionId>("sessionId"),
      CFLFieldOf<&Self::m_deviceCode>("deviceCode"),
  };
};
class CFLWebDeleteDeviceResponse final : public CFLWebResultResponse<367> {};

class CFLWebChangeChnOwerRequest final
    : public CFLWebFormRequest<CFLWebChangeChnOwerRequest, 368, kWebChangeChnOwerPath> {
 public:
  uint32_t m_sessionId = 0;
  uint32_t m_domainId = 0;
  // Text, although the key names an id, so it is percent-encoded like the codes above.
  char m_channelId[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_domainId>("domainId"),
      CFLFieldOf<&Self::m_sessionId>("sessionId"),
      CFLFieldOf<&Self::m_channelId>("channelId"),
  };
};
class CFLWebChangeChnOwerResponse final : public CFLWebResultResponse<368> {};

class CFLWebLinkedResourceRequest final : public CFLWebPresetRequest<2016, kWebLinkedResourcePath> {};
// The one answer here without m_result: it is decoded raw, and its reader takes the whole body
// from the HTTP message instead of 15 characters.
class CFLWebLinkedResourceResponse final
    : public CFLRoutineResponse<2016, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};

class CFLWebAddAllLinkedDeviceRequest final : public CFLWebPresetRequest<2017, kWebAddAllLinkedDevPath> {};
class CFLWebAddAllLinkedDeviceResponse final : public CFLWebResultResponse<2017> {};

class CFLWebAddLinkedDeviceRequest final : public CFLWebPresetRequest<2018, kWebAddLinkedDevPath> {};
class CFLWebAddLinkedDeviceResponse final : public CFLWebResultResponse<2018> {};

class CFLWebModifyLinkedDeviceRequest final : public CFLWebPresetRequest<2019, kWebModifyLinkedDevPath> {};
class CFLWebModifyLinkedDeviceResponse final : public CFLWebResultResponse<2019> {};

// Takes the sender's body, unlike the organization and device deletes, so the sender must
// percent-encode the values itself.
class CFLWebDeleteLinkedDeviceRequest final : public CFLWebPresetRequest<2020, kWebDeleteLinkedDevPath> {};
class CFLWebDeleteLinkedDeviceResponse final : public CFLWebResultResponse<2020> {};
