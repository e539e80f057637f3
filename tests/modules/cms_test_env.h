// The management-client test: the module on the generic module world, and
// the requests a host sends it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/d_timer_mgr.h"
#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/cms/cms_client_mdl.h"
#include "netengine/d_net_engine.h"
#include "simplatform/sim_fixtures.h"
#include "support/module_test_env.h"

namespace cmstest {

using Qovra::QOVRAMessage;
using qovra_test::FakePcsModule;
using qovra_test::RecordingQueue;
using TestEnv = qovra_test::TestModuleEnv;

// A started module on a fresh world, and the requests a host sends it.
class CmsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, world.engine.Start());
    world.callback->Start();
    world.pcs->Start();
    world.serverMgr->Start();
    module = new Qovra::CMSClientMdl(&env);
    holder = module;
    ASSERT_EQ(0, module->Start());
  }
  void TearDown() override {
    qovra_test::StopAndRelease(holder);
    module = nullptr;
    world.callback->Stop();
    world.pcs->Stop();
    world.serverMgr->Stop();
    world.callback->Forget();
    world.pcs->Forget();
    world.serverMgr->Forget();
    world.engine.Stop();
  }

  // Posts a request of cmd, filled by fill, with the callback queue as its
  // reply queue; returns its sequence.
  template <class Body>
  int32_t Send(int32_t cmd, const std::function<void(Body&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    auto* body = msg->GetBodyAs<Body>();
    EXPECT_NE(body, nullptr);
    if (body == nullptr) return -1;
    body->m_seq = ++world.seq;
    if (fill) fill(*body);
    EXPECT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
    return body->m_seq;
  }
  int32_t SendLogin(int32_t port, const char* user = "admin", const char* password = "s3cret") {
    return Send<Qovra::LoginMsg>(Qovra::kCmdLogin, [&](Qovra::LoginMsg& b) {
      orb::DFieldCopy(b.m_serverIp, "127.0.0.1");
      b.m_port = port;
      orb::DFieldCopy(b.m_userName, user);
      orb::DFieldCopy(b.m_password, password);
    });
  }
  // Fills the main tree from the simulated platform's tree fixture; the
  // model's parse result.
  int32_t LoadFixtureTree() {
    std::ifstream file(simplatform::FixturePath(simplatform::kTreeFixture));
    std::stringstream text;
    text << file.rdbuf();
    std::string tree = text.str();
    return world.mainTree.GetImp()->ParseXml(&tree[0], tree.size(), true);
  }
  // The result of the answer to the request seq, or -999 when none came.
  int32_t ResultOf(int32_t cmd, int32_t seq, int32_t seconds = 10) {
    orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq, seconds);
    return answer ? answer->GetBody()->m_result : -999;
  }

  TestEnv::World world;
  // Outlives the module.
  TestEnv env{&world};
  // The module holds two interface bases: it is held as a module.
  orb::DRef<Qovra::QOVRAModule> holder;
  Qovra::CMSClientMdl* module = nullptr;
};

}  // namespace cmstest
