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

// The management-server client: whom the session is logged in as. The
// server manager gives it to every server module it creates.
class CmsSessionUser {
 public:
  // Any thread. The user id of the last login answer; 0 before one and
  // after a logout.
  virtual uint32_t CmsUserId() const = 0;
  // Any thread. The user name of the last login ("" before one).
  virtual orb::DStr CmsUserName() const = 0;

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
  // Any thread: true while the calling thread runs a host data callback of
  // one of this module's sessions.
  virtual bool IsDeliveringOnThisThread() const = 0;

 protected:
  ~MediaSessionMarker() = default;
};

// A client of one device, alarm or power-environment server: whether its
// session is logged in, so that the server manager sends a command to a
// server that can take it.
class ServerLoginState {
 public:
  // Any thread (a snapshot).
  virtual bool IsServerLoggedIn() const = 0;

 protected:
  ~ServerLoginState() = default;
};

// The picture-server client: whether its session is up.
class PcsLoginState {
 public:
  // Any thread (a snapshot).
  virtual bool IsPcsLoggedIn() const = 0;

 protected:
  ~PcsLoginState() = default;
};

// The transit module: the host's own audio, sent into every talk session
// that is playing.
class TalkDataSink {
 public:
  // Any thread; takes the talk-session lock. 0, or -1 when a session's RTSP
  // module is missing or not connected.
  virtual int32_t SendTalkData(const char* data, int32_t length) = 0;

 protected:
  ~TalkDataSink() = default;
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

// The extra module: reads of the area document it holds, each under its
// area lock (the lock under which its worker loads answers), so that a
// reader never sees a half-loaded table.
class ExtraAreaReader {
 public:
  // Any thread. Copies of the area and relation tables.
  virtual QovraToolKit::AreaMap GetAreaInfos() = 0;
  virtual QovraToolKit::DeviceAreaMap GetDevAreaRelations() = 0;
  // The document's operations of the same names.
  virtual bool IsRightEnabled(int32_t bit) = 0;
  virtual int32_t GetAreaInfo(int32_t areaId, AreaInfo* info) = 0;
  virtual int32_t GetAreaCountByType(int32_t areaType) = 0;
  // The number of areas of the device; whether an area carries the name.
  virtual int32_t GetDevAreaCount(const orb::DStr& deviceId) = 0;
  virtual bool IsAreaNameUsed(const orb::DStr& name) = 0;

 protected:
  ~ExtraAreaReader() = default;
};

}  // namespace Qovra
