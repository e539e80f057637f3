/*
 * Builds the door, alarm-host, card and link requests, each as a typed body that Send has filled
 * by a lambda. Requests about an id go through SendToPes, which copies the id before the call's
 * own fields. Management-server requests go through SendToCms, which tests the login first, and
 * the picture transfer calls Send directly. The lambdas capture the caller's arguments by
 * reference, so they are valid only while the call runs.
 */
#include "core/qovra_pec_impl.h"

#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

// Terminates a text field of a record the caller filled, so that nothing
// reads past it.
template <size_t N>
void Terminate(char (&field)[N]) {
  // Text that fills its field loses its last character: a 4-byte field holding "abcd" becomes
  // "abc". Shorter text is unchanged.
  field[N - 1] = '\0';
}

// Lists the fields by hand, so a text field added to the record needs its own line here.
void TerminateTexts(DoorAccessInfo& info) {
  Terminate(info.m_doorId);
  Terminate(info.m_doorName);
  Terminate(info.m_orgCode);
  Terminate(info.m_orgName);
  Terminate(info.m_cardId);
  Terminate(info.m_swipeName);
  Terminate(info.m_userName);
  Terminate(info.m_url);
  Terminate(info.m_url2);
  Terminate(info.m_url3);
  Terminate(info.m_url4);
  Terminate(info.m_remark);
}

}  // namespace

// Body must have an m_id field. The fill given here returns nothing, because the wrapper reports
// success for it.
template <class Body, class Fill>
int32_t QOVRAPec::SendToPes(int32_t cmdId, const char* id, Fill&& fill) {
  return Send<Body>(
      cmdId, kModuleServerMgr,
      [&](Body& b) {
        orb::DFieldCopy(b.m_id, id);
        fill(b);
        return true;
      },
      kAnyCreateType);
}

// Unlike in SendToPes, the fill returns a bool itself, so a body that could not be filled can say
// so.
template <class Body, class Fill>
int32_t QOVRAPec::SendToCms(int32_t cmdId, Fill&& fill) {
  if (IsLoginMissing()) return -1;
  return Send<Body>(cmdId, kModuleCms, std::forward<Fill>(fill), kAnyCreateType);
}

int32_t QOVRAPec::SetDoorCmd(const char* doorChannelId, int32_t cmdType, int64_t startTime,
                             int64_t endTime) {
  return SendToPes<SetDoorCmdMsg>(kCmdSetDoorCmd, doorChannelId, [&](SetDoorCmdMsg& b) {
    b.m_cmdType = cmdType;
    b.m_startTime = startTime;
    b.m_endTime = endTime;
  });
}

int32_t QOVRAPec::SetAHost(const char* id, int32_t idKind, int32_t cmdType, int64_t startTime,
                           int64_t endTime) {
  return SendToPes<SetAHostMsg>(kCmdSetAHost, id, [&](SetAHostMsg& b) {
    b.m_idKind = idKind;
    b.m_cmdType = cmdType;
    b.m_startTime = startTime;
    b.m_endTime = endTime;
  });
}

int32_t QOVRAPec::QueryDefInfo(const char* id, int32_t value) {
  return SendToPes<QueryDefInfoMsg>(kCmdQueryDefInfo, id,
                                    [&](QueryDefInfoMsg& b) { b.m_value = value; });
}

int32_t QOVRAPec::QueryAHostAbility(const char* alarmHostId) {
  return SendToPes<QueryAHostAbilityMsg>(kCmdQueryAHostAbility, alarmHostId,
                                         [](QueryAHostAbilityMsg&) {});
}

int32_t QOVRAPec::QueryDoorInfo(const char* id) {
  return SendToPes<QueryDoorInfoMsg>(kCmdQueryDoorInfo, id, [](QueryDoorInfoMsg&) {});
}

int32_t QOVRAPec::SaveDoorInfo(DoorAccessInfo info) {
  return SendToCms<SaveDoorInfoMsg>(kCmdSaveDoorInfo, [&](SaveDoorInfoMsg& b) {
    b.m_info = info;
    // Has to follow the assignment, which would otherwise bring the unterminated texts back.
    TerminateTexts(b.m_info);
    return true;
  });
}

int32_t QOVRAPec::QueryCardInfo(const char* cameraId) {
  return SendToCms<QueryCardInfoMsg>(kCmdQueryCardInfo, [&](QueryCardInfoMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    return true;
  });
}

int32_t QOVRAPec::GetLinkResource() {
  return SendToCms<GetLinkResourceMsg>(kCmdGetLinkResource,
                                       [](GetLinkResourceMsg&) { return true; });
}

int32_t QOVRAPec::GetLinkChangeResource(const char* data, int32_t length) {
  // Tested before the cast to unsigned below, where -1 would turn into a length of 4294967295.
  if (length < 0) return -1;
  return SendToCms<GetLinkChangeResourceMsg>(
      kCmdGetLinkChangeResource, [&](GetLinkChangeResourceMsg& b) {
        // Without data the request goes out empty and is answered so.
        if (data == nullptr || length == 0) return true;
        // The result of the copy becomes the fill's result, so a failed copy is not reported as a
        // filled body.
        return b.m_data.Assign(data, static_cast<uint32_t>(length));
      });
}

int32_t QOVRAPec::SavePicUrl(int32_t ftpOperation, const char* remotePath,
                             const char* localPath) {
  return Send<SavePicUrlMsg>(
      kCmdSavePicUrl, kModuleFtp,
      [&](SavePicUrlMsg& b) {
        b.SetTransfer(ftpOperation, remotePath, localPath);
        return true;
      },
      kAnyCreateType);
}

}  // namespace Qovra
