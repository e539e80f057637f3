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

CRTSPRequestPdu::CRTSPRequestPdu(HTTPRequest* request) : m_request(Hold(request)) {}
CRTSPRequestPdu::~CRTSPRequestPdu() { m_request->Release(); }

CRTSPResponsePdu::CRTSPResponsePdu(HTTPResponse* response) : m_response(Hold(response)) {}
CRTSPResponsePdu::~CRTSPResponsePdu() { m_response->Release(); }
