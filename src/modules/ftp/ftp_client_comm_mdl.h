// The process-wide FTP module: moves picture files between local files and
// the platform's FTP servers, one server per picture kind (1 alarm
// pictures, 2 tag images, 3 door pictures). The management-server client
// hands it each kind's configuration; the interfaces post the transfer
// commands 466 (kind 1), 315 (kind 2) and 564 (kind 3), each answered with
// a result code once its transfer is over.
//
// Every transfer runs on the module's own worker, one at a time. A new
// configuration is probed on the caller's thread and then applied on the
// worker too, so it never replaces a handle under a running transfer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "modules/ftp/ftp_curl_opt.h"

class CFLCUQueryFTPConfigResponse;

namespace Qovra {

class CFtpClientCommMdl : public QOVRAModule, public FtpServerConfig {
 public:
  static constexpr char kQueueName[] = "FtpCommMdl";
  // The FTP control port every configured server is probed on.
  static constexpr int32_t kProbePort = 21;
  // The most servers of one configuration that are probed.
  static constexpr int32_t kMaxProbed = 4;

  // It belongs to no entity: its environment is null.
  CFtpClientCommMdl();

  // The configuration of one "queryFTPConfig" answer; as the capability.
  int32_t SetFtpServer(const CFLCUQueryFTPConfigResponse& answer);
  int32_t SetFtpServer(uint32_t picType, const char* urlList, const char* userName,
                       const char* password) override;

  // Tests shorten the transfer limits of the handles made from now on.
  void SetTransferLimits(const CFTPCurlOpt::Limits& limits) { m_limits = limits; }

 protected:
  ~CFtpClientCommMdl() override;

  // Worker. 466, 315 and 564; any other command is kReplyNotHandled.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  // Worker. The chosen server of a kind (5111, posted by SetFtpServer).
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

 private:
  struct FtpServerRecord {
    int32_t kind = 0;
    std::string url;
    CFTPCurlOpt handle;
  };

  // Worker. One transfer command: 0 once answered, else its reply code.
  int32_t HandleFtpOperator(QOVRAMessage* msg, int32_t kind);

  // Worker only.
  std::map<int32_t, std::unique_ptr<FtpServerRecord>> m_servers;
  CFTPCurlOpt::Limits m_limits;  // set before the first configuration
};

}  // namespace Qovra
