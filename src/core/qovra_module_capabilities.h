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

// The management-server client: whom the session is logged in as. The
// server manager gives it to every server module it creates.
class CmsSessionUser {
 public:
  // Any thread. The user id of the last login answer; 0 before one and
  // after a logout.
  virtual uint32_t CmsUserId() const = 0;

 protected:
  ~CmsSessionUser() = default;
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

}  // namespace Qovra
