/*
 * Turns the host's login, group, file, configuration, time-sync, log and menu-right calls into
 * requests for the management-server module, kModuleCms. A sending method first refuses what it
 * cannot use with -1, then hands Send a command id, a body type and a lambda that fills that body.
 * Login needs a state without a session, while the other requests except Logout need one, so a
 * login has to come before them. GetDGroupParser and NoOperation send nothing and answer directly.
 */
#include "core/qovra_general_impl.h"

#include "base/d_logger.h"
#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {
constexpr char kLogModule[] = "QOVRAGeneral";
}  // namespace

int32_t QOVRAGeneral::Login(const char* address, int32_t port, const char* user,
                            const char* password) {
  // Pointers are tested before the session, so a null argument is logged as a parameter error even
  // while logged in.
  if (address == nullptr || user == nullptr || password == nullptr) {
    ORB_LOG_ERROR(kLogModule, "login param error");
    return -1;
  }
  if (m_entity->IsCmsLoggedIn()) {
    ORB_LOG_ERROR(kLogModule, "login error, already logined");
    return -1;
  }
  // The lambda captures the arguments by reference, so it may only run before this method returns;
  // storing it for later would leave dangling references.
  return Send<LoginMsg>(kCmdLogin, kModuleCms, [&](LoginMsg& b) {
    orb::DFieldCopy(b.m_serverIp, address);
    b.m_port = port;
    orb::DFieldCopy(b.m_userName, user);
    orb::DFieldCopy(b.m_password, password);
    return true;
  });
}

int32_t QOVRAGeneral::Logout() {
  // Not refused while logged out: during an automatic re-login only the
  // management-server client can end the cycle, and it answers the logout.
  return Send<LogoutMsg>(kCmdLogout, kModuleCms, [](LogoutMsg&) { return true; });
}

int32_t QOVRAGeneral::GetGroup(const char* coding, int32_t flag, int32_t level) {
  if (coding == nullptr || IsLoginMissing()) return -1;
  return Send<GetGroupMsg>(kCmdGetGroup, kModuleCms, [&](GetGroupMsg& b) {
    b.m_flag = flag;
    b.m_level = level;
    orb::DFieldCopy(b.m_coding, coding);
    return true;
  });
}

DGP::DGroupParser* QOVRAGeneral::GetDGroupParser() { return m_services->GetMainGroupParser(); }

int32_t QOVRAGeneral::GetOwnerFile(const char* fileName) {
  if (fileName == nullptr || IsLoginMissing()) return -1;
  return Send<GetOwnerFileMsg>(kCmdGetOwnerFile, kModuleCms, [&](GetOwnerFileMsg& b) {
    orb::DFieldCopy(b.m_fileName, fileName);
    return true;
  });
}

// Null data or a length of 0 still makes a request: Assign is skipped, m_data is left as
// constructed and the lambda returns true. Only a failed Assign makes it return false, which tells
// Send that the body is incomplete.
int32_t QOVRAGeneral::SaveOwnerFile(const char* fileName, const char* data, uint32_t length,
                                    int32_t type, uint32_t tvWallId, uint32_t taskId,
                                    const char* description) {
  if (fileName == nullptr || IsLoginMissing()) return -1;
  return Send<SaveOwnerFileMsg>(kCmdSaveOwnerFile, kModuleCms, [&](SaveOwnerFileMsg& b) {
    b.m_type = type;
    orb::DFieldCopy(b.m_fileName, fileName);
    // The file goes whole: binary bytes and its last byte included.
    if (data != nullptr && length != 0 && !b.m_data.Assign(data, length)) return false;
    b.m_tvWallId = tvWallId;
    b.m_taskId = taskId;
    orb::DFieldCopy(b.m_description, description);
    return true;
  });
}

int32_t QOVRAGeneral::GetConfigInfo(int32_t type) {
  if (IsLoginMissing()) return -1;
  return Send<GetConfigInfoMsg>(kCmdGetConfigInfo, kModuleCms, [&](GetConfigInfoMsg& b) {
    b.m_configType = type;
    return true;
  });
}

int32_t QOVRAGeneral::SetSyncTime(bool allow) {
  if (IsLoginMissing()) return -1;
  return Send<SetSyncTimeMsg>(kCmdSetSyncTime, kModuleCms, [&](SetSyncTimeMsg& b) {
    b.m_allow = allow;
    return true;
  });
}

int32_t QOVRAGeneral::SaveOptLog(const char* channelId, int64_t time, int32_t type,
                                 const char* message) {
  if (IsLoginMissing()) return -1;
  return Send<SaveOptLogMsg>(kCmdSaveOptLog, kModuleCms, [&](SaveOptLogMsg& b) {
    b.m_type = type;
    orb::DFieldCopy(b.m_channelId, channelId);
    b.m_time = time;
    orb::DFieldCopy(b.m_message, message);
    return true;
  });
}

// Needs no login. A null first gives 0 and any other pointer gives -1; the second argument plays
// no part.
int32_t QOVRAGeneral::NoOperation(const void* first, int32_t /*second*/) {
  return first == nullptr ? 0 : -1;
}

int32_t QOVRAGeneral::GetMenuRight() {
  if (IsLoginMissing()) return -1;
  return Send<GetMenuRightMsg>(kCmdGetMenuRight, kModuleCms, [](GetMenuRightMsg&) { return true; });
}

}  // namespace Qovra
