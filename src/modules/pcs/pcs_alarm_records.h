// The picture server's checkpoint alarm ("cuDpAlarm") as the host's
// checkpoint-alarm record: the server's alarm types mapped to the library's.
#pragma once

#include <cstdint>
#include <string>

#include "core/bay_msgs.h"
#include "protocol/messages/extended/cfl_cu_dp_alarm.h"
#include "protocol/messages/extended/cfl_cu_wanted_alarm.h"

namespace Qovra {

// The library's alarm type of a "cuDpAlarm" "type"; 0 for any other.
int32_t PcsAlarmKindOf(uint32_t type);

// The record of alarm on checkpoint channel channelId (cut to 62
// characters); every text cut to its field.
void FillDpAlarm(const CFLCUDpAlarmRequest& alarm, const std::string& channelId,
                 PicDpAlarmInfo* record);

// The wanted-vehicle record of alarm on checkpoint channel channelId (cut
// to 62 characters); every text cut to its field.
void FillWantedAlarm(const CFLCUWantedAlarmRequest& alarm, const std::string& channelId,
                     PicWantedAlarmInfo* record);

}  // namespace Qovra
