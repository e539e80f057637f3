// The alarm interface (type 7): alarm schemes and time templates through the
// management-server module, alarm enabling, counting, listing, invalidation
// and confirmation through the server manager (and on to the alarm
// servers), alarm pictures through the FTP module. Operations return the
// sequence, or -1 when nothing was sent.
#pragma once

#include <cstdint>

#include "core/alarm_msgs.h"
#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAAlarm : public IQOVRAFuncBase {
 public:
  // 452 to 456: the schemes and time templates the management server keeps.
  virtual int32_t GetSchemeList() = 0;
  virtual int32_t GetSchemeFile(uint32_t schemeId) = 0;
  virtual int32_t DelSchemeFile(uint32_t schemeId) = 0;
  virtual int32_t SaveSchemeFile(uint32_t schemeId, const char* name, uint32_t status,
                                 uint32_t templateId, const char* description,
                                 const char* document, uint32_t length) = 0;
  virtual int32_t GetTimeTemplate(int32_t templateId) = 0;
  // 460: an alarm-scheme document for the alarm servers (-1 for a null
  // document).
  virtual int32_t SetAlarmEnable(const char* document, uint32_t length) = 0;
  // 461 and 462: stored alarms of a condition; planName may be null.
  virtual int32_t QueryAlarmCount(const AlarmQueryInfo* condition, int32_t queryType,
                                  const char* planName) = 0;
  virtual int32_t QueryAlarm(const AlarmQueryInfo* condition, int32_t firstRecord,
                             int32_t recordCount, const char* planName) = 0;
  // 463: the 64-bit scheme id from its halves, low half first.
  virtual int32_t NotifySchemeInvalidate(uint32_t schemeIdLow, uint32_t schemeIdHigh,
                                         int32_t notifyType) = 0;
  // 464: -1 for an empty channel id.
  virtual int32_t ConfirmAlarm(const AlarmConfirmInfo* confirmation) = 0;
  // 466: an alarm picture; needs the login whatever the create type, and is
  // sent under every create type.
  virtual int32_t QueryIvsbAlarmPic(int32_t operation, const char* text,
                                    const char* remotePath, const char* localPath) = 0;
};

}  // namespace Qovra
