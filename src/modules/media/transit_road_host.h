// What the transit module's families share: the module's side they use
// (its queue, the other modules' queues, its waiting table, the entity's
// reads) and the parts they work on (the session table, the RTSP module
// pool, the receive slots).
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"
#include "base/d_str.h"
#include "core/qovra_message.h"

namespace orb {
class DMessageQueue;
}  // namespace orb

namespace Qovra {

class MediaSession;
class MediaSessionTable;
class RtpReceiveSlots;
class RtspModulePool;

// What the module needs of its entity beyond the module environment.
class TransitEnv {
 public:
  virtual ~TransitEnv() = default;
  // Any thread. The entity's channel check: 0, 48, 10, 8 or 11.
  virtual int32_t CheckChannel(const char* cameraId, int32_t mask, bool online) = 0;
  // Any thread. The camera still names a channel of the device tree.
  virtual bool HasChannel(const char* cameraId) = 0;
  virtual bool IsCmsLoggedIn() = 0;
  // Any thread. The camera type of the camera's encoder record, -1 when the
  // device tree has no encoder channel of that id.
  virtual int32_t GetCameraType(const char*) { return -1; }
  // Any thread. The id of the camera's device: true and *deviceId, or
  // false.
  virtual bool GetDeviceId(const char*, orb::DStr*) { return false; }
};

// The module as its families see it. Every method runs on the module's
// worker unless it says otherwise.
class TransitRoadHost {
 public:
  // Any thread. The module's own queue: the families' worker, and the
  // reply queue of their requests.
  virtual orb::DMessageQueue* Worker() = 0;
  // Any thread. Another module's queue, or null.
  virtual orb::DMessageQueue* ModuleQueue(int32_t type) = 0;
  // The request goes to the management-server module, its answer back
  // here: 0, or kReplyNotHandled when it cannot be posted.
  virtual int32_t ForwardToCms(QOVRAMessage* msg) = 0;
  // The module's waiting table: msg waits under seq for an RTSP answer.
  virtual int32_t Park(int32_t seq, QOVRAMessage* msg) = 0;
  virtual int32_t Unpark(int32_t seq, orb::DRef<QOVRAMessage>& out) = 0;
  // Any thread. The entity's request sequence counter.
  virtual int32_t NextRequestSeq() = 0;
  virtual TransitEnv& Env() = 0;

 protected:
  ~TransitRoadHost() = default;
};

struct TransitParts {
  TransitRoadHost& host;
  MediaSessionTable& sessions;
  RtspModulePool& rtsp;
  RtpReceiveSlots& slots;
};

// Any thread. A notice to the callback module.
void PostToCallback(TransitRoadHost& host, QOVRAMessage* notice);
// An RTSP request of the session's road, filled from the session; null
// when it cannot be made.
orb::DRef<QOVRAMessage> NewRtst(MediaSession* session, int32_t operation);

}  // namespace Qovra
