// What the general, real-video, playback, PTZ and alarm interfaces need of
// their entity beyond the functional-interface base: the queues they post
// to, the device tree, the media sessions they mark, and the value the PTZ
// lock request carries.
#pragma once

#include <cstdint>

#include "base/d_message_queue.h"
#include "core/qovra_func_base.h"

namespace DGP {
class DGroupParser;
}

namespace Qovra {

// Media sessions the interfaces mark before they post a close, pause or
// resume.
enum MediaSessionKind : int32_t {
  kMediaSessionReal = 1,
  kMediaSessionPlayback = 2,
  kMediaSessionTalk = 3,
};

// Delivery states of a media session.
enum MediaDeliveryState : int32_t {
  kDeliveryPlaying = 0,
  kDeliveryPaused = 1,
  kDeliveryClosing = 2,  // no further data reaches the data callback
};

class IQOVRAInterfaceEntity : public IQOVRAFuncEntity {
 public:
  // Any thread. The queue of the module of that QOVRAModuleType (the
  // management-server client, the transit module, the server manager, the
  // process-wide FTP module); null when there is none.
  virtual orb::DMessageQueue* GetModuleQueue(int32_t moduleType) = 0;
  // The main device tree, used for every channel lookup; never null.
  virtual DGP::DGroupParser* GetMainGroupParser() = 0;
  // Any thread. The rights mask of the encoder channel with that id in the
  // main tree; false when the tree holds no such channel.
  virtual bool GetEncoderChannelRights(const char* channelId, uint64_t* rights) = 0;
  // Any thread. Sets the delivery state of the media session with that id
  // under the session's own lock. False when no such session exists.
  virtual bool SetMediaSessionState(int32_t kind, int32_t sessionId, int32_t state) = 0;
  // The value the PTZ lock request carries (5, renewed by each login).
  virtual int32_t GetPtzLockValue() const = 0;

 protected:
  ~IQOVRAInterfaceEntity() = default;
};

}  // namespace Qovra
