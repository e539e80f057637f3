/*
 * Turns each alarm call of the host into one command: the arguments are checked, a filler copies
 * them into a typed message body, and Send takes that body with its command code and target
 * module. Scheme and template requests go to kModuleCms, enabling, queries, invalidation and
 * confirmation to kModuleServerMgr, and pictures to kModuleFtp. A call refused by its checks
 * returns -1 before any body is filled.
 */
#include "core/qovra_alarm_impl.h"

#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

// A caller's condition with its channel id ending inside its field.
AlarmQueryInfo Terminated(const AlarmQueryInfo& condition) {
  // The struct copy takes the channel id array byte for byte, so an id that fills its field
  // without a NUL would stay unterminated. The id is therefore copied again as text, from the
  // caller's record rather than from the copy, so that source and target never overlap.
  AlarmQueryInfo copy = condition;
  orb::DFieldCopy(copy.m_channelId, condition.m_channelId);
  return copy;
}

}  // namespace

int32_t QOVRAAlarm::GetSchemeList() {
  if (IsLoginMissing()) return -1;
  return Send<GetSchemeListMsg>(kCmdGetSchemeList, kModuleCms,
                                [](GetSchemeListMsg&) { return true; });
}

int32_t QOVRAAlarm::GetSchemeFile(uint32_t schemeId) {
  if (IsLoginMissing()) return -1;
  // The filler captures the parameters by reference, so it is valid only while this call runs and
  // must not be kept for later.
  return Send<GetSchemeFileMsg>(kCmdGetSchemeFile, kModuleCms, [&](GetSchemeFileMsg& b) {
    b.m_schemeId = schemeId;
    return true;
  });
}

int32_t QOVRAAlarm::DelSchemeFile(uint32_t schemeId) {
  if (IsLoginMissing()) return -1;
  return Send<DelSchemeFileMsg>(kCmdDelSchemeFile, kModuleCms, [&](DelSchemeFileMsg& b) {
    b.m_schemeId = schemeId;
    return true;
  });
}

int32_t QOVRAAlarm::SaveSchemeFile(uint32_t schemeId, const char* name, uint32_t status,
                                   uint32_t templateId, const char* description,
                                   const char* document, uint32_t length) {
  if (IsLoginMissing()) return -1;
  return Send<SaveSchemeFileMsg>(kCmdSaveSchemeFile, kModuleCms, [&](SaveSchemeFileMsg& b) {
    b.m_schemeId = schemeId;
    orb::DFieldCopy(b.m_name, name);
    b.m_status = status;
    b.m_templateId = templateId;
    orb::DFieldCopy(b.m_description, description);
    // A null document or length 0 skips the copy and the request still goes on with an empty
    // block; only a copy that runs out of memory makes the filler report false.
    if (document != nullptr && length != 0 && !b.m_document.Assign(document, length))
      return false;
    return true;
  });
}

int32_t QOVRAAlarm::GetTimeTemplate(int32_t templateId) {
  if (IsLoginMissing()) return -1;
  return Send<TimeTemplateMsg>(kCmdTimeTemplate, kModuleCms, [&](TimeTemplateMsg& b) {
    b.m_templateId = templateId;
    return true;
  });
}

int32_t QOVRAAlarm::SetAlarmEnable(const char* document, uint32_t length) {
  // Unlike SaveSchemeFile, a null document is refused here, even with length 0, and so is a length
  // above kMaxDocumentLength.
  if (document == nullptr || length > kMaxDocumentLength || IsLoginMissing()) return -1;
  return Send<SetAlarmEnableMsg>(kCmdSetAlarmEnable, kModuleServerMgr,
                                 [&](SetAlarmEnableMsg& b) {
                                   // Length 0 succeeds without a copy and leaves the block empty.
                                   return length == 0 || b.m_document.Assign(document, length);
                                 });
}

int32_t QOVRAAlarm::QueryAlarmCount(const AlarmQueryInfo* condition, int32_t queryType,
                                    const char* planName) {
  if (condition == nullptr || IsLoginMissing()) return -1;
  return Send<QueryAlarmCountMsg>(kCmdQueryAlarmCount, kModuleServerMgr,
                                  [&](QueryAlarmCountMsg& b) {
                                    // The dereference relies on the null check made before Send.
                                    b.m_query = Terminated(*condition);
                                    b.m_queryType = queryType;
                                    // At most 511 characters and the NUL.
                                    orb::DFieldCopy(b.m_planName, planName);
                                    return true;
                                  });
}

int32_t QOVRAAlarm::QueryAlarm(const AlarmQueryInfo* condition, int32_t firstRecord,
                               int32_t recordCount, const char* planName) {
  if (condition == nullptr || IsLoginMissing()) return -1;
  return Send<QueryAlarmMsg>(kCmdQueryAlarm, kModuleServerMgr, [&](QueryAlarmMsg& b) {
    b.m_query = Terminated(*condition);
    b.m_firstNo = firstRecord;
    b.m_recordCount = recordCount;
    orb::DFieldCopy(b.m_planName, planName);
    return true;
  });
}

int32_t QOVRAAlarm::NotifySchemeInvalidate(uint32_t schemeIdLow, uint32_t schemeIdHigh,
                                           int32_t notifyType) {
  if (IsLoginMissing()) return -1;
  return Send<NotifySchemeInvalidateMsg>(
      kCmdNotifySchemeInvalidate, kModuleServerMgr, [&](NotifySchemeInvalidateMsg& b) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 4294967298.
        b.m_schemeId = static_cast<int64_t>((static_cast<uint64_t>(schemeIdHigh) << 32) |
                                            schemeIdLow);
        b.m_notifyType = notifyType;
        return true;
      });
}

int32_t QOVRAAlarm::ConfirmAlarm(const AlarmConfirmInfo* confirmation) {
  // The null test must come first, as the second test reads the record.
  if (confirmation == nullptr || confirmation->m_channelId[0] == '\0') return -1;
  if (IsLoginMissing()) return -1;
  return Send<ConfirmAlarmMsg>(kCmdConfirmAlarm, kModuleServerMgr, [&](ConfirmAlarmMsg& b) {
    // The assignment brings over the whole record; the three text fields are then rewritten from
    // the caller's so that each ends inside its array.
    b.m_confirm = *confirmation;
    orb::DFieldCopy(b.m_confirm.m_channelId, confirmation->m_channelId);
    orb::DFieldCopy(b.m_confirm.m_message, confirmation->m_message);
    orb::DFieldCopy(b.m_confirm.m_text, confirmation->m_text);
    return true;
  });
}

int32_t QOVRAAlarm::QueryIvsbAlarmPic(int32_t operation, const char* text,
                                      const char* remotePath, const char* localPath) {
  // The login is needed whatever the create type.
  if (!m_entity->IsCmsLoggedIn()) return -1;
  // kAnyCreateType belongs with the direct login test above: neither depends on the create type.
  return Send<QueryIvsbAlarmPicMsg>(
      kCmdQueryIvsbAlarmPic, kModuleFtp,
      [&](QueryIvsbAlarmPicMsg& b) {
        b.SetTransfer(operation, remotePath, localPath);
        orb::DFieldCopy(b.m_text, text);
        return true;
      },
      kAnyCreateType);
}

}  // namespace Qovra
