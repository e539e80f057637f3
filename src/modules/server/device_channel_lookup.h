// A channel of the main tree by its id, and a device's channel named by
// the unit type and the channel index that a server's report carries. The
// id of the latter is composed ("<device>$<type>$0$<index>")
// rather than taken by position in the unit's table: positions follow the
// sorted ids, so a table that starts at 1 or has gaps would name another
// channel.
#pragma once

#include <cstdint>

#include "base/d_str.h"
#include "core/qovra_module_env.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"

namespace Qovra {

// Fills record from the main tree's channel channelId. False when the
// channel is missing or of another kind than the record.
inline bool LookupChannel(QOVRAModuleEnv* env, const char* channelId, DGP::ChannelInfo& record) {
  if (env == nullptr || channelId == nullptr || channelId[0] == '\0') return false;
  return env->GetMainTree()->GetImp()->GetChannelInfo(channelId, &record) == 0;
}

// Fills record (whose kind must be unitType) from the main tree's channel
// index of unit 0 of that type of the device. False when there is none.
inline bool LookupUnitChannel(QOVRAModuleEnv* env, const char* deviceId, int32_t unitType,
                              int32_t index, DGP::ChannelInfo& record) {
  if (env == nullptr || deviceId == nullptr || deviceId[0] == '\0' || index < 0) return false;
  char id[128] = {};
  const int32_t written =
      orb::DSnprintf(id, static_cast<int32_t>(sizeof(id)), "%s$%d$0$%d", deviceId, unitType, index);
  if (written <= 0 || written >= static_cast<int32_t>(sizeof(id)) - 1) return false;
  return env->GetMainTree()->GetImp()->GetChannelInfo(id, &record) == 0;
}

}  // namespace Qovra
