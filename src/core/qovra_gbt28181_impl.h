// The national-standard devices interface's implementation; it keeps no
// state.
#pragma once

#include <cstddef>

#include "core/qovra_func_sender.h"
#include "core/qovra_gbt28181.h"

namespace Qovra {

// Each operation is a thin call into one of the two private templates, so a new command with an SN
// needs only its body class and command id.
class QOVRAGbt28181 : public QOVRAFuncSender<IQOVRAGbt28181> {
 public:
  explicit QOVRAGbt28181(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  // SetCallback and RemoveCallback pass this value on to choose the callback category: type 12
  // belongs to category 14 in the category table.
  int32_t GetType() const override { return kFuncGbt28181; }

  int32_t AdjustTime(const char* deviceId, const char* time) override;
  int32_t GetDeviceStatusInfo(const char* deviceId, const char* sn) override;
  int32_t GetDeviceInfo(const char* deviceId, const char* sn) override;
  int32_t StartManualRecord(const char* deviceId, const char* sn) override;
  int32_t StopManualRecord(const char* deviceId, const char* sn) override;
  int32_t DeviceRecovery(const char* deviceId, const char* sn) override;
  int32_t StopRecovery(const char* deviceId, const char* sn) override;
  int32_t DeviceAlarmReset(const char* deviceId, const char* sn) override;
  int32_t DeviceReboot(const char* deviceId, const char* sn) override;

 private:
  // The device id and the second text (into field) of Body.
  template <class Body, class Owner, size_t N>
  int32_t SendWithText(int32_t cmdId, const char* deviceId, char (Owner::*field)[N],
                       const char* text);
  // Body must have a char array member m_sn, which may be inherited, since SendWithText deduces
  // the owning class separately. SendWithText is defined in the .cpp, so this can be instantiated
  // only there.
  template <class Body>
  int32_t SendWithSn(int32_t cmdId, const char* deviceId, const char* sn) {
    return SendWithText<Body>(cmdId, deviceId, &Body::m_sn, sn);
  }
};

}  // namespace Qovra
