// Field groups that bodies of several families share, so that the module
// that fills one group can reach it in any of those bodies.
#pragma once

#include <cstdint>

#include "base/d_field_text.h"
#include "base/d_str.h"

namespace Qovra {

// The media URL that the management server hands out for a stream request
// (the "Ex" bodies); the media transport builds its RTSP requests from it.
struct MediaUrlFields {
  orb::DStr m_url;
  uint32_t m_session = 0;  // the management server's session of the stream
  uint32_t m_token = 0;    // appended to the URL as a query value
};

// Where a forwarded stream goes instead of the host's data callback.
struct StreamForwardFields {
  bool m_forward = false;
  orb::DStr m_dstAddr;
  uint32_t m_dstPort = 0;  // a 16-bit port
  orb::DStr m_secondText;  // given by the caller with the destination
};

// What the media transport learns from the SETUP answer of a forwarded
// playback: the server's stream source and the address it sends from.
struct SetupAnswerFields {
  char m_ssrc[32] = {};
  char m_serverHost[46] = {};
  int32_t m_serverPort = 0;
};

// Operation codes of an FTP transfer.
enum FtpOperation : int32_t {
  kFtpDownload = 1,
  kFtpUpload = 2,
  kFtpDelete = 3,
};

// A transfer for the FTP module: the remote path lies below the URL of the
// FTP server of the body's kind.
struct FtpTransferFields {
  // The caller's transfer; null paths are left empty, long ones cut.
  void SetTransfer(int32_t operation, const char* remotePath, const char* localPath) {
    m_operation = operation;
    orb::DFieldCopy(m_remotePath, remotePath);
    orb::DFieldCopy(m_localPath, localPath);
  }

  int32_t m_operation = 0;  // FtpOperation
  char m_remotePath[1024] = {};
  char m_localPath[1024] = {};
};

}  // namespace Qovra
