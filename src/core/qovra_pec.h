// The door and alarm-host interface (type 11): door programs, alarm-host
// settings and the environment queries of the power-environment server
// (through the server manager), door-access records, card holders and the
// linked-resource document (through the management-server module), and
// door pictures (through the process-wide FTP module). Every request is sent
// whatever the create type; only the management-server requests test the
// login. There is no client-side right check on a door command: the
// power-environment server decides. Operations return the sequence, or -1
// when nothing was sent; a null text is sent empty.
#pragma once

#include <cstdint>

#include "core/pec_msgs.h"
#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAPec : public IQOVRAFuncBase {
 public:
  // 553.
  virtual int32_t SetDoorCmd(const char* doorChannelId, int32_t cmdType, int64_t startTime,
                             int64_t endTime) = 0;
  // 554: idKind 2 names an alarm-input channel.
  virtual int32_t SetAHost(const char* id, int32_t idKind, int32_t cmdType, int64_t startTime,
                           int64_t endTime) = 0;
  // 556 (value read by no module), 555, 557.
  virtual int32_t QueryDefInfo(const char* id, int32_t value) = 0;
  virtual int32_t QueryAHostAbility(const char* alarmHostId) = 0;
  virtual int32_t QueryDoorInfo(const char* id) = 0;
  // 559: the record is sent with each text cut to its field.
  virtual int32_t SaveDoorInfo(DoorAccessInfo info) = 0;
  // 560, 565.
  virtual int32_t QueryCardInfo(const char* cameraId) = 0;
  virtual int32_t GetLinkResource() = 0;
  // 567: length bytes of data as the request body; -1 for a negative
  // length.
  virtual int32_t GetLinkChangeResource(const char* data, int32_t length) = 0;
  // 564: an FTP transfer with the FTP server of the door pictures.
  virtual int32_t SavePicUrl(int32_t ftpOperation, const char* remotePath,
                             const char* localPath) = 0;
};

}  // namespace Qovra
