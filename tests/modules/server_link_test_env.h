// The device- and alarm-server client tests: a started module on the
// generic module world, a device tree, the scripted server it connects to,
// and the requests and server-change notices a host and the server manager
// send it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cms_test_peer.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/server/server_client_module.h"
#include "support/module_test_env.h"

namespace linktest {

using Qovra::QOVRAMessage;

// The encoded bytes of a request the server pushes.
inline std::string PushText(CFLMessage& request) { return cmstest::EncodedText(request); }

// Replaces the reason phrase of an encoded answer's status line.
inline std::string WithReason(const std::string& answer, const std::string& reason) {
  const size_t first = answer.find(' ', answer.find(' ') + 1);
  const size_t end = answer.find("\r\n");
  if (first == std::string::npos || end == std::string::npos) return answer;
  return answer.substr(0, first + 1) + reason + answer.substr(end);
}

template <class Module>
class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, world.engine.Start());
    world.callback->Start();
    world.serverMgr->Start();
  }
  void TearDown() override {
    qovra_test::StopAndRelease(holder);
    module = nullptr;
    world.callback->Stop();
    world.serverMgr->Stop();
    world.callback->Forget();
    world.serverMgr->Forget();
    world.engine.Stop();
  }

  void LoadTree(const std::string& xml) {
    std::vector<char> text(xml.begin(), xml.end());
    ASSERT_EQ(0, world.mainTree.GetImp()->ParseXml(text.data(), text.size(), false));
  }

  // The heartbeat period the module starts with.
  virtual int32_t HeartbeatPeriodMs() const { return 40000; }

  // Takes the module, shortens its reconnect period and starts it.
  void StartModule(Module* created) {
    module = created;
    holder = created;
    module->SetPeriods(20, HeartbeatPeriodMs());
    ASSERT_EQ(0, module->Start());
  }

  // The server manager's notice of the server's addresses.
  void ChangeServer(int32_t type, const char* serverId, std::vector<int32_t> ports) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdSeverChangeNotify);
    auto* body = msg->GetBodyAs<Qovra::SeverChangeNotifyMsg>();
    ASSERT_NE(body, nullptr);
    body->m_changeType = type;
    orb::DFieldCopy(body->m_serverId, serverId);
    for (int32_t port : ports) {
      Qovra::ServerAddr addr;
      orb::DFieldCopy(addr.m_ip, "127.0.0.1");
      addr.m_port = port;
      body->m_addrs.push_back(addr);
    }
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, nullptr, false));
  }

  // The peer answers requests of loginOperation with login(request,
  // loginStatus), every other request with answer (nothing while it is empty).
  void AnswerLogins(uint32_t loginOperation, std::function<std::string(CFLMessage&, int32_t)> login) {
    peer.SetResponder([this, loginOperation, login](CFLMessage& request) -> std::string {
      if (request.m_operation == loginOperation) return login(request, loginStatus.load());
      return answer ? answer(request) : std::string();
    });
  }
  // Names the peer to the module as server serverId; returns once the module
  // has logged in there.
  void LogInToPeer(const char* serverId) {
    ChangeServer(1, serverId, {peer.Port()});
    ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  }

  // Posts a request of cmd, filled by fill, answered to the callback queue;
  // returns its sequence.
  template <class Body>
  int32_t Send(int32_t cmd, const std::function<void(Body&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    auto* body = msg->template GetBodyAs<Body>();
    EXPECT_NE(body, nullptr);
    if (body == nullptr) return -1;
    body->m_seq = ++world.seq;
    if (fill) fill(*body);
    EXPECT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
    return body->m_seq;
  }
  orb::DRef<QOVRAMessage> AnswerOf(int32_t cmd, int32_t seq, int32_t seconds = 10) {
    return world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq, seconds);
  }
  int32_t ResultOf(int32_t cmd, int32_t seq) {
    orb::DRef<QOVRAMessage> answer = AnswerOf(cmd, seq);
    return answer ? answer->GetBody()->m_result : -999;
  }
  // The body of the n-th request of operation that reached the server.
  std::string BodyOf(uint32_t operation, size_t n = 0) {
    EXPECT_TRUE(peer.WaitForRequests(operation, n + 1));
    orb::DRef<CFLMessage> request = peer.Request(operation, n);
    return request ? std::string(request->Http().BodyView()) : std::string();
  }
  // Returns once the worker has handled everything posted before.
  void Settle() {
    // A command the module does not serve is answered at once, in order.
    const int32_t seq = Send<Qovra::QOVRACBMessage>(Qovra::kCmdGetGroup, nullptr);
    ASSERT_EQ(Qovra::kReplyNotHandled, ResultOf(Qovra::kCmdGetGroup, seq));
  }

  qovra_test::TestModuleEnv::World world;
  qovra_test::TestModuleEnv env{&world};
  orb::DRef<Qovra::QOVRAModule> holder;
  Module* module = nullptr;
  // The server's login status, and its answer to everything else; set
  // before the requests they answer.
  std::atomic<int32_t> loginStatus{200};
  std::function<std::string(CFLMessage&)> answer;
  // Last, so that its thread ends before what it reads goes.
  cmstest::CmsTestPeer peer;
};

}  // namespace linktest
