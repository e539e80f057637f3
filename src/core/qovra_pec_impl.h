// The door and alarm-host interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_pec.h"

namespace Qovra {

class QOVRAPec : public QOVRAFuncSender<IQOVRAPec> {
 public:
  explicit QOVRAPec(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncPec; }

  int32_t SetDoorCmd(const char* doorChannelId, int32_t cmdType, int64_t startTime,
                     int64_t endTime) override;
  int32_t SetAHost(const char* id, int32_t idKind, int32_t cmdType, int64_t startTime,
                   int64_t endTime) override;
  int32_t QueryDefInfo(const char* id, int32_t value) override;
  int32_t QueryAHostAbility(const char* alarmHostId) override;
  int32_t QueryDoorInfo(const char* id) override;
  int32_t SaveDoorInfo(DoorAccessInfo info) override;
  int32_t QueryCardInfo(const char* cameraId) override;
  int32_t GetLinkResource() override;
  int32_t GetLinkChangeResource(const char* data, int32_t length) override;
  int32_t SavePicUrl(int32_t ftpOperation, const char* remotePath,
                     const char* localPath) override;

 private:
  // A request for the power-environment server about id.
  template <class Body, class Fill>
  int32_t SendToPes(int32_t cmdId, const char* id, Fill&& fill);
  // A management-server request: -1 while the login is missing.
  template <class Body, class Fill>
  int32_t SendToCms(int32_t cmdId, Fill&& fill);
};

}  // namespace Qovra
