// What the management server pushes, read by the module's family of server
// requests: the function codes that become device-tree changes and the
// tree fragments of "notify".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cms_test_env.h"
#include "core/general_msgs.h"
#include "modules/cms/cms_record_requests.h"
#include "modules/cms/cms_scheme_requests.h"
#include "modules/cms/cms_server_lists.h"
#include "modules/cms/cms_server_requests.h"
#include "modules/cms/cms_server_status.h"
#include "modules/cms/cms_time_sync.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/extended/cfl_notify.h"

namespace {

using Qovra::OrgChangeMsg;
using Qovra::QOVRAMessage;

// A server module with no rows of its own: a change it is asked to apply is
// answered at once, so its body reaches the callback queue as posted. It
// serves the pushes through the family's rows, as the module does.
class PushTarget final : public Qovra::ServerClientModule {
 public:
  explicit PushTarget(Qovra::QOVRAModuleEnv* env)
      : ServerClientModule({Qovra::kModuleCms, Qovra::kReplyCmsStatusBase,
                            Qovra::kReplyCmsConnectFailed, Qovra::kCmdCmsClose, "PushTarget"},
                           env) {}
  // No server is connected, so the worker never reads the rows meanwhile.
  void ServeThrough(std::vector<PushedRow> rows) { AddPushedRows(std::move(rows)); }

 protected:
  ~PushTarget() override {
    StopWorkers();
    DetachHandler();
  }
};

class CmsServerRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, world.engine.Start());
    world.callback->Start();
    target = new PushTarget(&env);
    holder = target;
    ASSERT_EQ(0, target->Start());
    families = std::make_unique<Families>(*target);
    target->ServeThrough(families->pushed.PushedRows());
    ASSERT_EQ(0, ParseTree());
  }
  void TearDown() override {
    families.reset();
    qovra_test::StopAndRelease(holder);
    world.callback->Stop();
    world.callback->Forget();
    world.engine.Stop();
  }
  int32_t ParseTree() {
    std::string tree =
        "<DeviceGroup><Department coding=\"001\" name=\"root\">"
        "<Device id=\"1001\" name=\"cam\" /></Department></DeviceGroup>";
    return world.mainTree.GetImp()->ParseXml(&tree[0], tree.size(), true);
  }
  int32_t Push(uint16_t code, uint64_t param1, const std::string& msg1,
               const std::string& msg2 = "") {
    CFLCUMessageRequest fun;
    fun.m_code = code;
    fun.m_param1 = param1;
    orb::DFieldCopy(fun.m_msg1, msg1.c_str());
    orb::DFieldCopy(fun.m_msg2, msg2.c_str());
    return target->ServePushed({&fun, nullptr, 0});
  }

  cmstest::TestEnv::World world;
  cmstest::TestEnv env{&world};
  orb::DRef<Qovra::QOVRAModule> holder;
  PushTarget* target = nullptr;
  // The families under test, on the started target.
  struct Families {
    explicit Families(PushTarget& module)
        : lists(module),
          clock(module),
          records(module),
          schemes(module, records),
          status(module),
          pushed(module, lists, clock, schemes, status) {}
    Qovra::CmsServerLists lists;
    Qovra::CmsTimeSync clock;
    Qovra::CmsRecordRequests records;
    Qovra::CmsSchemeRequests schemes;
    Qovra::CmsServerStatus status;
    Qovra::CmsServerRequests pushed;
  };
  std::unique_ptr<Families> families;
};

TEST_F(CmsServerRequestsTest, FunctionCodesBecomeTreeChanges) {
  const struct {
    uint16_t code;
    uint64_t param1;
    int32_t changeType;  // -1: no change
    bool notify;
  } cases[] = {
      {1, 5, 9, false},    {1, 0, -1, false},   {29, 0, 9, false},   {2, 0, 10, false},
      {3, 0, 7, true},     {4, 0, 8, true},     {5, 0, 1, false},    {232, 0, 1, false},
      {6, 0, 2, false},    {233, 0, 2, false},  {7, 0, 3, false},    {234, 0, 3, false},
      {8, 0, 4, false},    {9, 0, 5, false},    {10, 0, 6, false},   {17, 0, 12, false},
      {168, 0, 11, false}, {999, 0, -1, false}, {90, 12, -1, false},
  };
  size_t changes = 0;
  for (const auto& c : cases) {
    Push(c.code, c.param1, "1001$001", ",1002$001");
    if (c.changeType < 0) continue;
    orb::DRef<QOVRAMessage> answer =
        world.callback->WaitForNth(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse, changes++);
    ASSERT_TRUE(answer) << c.code;
    auto* change = answer->GetBodyAs<OrgChangeMsg>();
    EXPECT_EQ(c.changeType, change->m_changeType) << c.code;
    EXPECT_EQ(c.notify, change->m_notify) << c.code;
    // The items are msg1 followed by msg2.
    EXPECT_STREQ("1001$001,1002$001", change->m_text) << c.code;
  }
  // Nothing more than the changes of the table: the ignored codes posted
  // none (a marker change posted last arrives right after the others).
  Push(29, 0, "marker");
  ASSERT_TRUE(world.callback->WaitForNth(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse, changes));
  EXPECT_EQ(changes + 1, world.callback->Count(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse));
  EXPECT_STREQ("marker",
               world.callback->WaitForNth(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse, changes)
                   ->GetBodyAs<OrgChangeMsg>()
                   ->m_text);
}

TEST_F(CmsServerRequestsTest, TreeFragmentIsMergedAndNoticedOnlyWhenItParses) {
  CFLNotifyRequest notify;
  const std::string broken = "<DeviceGroup><Department coding=\"001\"";
  EXPECT_NE(0, target->ServePushed({&notify, broken.data(), static_cast<int32_t>(broken.size())}));
  EXPECT_NE(0, target->ServePushed({&notify, nullptr, 0}));
  const std::string fragment =
      "<DeviceGroup><Department coding=\"001\" name=\"root\">"
      "<Device id=\"1002\" name=\"new\" /></Department></DeviceGroup>";
  EXPECT_EQ(0,
            target->ServePushed({&notify, fragment.data(), static_cast<int32_t>(fragment.size())}));
  orb::DRef<QOVRAMessage> notice =
      world.callback->WaitFor(Qovra::kCmdOrgChange, Qovra::kMsgKindNotify);
  ASSERT_TRUE(notice);
  EXPECT_EQ(7, notice->GetBodyAs<OrgChangeMsg>()->m_changeType);
  EXPECT_TRUE(notice->GetBodyAs<OrgChangeMsg>()->m_notify);
  // The broken ones posted nothing.
  EXPECT_EQ(1u, world.callback->Count(Qovra::kCmdOrgChange, Qovra::kMsgKindNotify));
}

}  // namespace
