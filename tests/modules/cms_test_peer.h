// The session and management-client tests' server: the simulated
// platform's scripted peer, and the answers a responder builds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "simplatform/sim_scripted_peer.h"

namespace cmstest {

// Bytes of an encoded message (head only for a large body).
inline std::string EncodedText(CFLMessage& message) {
  if (message.Encode() < 0) return std::string();
  const HTTPCommon& text = message.Http();
  const int32_t length = text.m_contentLength >= HTTPCommon::kLargeBodyThreshold
                             ? text.m_outputLength - text.m_contentLength
                             : text.m_outputLength;
  return std::string(text.m_output, static_cast<size_t>(length));
}

// The answer of class T to a request, filled by fill, as wire bytes.
template <class T>
std::string Answer(const CFLMessage& request, const std::function<void(T&)>& fill = nullptr) {
  orb::DRef<CFLMessage> response(CFLMessage::CreateResponse(request));
  T* typed = CFLMessageCast<T>(response.Get());
  if (typed == nullptr) return std::string();
  if (fill) fill(*typed);
  return EncodedText(*typed);
}

// An answer of a raw-body class (the tree answers) with that XML body and
// status; a body of 8192 bytes or more follows the head.
inline std::string BodyAnswer(const CFLMessage& request, const std::string& body,
                              int32_t status = 200) {
  orb::DRef<CFLMessage> response(CFLMessage::CreateResponse(request));
  auto* typed = CFLMessageCast<CFLMessageResponse>(response.Get());
  if (typed == nullptr) return std::string();
  typed->Http().m_status = status;
  typed->Http().m_contentType = kHTTPContentXml;
  typed->Http().m_contentLength = static_cast<int32_t>(body.size());
  if (body.size() < static_cast<size_t>(HTTPCommon::kLargeBodyThreshold)) {
    typed->Http().SetBody(body.data(), static_cast<int32_t>(body.size()));
    return EncodedText(*typed);
  }
  return EncodedText(*typed) + body;
}

// An accepting login answer: user id 27, a keep-alive of 30 s.
inline std::string LoginAnswer(const CFLMessage& request) {
  return Answer<CFLCULoginResponse>(request, [](CFLCULoginResponse& m) {
    m.m_id = 27;
    m.m_expires = 30;
  });
}

// The scripted server of the module tests.
using CmsTestPeer = simplatform::SimScriptedPeer;

// A loopback port where nobody listens.
inline int32_t ClosedPort() { return simplatform::SimServer::FreePort(); }

}  // namespace cmstest
