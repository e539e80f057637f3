// The management-server client against the simulated management server:
// answers the client cannot read, and the documents it fetches by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cms_test_env.h"
#include "core/extra_msgs.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_fault.h"

namespace {

using cmstest::CmsFixture;
using Qovra::AskForAreaRightsMsg;
using Qovra::GetConfigInfoMsg;
using Qovra::kCmdAskForAreaRights;
using Qovra::kCmdGetConfigInfo;
using Qovra::kCmdLogin;
using Qovra::kMsgKindResponse;
using simplatform::SimCms;
using simplatform::SimFault;

// No answer within this many seconds means the request was left waiting.
constexpr int32_t kAnswerWaitSeconds = 10;

class CmsSimPlatformTest : public CmsFixture {
 protected:
  void SetUp() override {
    CmsFixture::SetUp();
    ASSERT_EQ(0, cms.Start());
    cms.SetEmapServer("10.20.30.40", 8088);
  }
  void TearDown() override {
    CmsFixture::TearDown();
    cms.Stop();
  }

  int32_t LogIn() { return ResultOf(kCmdLogin, SendLogin(cms.Port(), "demo", "demo")); }
  orb::DRef<Qovra::QOVRAMessage> AnswerTo(int32_t cmd, int32_t seq) {
    return world.callback->WaitFor(cmd, kMsgKindResponse, seq, kAnswerWaitSeconds);
  }
  orb::DRef<Qovra::QOVRAMessage> AskForMapServer() {
    return AnswerTo(kCmdGetConfigInfo, Send<GetConfigInfoMsg>(kCmdGetConfigInfo, [](GetConfigInfoMsg& b) {
                      b.m_configType = 0;
                    }));
  }
  orb::DRef<Qovra::QOVRAMessage> AskForAreaRights() {
    return AnswerTo(kCmdAskForAreaRights, Send<AskForAreaRightsMsg>(kCmdAskForAreaRights, nullptr));
  }

  SimCms cms;
};

// An answer in sound framing whose body its class cannot read fails its
// request at once (51), whatever the request; the connection serves on.
TEST_F(CmsSimPlatformTest, UnreadableAnswersAreAnswered51AtOnce) {
  cms.AddFault({SimFault::kAnswerBadBody, SimCms::kOpLogin, 1});
  EXPECT_EQ(51, LogIn());
  EXPECT_FALSE(module->IsLoggedIn());
  ASSERT_EQ(0, LogIn());

  cms.AddFault({SimFault::kAnswerBadBody, SimCms::kOpGetEmapInfo, 1});
  orb::DRef<Qovra::QOVRAMessage> refused = AskForMapServer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(51, refused->GetBody()->m_result);
  EXPECT_STREQ("", refused->GetBodyAs<GetConfigInfoMsg>()->m_address);

  orb::DRef<Qovra::QOVRAMessage> served = AskForMapServer();
  ASSERT_TRUE(served);
  EXPECT_EQ(0, served->GetBody()->m_result);
  EXPECT_STREQ("10.20.30.40", served->GetBodyAs<GetConfigInfoMsg>()->m_address);
  EXPECT_EQ(8088, served->GetBodyAs<GetConfigInfoMsg>()->m_port);
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_EQ(2, cms.RequestCount(SimCms::kOpGetEmapInfo));
}

// Nothing sent on a lost connection will be answered: every request
// waiting on it is failed (4) when the loss is noticed, not left to time out.
TEST_F(CmsSimPlatformTest, RequestsWaitingOnALostConnectionAreAnsweredAtOnce) {
  ASSERT_EQ(0, LogIn());
  cms.AddFault({SimFault::kStall, SimCms::kOpGetOrgTree, 1});
  cms.AddFault({SimFault::kStall, SimCms::kOpGetEmapInfo, 1});
  const int32_t load = Send<Qovra::GetGroupMsg>(Qovra::kCmdGetGroup, [](Qovra::GetGroupMsg& b) {
    orb::DFieldCopy(b.m_coding, "001");
    b.m_level = -1;
  });
  const int32_t map = Send<GetConfigInfoMsg>(kCmdGetConfigInfo, [](GetConfigInfoMsg& b) { b.m_configType = 0; });
  ASSERT_TRUE(cms.WaitFor(
      [&] {
        return cms.RequestCount(SimCms::kOpGetOrgTree) == 1 && cms.RequestCount(SimCms::kOpGetEmapInfo) == 1;
      },
      kAnswerWaitSeconds * 1000));
  cms.CloseConnections();
  EXPECT_EQ(4, ResultOf(Qovra::kCmdGetGroup, load, kAnswerWaitSeconds));
  EXPECT_EQ(4, ResultOf(kCmdGetConfigInfo, map, kAnswerWaitSeconds));
  // The host hears of the loss once the re-login cycle is set up.
  ASSERT_TRUE(world.callback->WaitFor(Qovra::kCmdCmsClose, Qovra::kMsgKindNotify));
  EXPECT_FALSE(module->IsLoggedIn());
  EXPECT_GT(module->GetReconnectTimerId(), 0);
}

TEST_F(CmsSimPlatformTest, AreaRightsDocumentIsLoadedByItsName) {
  ASSERT_EQ(0, LogIn());
  // Not on the server yet.
  orb::DRef<Qovra::QOVRAMessage> missing = AskForAreaRights();
  ASSERT_TRUE(missing);
  EXPECT_EQ(1000000 + SimCms::kNotFoundStatus, missing->GetBody()->m_result);

  const std::string rights = "<RightConfig><Area id=\"3\" right=\"7\"/></RightConfig>";
  cms.SetOwnerFile("rightconfig-m.xml", rights);
  orb::DRef<Qovra::QOVRAMessage> answer = AskForAreaRights();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const auto* body = answer->GetBodyAs<AskForAreaRightsMsg>();
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(rights, std::string(body->m_data.Text(), body->m_data.Length()));

  // Asked for as the logged-in user.
  std::vector<std::string> forms;
  for (const simplatform::SimRequestRecord& r : cms.Requests()) {
    if (r.operation == SimCms::kOpLoadData) forms.push_back(r.body);
  }
  EXPECT_EQ((std::vector<std::string>(2, "clientid=27&filename=rightconfig-m.xml")), forms);
}

}  // namespace
