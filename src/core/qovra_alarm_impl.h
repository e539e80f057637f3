// The alarm interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_alarm.h"
#include "core/qovra_func_sender.h"

namespace Qovra {

// Adds the alarm commands to what QOVRAFuncSender supplies. The base is instantiated on
// IQOVRAAlarm, so one object serves both as the interface and as the sender.
class QOVRAAlarm : public QOVRAFuncSender<IQOVRAAlarm> {
 public:
  // The longest alarm-scheme document SetAlarmEnable takes.
  static constexpr uint32_t kMaxDocumentLength = 0x7FFFFFFEu;

  // The entity goes straight to the base and nothing is kept here, so the methods work only from
  // their arguments and the base.
  explicit QOVRAAlarm(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncAlarm; }

  int32_t GetSchemeList() override;
  int32_t GetSchemeFile(uint32_t schemeId) override;
  int32_t DelSchemeFile(uint32_t schemeId) override;
  int32_t SaveSchemeFile(uint32_t schemeId, const char* name, uint32_t status,
                         uint32_t templateId, const char* description, const char* document,
                         uint32_t length) override;
  int32_t GetTimeTemplate(int32_t templateId) override;
  // The limit 0x7FFFFFFE is 2147483646, one below the largest int32_t, so a length within it still
  // fits a signed 32-bit count after one more byte is added.
  int32_t SetAlarmEnable(const char* document, uint32_t length) override;
  int32_t QueryAlarmCount(const AlarmQueryInfo* condition, int32_t queryType,
                          const char* planName) override;
  int32_t QueryAlarm(const AlarmQueryInfo* condition, int32_t firstRecord, int32_t recordCount,
                     const char* planName) override;
  // The id comes as two 32-bit words here, while GetSchemeFile, DelSchemeFile and SaveSchemeFile
  // take a single uint32_t.
  int32_t NotifySchemeInvalidate(uint32_t schemeIdLow, uint32_t schemeIdHigh,
                                 int32_t notifyType) override;
  int32_t ConfirmAlarm(const AlarmConfirmInfo* confirmation) override;
  int32_t QueryIvsbAlarmPic(int32_t operation, const char* text, const char* remotePath,
                            const char* localPath) override;
};

}  // namespace Qovra
