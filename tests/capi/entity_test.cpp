// The entity on its own: interfaces, the sequence counter, the channel
// check, start and stop.
#include "modules/manager/qovra_entity_impl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "capi/test_support.h"
#include "core/qovra_codes.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_module_env.h"
#include "core/qovra_server_module_factory.h"
#include "devicegroup/dgroup_parser.h"
#include "netengine/d_net_engine.h"
#include "toolkit/tool_kit_impl.h"
#include "toolkit/xml_area.h"

namespace {

using namespace Qovra;

// Rights are base-2 digits: "1000" is bit value 8, "1" bit value 1.
const char kTree[] =
    "<Organization><Devices MaxDevID=\"10\">"
    "<Device id=\"on\" status=\"1\"><UnitNodes type=\"1\" index=\"0\">"
    "<Channel id=\"on$1$0$1\" channelType=\"1\" rights=\"1001\"/></UnitNodes>"
    "<UnitNodes type=\"3\" index=\"0\"><Channel id=\"on$3$0$1\" rights=\"1\"/></UnitNodes>"
    "</Device>"
    "<Device id=\"off\" status=\"2\"><UnitNodes type=\"1\" index=\"0\">"
    "<Channel id=\"off$1$0$1\" channelType=\"1\" rights=\"1\"/></UnitNodes></Device>"
    "</Devices><Department coding=\"001\" name=\"root\"/></Organization>";

// Tests one entity object directly, without going through the exported calls. Every test starts
// with a small device tree already parsed into the main group parser, which is what the channel
// and rights checks read. Most tests need no running modules; those that do call Init, look at
// modules, toolkit and network engine, then call Uninit and check what is gone. Pointers obtained
// from the toolkit are used only between those two calls, since Uninit takes the toolkit away.
class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text = kTree;
    ASSERT_EQ(0, m_entity.GetMainGroupParser()->GetImp()->ParseXml(&text[0], text.size(), false));
  }
  QOVRAEntityImpl m_entity{1};
};

// Asking twice must give the same pointer, so callers share one interface per type. The valid
// types are 1 to 13; the neighbours 0 and 14 yield null.
TEST_F(EntityTest, InterfacesAreMadeOnceAndOnlyForKnownTypes) {
  IQOVRAFuncBase* general = m_entity.GetFuncInterface(kFuncGeneral);
  ASSERT_NE(nullptr, general);
  EXPECT_EQ(general, m_entity.GetFuncInterface(kFuncGeneral));
  EXPECT_EQ(kFuncGeneral, general->GetType());
  // All thirteen types, the bay interface made on first request.
  for (int32_t type = kFuncReal; type <= kFuncServerInfo; ++type) {
    ASSERT_NE(nullptr, m_entity.GetFuncInterface(type)) << type;
    EXPECT_EQ(type, m_entity.GetFuncInterface(type)->GetType());
  }
  EXPECT_EQ(nullptr, m_entity.GetFuncInterface(0));
  EXPECT_EQ(nullptr, m_entity.GetFuncInterface(14));
}

// Each test has its own entity, so the counter starts afresh and does not depend on the order of
// the tests.
TEST_F(EntityTest, TheFirstSequenceIsOne) {
  EXPECT_EQ(1, m_entity.NextRequestSeq());
  EXPECT_EQ(2, m_entity.NextRequestSeq());
}

// The cases fix the order of the checks: empty id, unknown channel, missing right, then device
// status, which counts only when online is asked for. Channel "on$1$0$1" has rights 1001, or 9, so
// mask 8 passes (9 & 8 = 8) and mask 2 fails (9 & 2 = 0).
TEST_F(EntityTest, ChannelCheck) {
  struct Case {
    const char* id;
    int32_t mask;
    bool online;
    int32_t expected;
  } cases[] = {
      {nullptr, -1, false, kReplyEmptyChannelId},
      {"", -1, false, kReplyEmptyChannelId},
      {"on$9$0$1", -1, false, kReplyChannelUnknown},  // unit type outside 1..8
      {"on$1$0$7", -1, false, kReplyChannelUnknown},  // not in the tree
      {"on$1$0$1", 8, true, kReplyOk},
      {"on$1$0$1", 2, false, kReplyNoRight},
      {"on$1$0$1", 8192, false, kReplyNoRight},
      {"on$3$0$1", 1, true, kReplyOk},                // an alarm-input channel
      {"off$1$0$1", 1, false, kReplyOk},
      {"off$1$0$1", 1, true, kReplyDeviceOffline},
      {"off$1$0$1", -1, true, kReplyDeviceOffline},   // -1 skips only the rights
      {"off$1$0$1", 2, true, kReplyNoRight},          // rights before status
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, m_entity.GetChannelInfo(c.id, c.mask, c.online))
        << (c.id != nullptr ? c.id : "(null)") << " " << c.mask;
  uint64_t rights = 0;
  EXPECT_TRUE(m_entity.GetEncoderChannelRights("on$1$0$1", &rights));
  // The digits 1001 read in base 2 give 8 + 1 = 9; read as a decimal number they would give 1001.
  EXPECT_EQ(9u, rights);
  // This channel is in the tree, but under a unit of type 3, so it does not count as an encoder
  // channel.
  EXPECT_FALSE(m_entity.GetEncoderChannelRights("on$3$0$1", &rights));
}

