// What modules offer each other (and the entity) besides messages. A module
// implements the capability; the others find it through
// QOVRAModuleEnv::GetCapability and never include the module's header.
// Every method takes the offering module's own lock where it reads state.
#pragma once

#include <cstdint>

#include "base/d_str.h"
#include "toolkit/xml_area.h"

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

// The process-wide FTP module: takes the FTP configuration of one picture
// kind as the management server answers it ("queryFTPConfig").
class FtpServerConfig {
 public:
  // Any thread but the FTP module's worker. Probes the "|"-separated
  // "ftp://" servers of urlList (blocks up to 3 s) and has the first
  // reachable one serve kind picType from then on; with none reachable the
  // kind keeps what it had. Always 0.
  virtual int32_t SetFtpServer(uint32_t picType, const char* urlList, const char* userName,
                               const char* password) = 0;

 protected:
  ~FtpServerConfig() = default;
};

// The extra module: what the host reads of the area document directly.
class AreaDocumentAccess {
 public:
  // Any thread. Copies of the areas and of the device-area relations (0, or
  // -1 while there is no document); the number of areas a device belongs
  // to; whether an area has that name.
  virtual int32_t GetAreaInfos(QovraToolKit::AreaMap* areas) = 0;
  virtual int32_t GetDevAreaRelations(QovraToolKit::DeviceAreaMap* relations) = 0;
  virtual int32_t GetDevAreaCount(const orb::DStr& deviceId) = 0;
  virtual bool IsAreaNameUsed(const orb::DStr& name) = 0;

 protected:
  ~AreaDocumentAccess() = default;
};

}  // namespace Qovra
