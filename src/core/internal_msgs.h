// Bodies that the modules post to themselves and to each other (5101 to
// 5113): received bytes, RTSP operations, timer notices, decoded protocol
// messages, server lists and the FTP server description.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/d_ref_obj.h"
#include "base/d_str.h"
#include "base/d_wipe.h"
#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Bytes received on a server connection, posted by a network thread to the
// owning module's own queue.
class NetPduMsg : public QOVRACBMessage {
 public:
  // The bytes may carry a secret (a device password in a media answer).
  ~NetPduMsg() override { m_data.WipeAndClear(); }
  // Replaces an earlier copy (data may lie in it) with a NUL-terminated copy
  // of length bytes; a null data or a length below 1 leaves no data.
  void SetData(const char* data, int32_t length);
  const char* GetData() const { return m_data.Data(); }
  int32_t GetLength() const { return static_cast<int32_t>(m_data.Length()); }

  char m_serverId[32] = {};  // empty for the management, picture and FTP connections

 private:
  DataBlock m_data;
};

// RTSP operations of RtstMsg.
enum RtspOperation : int32_t {
  kRtspSetup = 3,
  kRtspPlay = 4,
  kRtspPause = 5,
  kRtspTeardown = 6,
  kRtspPlayFromOffset = 7,  // m_start is the byte offset
  kRtspPlayRange = 8,       // m_start and m_end are seconds since 1970
};

// A request of the media transport to an RTSP client module, answered with
// the RTSP result.
class RtstMsg : public QOVRACBMessage {
 public:
  int32_t m_mediaType = 1;  // 1 live, 2 playback, 3 talk
  int32_t m_rtspModuleId = 0;
  int32_t m_sessionId = 0;  // the media session, kept by the transit module
  int32_t m_operation = 0;  // RtspOperation
  orb::DStr m_url;
  uint32_t m_token = 0;  // appended to the URL as a query value
  int32_t m_localRtpPort = 0;  // UDP streams; 0 for none
  orb::DStr m_session;
  orb::DStr m_transport;  // of the SETUP answer
  int32_t m_speedMode = 1;  // 1 sends the speed value, any other the word full
  int32_t m_rangeMode = 0;  // 0: the RTSP client module builds the range from the times
  int64_t m_start = 0;
  int64_t m_end = 0;
  float m_speed = 1.0f;
  bool m_speedChange = false;  // a PAUSE sent for a speed change
  bool m_forward = false;
  orb::DStr m_dstAddr;
  uint16_t m_dstPort = 0;
  orb::DStr m_secondText;
};

// Network check, heartbeat and reconnect notices that the client modules'
// timers post to their own module; the power-environment module's login.
class CheckNetMsg : public QOVRACBMessage {};
class CheckHBMsg : public QOVRACBMessage {};
class ReconServerMsg : public QOVRACBMessage {};
class ServerLoginMsg : public QOVRACBMessage {};

// A protocol message decoded from a session's bytes.
class NetSessionOnPduMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionNumber = 0;  // the posting session's
  int32_t m_reserved = -1;      // passed on by the stream parser
  int32_t m_connId = -1;
  orb::DRef<orb::DRefObj> m_pdu;  // the decoded protocol message
  DataBlock m_largeBody;          // the body text of a large message
};

// One address of a platform server.
struct ServerAddr {
  char m_ip[46] = {};
  int32_t m_port = 0;
};

class GetServerListMsg : public QOVRACBMessage {
 public:
  int64_t m_serverType = 0;  // 4 device, 11 power-environment, 12 picture, 16 alarm servers
  std::map<orb::DStr, std::vector<ServerAddr>> m_servers;  // out: by server id
};

class QueryDevServerMsg : public QOVRACBMessage {
 public:
  char m_id[64] = {};        // the sender's channel or device id
  char m_deviceId[64] = {};  // derived from it through the device tree
  int32_t m_requestKind = 2;
  int32_t m_unitType = 1;
  int32_t m_serverType = 0;  // 4 device server, 11 power-environment server
  // out:
  char m_serverId[32] = {};
  char m_serverAddr[512] = {};
};

class SeverChangeNotifyMsg : public QOVRACBMessage {
 public:
  int32_t m_changeType = 0;  // 1 adds a server
  std::vector<ServerAddr> m_addrs;
  char m_serverId[32] = {};
  int32_t m_serverType = 0;
};

// The FTP server of one picture kind, written by the management-server
// module from its configuration answer and read by the FTP module.
class FtpServerInfoMsg : public QOVRACBMessage {
 public:
  ~FtpServerInfoMsg() override { orb::DWipe(m_password); }
  int32_t m_ftpKind = 0;  // 1 alarm pictures, 2 tag images, 3 door pictures
  orb::DStr m_url;
  orb::DStr m_userName;
  orb::DStr m_password;  // never logged
  int32_t m_picType = 0;
};

}  // namespace Qovra
