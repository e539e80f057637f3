// "addCamera" (4) and "deleteCamera" (5): a camera is added with its
// device's address, account and stream options and answered with a URL and
// a camera session; it is deleted by that session. The device account
// travels as the protocol requires: never log the body; the password is
// wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLAddCameraRequest final : public CFLFormRequest<CFLAddCameraRequest, 4> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_devtype = 0;
  char m_devip[64] = {};
  uint16_t m_devport = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};
  uint32_t m_streamtype = 0;
  uint32_t m_prot = 0;
  uint32_t m_keyframe = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;
  char m_regid[128] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),     CFLFieldOf<&Self::m_devip>("devip"),
      CFLFieldOf<&Self::m_devport>("devport"),       CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_username>("username"),     CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"), CFLFieldOf<&Self::m_prot>("prot"),
      CFLFieldOf<&Self::m_keyframe>("keyframe"),     CFLFieldOf<&Self::m_url>("url"),
      CFLFieldOf<&Self::m_token>("token"),           CFLFieldOf<&Self::m_regid>("regid"),
  };

  ~CFLAddCameraRequest() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }
};

class CFLAddCameraResponse final : public CFLXmlResponse<CFLAddCameraResponse, 4> {
 public:
  char m_url[1024] = {};
  uint32_t m_cameraSessionId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_cameraSessionId>("cameraSessionId", kCFLFieldRequired),
      CFLUselessField(),
  };
};

class CFLDeleteCameraRequest final : public CFLFormRequest<CFLDeleteCameraRequest, 5> {
 public:
  uint32_t m_cameraSessionId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraSessionId>("cameraSessionId"),
      CFLUselessField(),
  };
};

class CFLDeleteCameraResponse final : public CFLLenientResultResponse<5> {};