// The state has to reach both the main group parser and the organization tree. State 2 comes
// first, to show that stripping is switched off by state 1 and not by just any call.
TEST_F(EntityTest, StateOneKeepsChannelIdsWhole) {
  EXPECT_TRUE(m_entity.GetMainGroupParser()->GetStrip());
  EXPECT_EQ(0, m_entity.SetState(2));
  EXPECT_TRUE(m_entity.GetOrgTree()->GetStrip());
  EXPECT_EQ(0, m_entity.SetState(1));
  EXPECT_FALSE(m_entity.GetMainGroupParser()->GetStrip());
  EXPECT_FALSE(m_entity.GetOrgTree()->GetStrip());
  EXPECT_EQ(1, m_entity.GetState());
}

// Reads the thread names of this process from Linux's /proc, where a name holds at most 15
// characters. A multiset keeps duplicates, so a module started twice can be told from one started
// once. A thread that ends during the scan may add an empty name, which does no harm.
std::multiset<std::string> ThreadNames() {
  std::multiset<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

TEST_F(EntityTest, InitStartsTheModulesUnderTheirNamesAndUninitStopsThemOnce) {
  ASSERT_EQ(0, m_entity.Init());
  // Each worker names itself once it runs.
  const char* const expected[] = {"msgCallBack_0", "transitMdl_0", "cmsClient_0",
                                  "pcsClient_0", "serverMgr_0", "FtpCommMdl_0"};
  // The names are read again on every poll, because a thread exists for a moment before it has
  // named itself.
  EXPECT_TRUE(capi_test::WaitUntil([&] {
    const std::multiset<std::string> names = ThreadNames();
    for (const char* name : expected)
      if (names.count(name) != 1) return false;
    return true;
  }));
  // Also covers kModuleExtra, for which the list above expects no thread name.
  for (int32_t type : {kModuleCallback, kModuleCms, kModulePcs, kModuleTransit,
                       kModuleServerMgr, kModuleExtra, kModuleFtp})
    EXPECT_TRUE(m_entity.GetModule(type)->IsRunning()) << type;
  EXPECT_NE(nullptr, m_entity.GetToolKit());
  EXPECT_NE(nullptr, m_entity.GetNetEngine()->GetBackend());
  EXPECT_EQ(0, m_entity.Uninit());
  // A second Uninit must succeed as well and find nothing left to stop.
  EXPECT_EQ(0, m_entity.Uninit());
  EXPECT_FALSE(m_entity.GetModule(kModuleCms)->IsRunning());
  EXPECT_EQ(nullptr, m_entity.GetModule(kModuleFtp));  // the last user released it
  EXPECT_EQ(nullptr, m_entity.GetNetEngine()->GetBackend());
  EXPECT_EQ(nullptr, m_entity.GetToolKit());
  // Not logged in with the library's own management-server module.
  EXPECT_FALSE(m_entity.IsCmsLoggedIn());
}

}  // namespace

namespace {

// The server manager gets the library's own device-, alarm- and
// power-environment server clients from the entity.
TEST_F(EntityTest, ServerModuleFactoryMakesTheDeviceAlarmAndPowerEnvironmentClients) {
  // The factory is fetched through the module environment and works before Init has been called.
  Qovra::ServerModuleFactory* factory = m_entity.GetModuleEnv()->GetServerModuleFactory();
  ASSERT_NE(nullptr, factory);
  const struct {
    int32_t serverType;
    int32_t moduleType;
  } kCases[] = {
      {Qovra::kServerTypeDms, Qovra::kModuleDms},
      {Qovra::kServerTypeAds, Qovra::kModuleAds},
      {Qovra::kServerTypePes, Qovra::kModulePes},
  };
  for (const auto& c : kCases) {
    // The reference keeps the new module alive for the checks and releases it at the end of each
    // round.
    orb::DRef<Qovra::QOVRAModule> module = factory->MakeServerModule(c.serverType, "s1", 7);
    ASSERT_TRUE(module) << c.serverType;
    EXPECT_EQ(c.moduleType, module->GetModuleType()) << c.serverType;
  }
  // A server type without a client module.
  EXPECT_FALSE(factory->MakeServerModule(12, "p1", 7));
}

// The library's own extra and FTP modules are the ones the entity builds:
// the extra module reads the entity's area document while it runs.
TEST_F(EntityTest, ExtraModuleReadsTheEntitysAreaDocumentWhileItRuns) {
  // Fetched before Init and used until after Uninit, so the extra module object has to outlive
  // both calls.
  auto* areas = dynamic_cast<Qovra::ExtraAreaReader*>(m_entity.GetModule(kModuleExtra));
  ASSERT_NE(nullptr, areas);
  // Before Init the reader has to answer with an empty map rather than fail.
  EXPECT_TRUE(areas->GetAreaInfos().empty());
  ASSERT_EQ(0, m_entity.Init());
  EXPECT_NE(nullptr, dynamic_cast<Qovra::FtpServerConfig*>(m_entity.GetModule(kModuleFtp)));
  // Borrowed from the toolkit and valid only while that exists, so it is not touched after Uninit.
  auto* document = dynamic_cast<QovraToolKit::IXMLArea*>(m_entity.GetToolKit()->GetXMLObject(4));
  ASSERT_NE(nullptr, document);
  AreaInfo area{};
  area.areatype = 1;
  ASSERT_EQ(0, document->SetAreaInfo(9, area));
  // Nothing is refreshed between the write and this read: the module sees area 9 in the entity's
  // own document.
  EXPECT_EQ(1u, areas->GetAreaInfos().count(9));
  EXPECT_EQ(1, areas->GetAreaCountByType(1));
  EXPECT_EQ(0, m_entity.Uninit());
  // The area was never removed, so the empty answer shows that the module keeps no copy once it
  // has stopped.
  EXPECT_TRUE(areas->GetAreaInfos().empty());
  EXPECT_EQ(0, areas->GetAreaCountByType(1));
}

}  // namespace
