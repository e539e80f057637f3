// Bodies of the general commands (2 to 12): session, device tree, user files,
// configuration, clock permission, operation log and menu rights.
#pragma once

#include <cstdint>
#include <vector>

#include "base/d_wipe.h"
#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

class LoginMsg : public QOVRACBMessage {
 public:
  ~LoginMsg() override { orb::DWipeReleased(m_password); }
  int32_t m_userId = 0;  // out: the management server's id of the user
  char m_serverIp[46] = {};
  int32_t m_port = 0;
  char m_userName[64] = {};
  char m_password[64] = {};  // never logged
};

class LogoutMsg : public QOVRACBMessage {};

class GetGroupMsg : public QOVRACBMessage {
 public:
  int32_t m_flag = 0;
  int32_t m_level = 0;  // -1: all levels
  char m_coding[256] = {};
  // Kept by the management-server module while the parts of the answer arrive.
  int32_t m_pendingParts = 0;
  int32_t m_orgReceived = 0;
};

// Change types of an organisation-change notice, as the host's device-change
// callback hears them too. The text holds items joined by ","; the fields of
// an item are joined by "$".
enum OrgChangeType : int32_t {
  kOrgChangeDevicesAdded = 1,         // "device id$coding": added to the department
  kOrgChangeDevicesMoved = 2,         // "device id$new coding$old coding"
  kOrgChangeDevicesRemoved = 3,       // "device id$coding"
  kOrgChangeDepartmentsAdded = 4,     // department codings
  kOrgChangeDepartmentsModified = 5,  // department codings
  kOrgChangeDepartmentsRemoved = 6,   // department codings
};

class OrgChangeMsg : public QOVRACBMessage {
 public:
  int32_t m_changeType = 0;
  char m_text[4096] = {};
  bool m_notify = false;
  int32_t m_pendingParts = 0;
  int32_t m_orgRequests = 0;
};

class CmsCloseMsg : public QOVRACBMessage {};

class GetOwnerFileMsg : public QOVRACBMessage {
 public:
  char m_fileName[256] = {};
  DataBlock m_data;  // out: the file's content
};

class SaveOwnerFileMsg : public QOVRACBMessage {
 public:
  int32_t m_type = 0;
  char m_fileName[256] = {};
  DataBlock m_data;
  uint32_t m_tvWallId = 0;
  uint32_t m_taskId = 0;
  char m_description[256] = {};
};

class GetConfigInfoMsg : public QOVRACBMessage {
 public:
  int32_t m_configType = 0;  // 0: the electronic-map server
  char m_address[4096] = {};
  int32_t m_port = 0;
};

class SetSyncTimeMsg : public QOVRACBMessage {
 public:
  bool m_allow = true;
};

class SaveOptLogMsg : public QOVRACBMessage {
 public:
  int32_t m_type = 0;
  char m_channelId[64] = {};
  int64_t m_time = 0;
  char m_message[1024] = {};
};

class GetMenuRightMsg : public QOVRACBMessage {
 public:
  std::vector<int32_t> m_rights;  // out: the menu types the user may open
};

}  // namespace Qovra
