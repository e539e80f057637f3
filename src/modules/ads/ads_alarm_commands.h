// The alarm-server client's senders: enable alarms with a scheme document,
// invalidate a scheme, count and list stored alarms, confirm an alarm.
// Every sender: 0 sent and parked; 10 the channel is not in the device tree
// or of no alarm kind; 24 an alarm type that does not fit the channel; 2 a
// text the form cannot carry as it stands; otherwise the send's code. All on
// the module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace Qovra {

class AdsAlarmCommands : public ServerClientFamily {
 public:
  using ServerClientFamily::ServerClientFamily;

  int32_t HandleSetAlarmEnable(QOVRAMessage* msg);
  int32_t HandleSchemeInvalidate(QOVRAMessage* msg);
  int32_t HandleQueryAlarmCount(QOVRAMessage* msg);
  int32_t HandleQueryAlarm(QOVRAMessage* msg);
  int32_t HandleConfirmAlarm(QOVRAMessage* msg);

  // The unit type of the channel an alarm of alarmType belongs to: 3 alarm
  // input (2, 81 to 84), 7 door controller (40 to 70), else 1 encoder.
  static int32_t UnitTypeOfAlarm(int32_t alarmType);
};

}  // namespace Qovra
