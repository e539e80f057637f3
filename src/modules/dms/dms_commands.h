// The device-server client's senders: one host command into one request to
// the device server, parked until its answer comes. Three families: PTZ and
// alarm output (form bodies, the channel from the device tree, the server's
// address in the request line), intelligent analysis (the same without the
// address) and device options ("cuOption", a small XML document named for
// the command). Every sender: 0 sent and parked; 10 the channel is not in
// the device tree, not of the needed kind, or its index does not fit the
// wire; 2 a value the request cannot carry; otherwise the send's code. All
// on the module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace DGP {
class ChannelInfo;
}

namespace Qovra {

class DmsCommands : public ServerClientFamily {
 public:
  // The largest channel index that a one-byte "channelno" and the
  // three-digit alarm-input "Channel" carry.
  static constexpr int32_t kMaxByteChannel = 255;
  static constexpr int32_t kMaxOptionChannel = 999;

  using ServerClientFamily::ServerClientFamily;

  int32_t HandlePtzDirection(QOVRAMessage* msg);
  int32_t HandleCameraOperation(QOVRAMessage* msg);
  int32_t HandlePtzSit(QOVRAMessage* msg);
  int32_t HandleLockCamera(QOVRAMessage* msg);
  int32_t HandlePtzOpenOper(QOVRAMessage* msg);
  int32_t HandlePrePointOper(QOVRAMessage* msg);
  int32_t HandleCtrlOut(QOVRAMessage* msg);
  int32_t HandleQueryAlarmIn(QOVRAMessage* msg);
  int32_t HandleAlarmInEnable(QOVRAMessage* msg);

  int32_t HandleGetIvsRule(QOVRAMessage* msg);
  int32_t HandleQueryPersonCount(QOVRAMessage* msg);
  int32_t HandleQueryPersonCountByPage(QOVRAMessage* msg);
  int32_t HandleStopQueryPersonCount(QOVRAMessage* msg);
  int32_t HandleManualTrack(QOVRAMessage* msg);

  // 1102 to 1110: the option named name with "DevId" and, under valueKey,
  // the body's time or serial text. No tree lookup: the ids go as given.
  int32_t HandleDeviceOption(QOVRAMessage* msg, const char* name, const char* valueKey);

 private:
  // Fills record from the main tree's channel channelId. False when the
  // channel is missing or of another kind.
  bool Lookup(const char* channelId, DGP::ChannelInfo& record) const;
  int32_t SendAlarmInOption(QOVRAMessage* msg, const char* channelId, const char* name);
};

}  // namespace Qovra
