/*
 * Ties each RTSP wrapper to one counted message: the constructors take a reference through Hold
 * and the destructors give it back. ReadRtspCSeq turns a message's CSeq text into a number.
 */
#include "rtsp/rtsp_pdu.h"

#include <climits>
#include <new>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

namespace {

template <class Message>
Message* Hold(Message* message) {
  if (message == nullptr) message = new Message();
  message->AddRef();
  // This also changes a message passed in by the caller, not just a new one.
  message->m_protocol = kHTTPProtocolRtsp;
  return message;
}

}  // namespace

bool ReadRtspCSeq(const HTTPCommon& message, uint32_t* out) {
  // Every CSeq the library sends is a positive 32-bit signed number.
  int32_t value = 0;
  if (!protocol::ParseStrictLength(protocol::FieldView(message.m_cseq), INT32_MAX, &value)) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

CRTSPRequestPdu::CRTSPRequestPdu(HTTPRequest* request) : m_request(Hold(request)) {}
CRTSPRequestPdu::~CRTSPRequestPdu() { m_request->Release(); }

CRTSPResponsePdu::CRTSPResponsePdu(HTTPResponse* response) : m_response(Hold(response)) {}
CRTSPResponsePdu::~CRTSPResponsePdu() { m_response->Release(); }
