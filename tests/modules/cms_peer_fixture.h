// The management-client module logged in to a scripted peer that answers
// each operation from a table the test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/qovra_cmd_catalogue.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_message.h"

namespace cmstest {

class CmsPeerFixture : public CmsFixture {
 protected:
  using Responder = std::function<std::string(CFLMessage&)>;

  // Logins are accepted; every other request is answered from the table,
  // a plain success where the table has nothing for its operation.
  void SetUp() override {
    CmsFixture::SetUp();
    peer.SetResponder([this](CFLMessage& request) -> std::string {
      if (request.m_operation == CFLCULoginRequest::kOperation) return LoginAnswer(request);
      std::lock_guard<std::mutex> lock(answersLock);
      auto it = answers.find(request.m_operation);
      if (it != answers.end()) return it->second(request);
      return Answer<CFLMessageResponse>(request);
    });
  }
  // Logs the module in to the peer.
  void LogIn() { ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, SendLogin(peer.Port()))); }

  // May be called while the peer runs: it answers on its own thread.
  void AnswerWith(uint32_t operation, Responder responder) {
    std::lock_guard<std::mutex> lock(answersLock);
    answers[operation] = std::move(responder);
  }
  // The raw body answer of an operation.
  void AnswerBody(uint32_t operation, const std::string& body, int32_t status = 200) {
    AnswerWith(operation, [body, status](CFLMessage& r) { return BodyAnswer(r, body, status); });
  }
  // Sends a command of body class Body filled by fill; its answer, or null.
  template <class Body>
  orb::DRef<QOVRAMessage> Run(int32_t cmd, const std::function<void(Body&)>& fill) {
    const int32_t seq = Send<Body>(cmd, fill);
    return world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq, 10);
  }

  std::mutex answersLock;
  std::map<uint32_t, Responder> answers;
  // Last, so that its thread ends before the table goes.
  CmsTestPeer peer;
};

}  // namespace cmstest
