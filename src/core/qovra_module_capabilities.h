// What modules offer each other (and the entity) besides messages. A module
// implements the capability; the others find it through
// QOVRAModuleEnv::GetCapability and never include the module's header.
// Every method takes the offering module's own lock where it reads state.
#pragma once

#include <cstdint>

namespace Qovra {

// The management-server client: whether a session is up.
class CmsLoginState {
 public:
  // Any thread (a snapshot).
  virtual bool IsCmsLoggedIn() const = 0;

 protected:
  ~CmsLoginState() = default;
};

// A module that stops and restarts other modules by itself (the
// management-server client around a lost connection): told before the
// entity stops the modules, so that it no longer does.
class ModuleShutdownNotice {
 public:
  // Owner. Waits for a stop or start of another module under way.
  virtual void BeginShutdown() = 0;

 protected:
  ~ModuleShutdownNotice() = default;
};

// The picture-server client: whether the platform's server lists named a
// picture server, in which case every completed tree load is passed on to it.
class PcsPlatformState {
 public:
  // Any thread.
  virtual bool PlatformHasPcs() const = 0;

 protected:
  ~PcsPlatformState() = default;
};

// The transit module: marks its media sessions.
class MediaSessionMarker {
 public:
  // Sets the delivery state under the session's lock; false when none.
  virtual bool SetSessionState(int32_t kind, int32_t sessionId, int32_t state) = 0;

 protected:
  ~MediaSessionMarker() = default;
};

// The transit module: the host's talk audio towards every playing talk.
class TalkDataSender {
 public:
  // Host thread. 0 sent (or no talk is playing); -1 when a talk's RTSP
  // connection is missing or down, or the talk has no send path (UDP).
  virtual int32_t SendTalkData(const uint8_t* data, int32_t length) = 0;

 protected:
  ~TalkDataSender() = default;
};

}  // namespace Qovra
