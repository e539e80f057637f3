#include "rtsp/rtsp_pdu.h"

#include <new>

namespace {

template <class Message>
Message* Hold(Message* message) {
  if (message == nullptr) message = new Message();
  message->AddRef();
  message->m_protocol = kHTTPProtocolRtsp;
  return message;
}

}  // namespace

bool ReadRtspCSeq(const HTTPCommon& message, uint32_t* out) {
  const char* p = message.m_cseq;
  if (*p == '\0') return false;
  uint64_t value = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

CRTSPRequestPdu::CRTSPRequestPdu(HTTPRequest* request) : m_request(Hold(request)) {}
CRTSPRequestPdu::~CRTSPRequestPdu() { m_request->Release(); }

CRTSPResponsePdu::CRTSPResponsePdu(HTTPResponse* response) : m_response(Hold(response)) {}
CRTSPResponsePdu::~CRTSPResponsePdu() { m_response->Release(); }
