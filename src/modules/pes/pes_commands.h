// The power-environment client's senders: one host command into one request
// to the power-environment server, parked until its answer comes. Door
// programs and alarm-host settings travel as large messages (an XML
// parameter document) naming the channel as "<device id>$<channel index>";
// the three environment queries are forms naming the device. Every sender:
// 0 sent and parked; 10 the channel is not in the device tree; 47 (door) or
// 46 (alarm host) the parameters cannot be written whole; otherwise the
// send's code. All on the module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace Qovra {

class PesCommands : public ServerClientFamily {
 public:
  // "devtype" and "subType" of the environment queries.
  static constexpr uint32_t kAlarmHostDevType = 103;
  static constexpr uint32_t kAbilitySubType = 3;
  static constexpr uint32_t kDefenceSubType = 1;
  static constexpr uint32_t kDoorDevType = 101;
  static constexpr uint32_t kDoorSubType = 5;

  using ServerClientFamily::ServerClientFamily;

  int32_t HandleSetDoorCmd(QOVRAMessage* msg);
  int32_t HandleSetAHost(QOVRAMessage* msg);
  int32_t HandleQueryAHostAbility(QOVRAMessage* msg);
  int32_t HandleQueryDefInfo(QOVRAMessage* msg);
  int32_t HandleQueryDoorInfo(QOVRAMessage* msg);

 private:
  // Builds a large Request, lets fill(Request&) write its values (false:
  // they do not fit), writes its parameter document and sends it under a
  // new sequence, parking waiting. unbuilt is the result when fill or the
  // document fails; nothing is sent then.
  template <class Request, class Fill>
  int32_t SendLarge(QOVRAMessage* waiting, int32_t unbuilt, Fill&& fill);
  int32_t SendEnvQuery(QOVRAMessage* msg, uint32_t devType, uint32_t subType);
};

}  // namespace Qovra
