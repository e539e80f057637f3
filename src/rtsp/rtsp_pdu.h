// RTSP messages as counted wrappers around the HTTP-style text messages,
// with the protocol set to RTSP ("RTSP/1.0" on the start line).
#pragma once

#include "axapi/ax_i_add_ref_able.h"
#include <cstdint>

#include "protocol/http_common.h"

// The CSeq of a message as a number: true only for plain decimal digits of
// a value the library could have sent (at most 2^31 - 1), so that a
// malformed CSeq never matches a request it does not name.
bool ReadRtspCSeq(const HTTPCommon& message, uint32_t* out);

class CRTSPRequestPdu : public AX_IAddRefAble {
 public:
  // Holds one reference to request, or to a new one when null.
  explicit CRTSPRequestPdu(HTTPRequest* request = nullptr);
  HTTPRequest* GetRequest() const { return m_request; }

 private:
  ~CRTSPRequestPdu() override;
  HTTPRequest* m_request;
};

class CRTSPResponsePdu : public AX_IAddRefAble {
 public:
  explicit CRTSPResponsePdu(HTTPResponse* response = nullptr);
  HTTPResponse* GetResponse() const { return m_response; }

 private:
  ~CRTSPResponsePdu() override;
  HTTPResponse* m_response;
};
