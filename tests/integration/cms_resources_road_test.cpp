// The management server's status and resource requests end to end: a host
// logged in through the exported functions asks, through the library's
// server-information, general, extra and door interfaces, for the platform's
// status, a server's description, a restart, the menu rights, a state
// file, a card holder and the linked resources, writes the operation log,
// and hears the server's pushed status report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/pec_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_entity.h"
#include "core/qovra_extra.h"
#include "core/qovra_general.h"
#include "core/qovra_pec.h"
#include "core/qovra_server_info.h"
#include "core/server_info_msgs.h"
#include "protocol/messages/client/cfl_cu_area.h"
#include "protocol/messages/extended/cfl_cu_opt_notify.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"

namespace {

// What the interfaces' callbacks saw: each answer or notice with the one
// text of its body that the test looks at.
struct Entry : integration_test::CallbackEntry {
  // Which body field lands here depends on the message type, as ReadEntry chooses; it stays empty
  // for types with no text of interest.
  std::string text;
  int32_t number = 0;
};

// Tries the body against each known message type and copies what the tests compare. A type not
// listed, such as the answer to a restart or a saved log, keeps the empty text and 0, so tests of
// those look at the result alone.
Entry ReadEntry(const Qovra::QOVRACBMessage& body) {
  Entry e{integration_test::ReadCallbackEntry(body), std::string(), 0};
  if (auto* list = dynamic_cast<const Qovra::QueryServerListMsg*>(&body)) {
    e.number = static_cast<int32_t>(list->m_servers.size());
    // A list may come back empty; then number is 0 and text stays empty instead of reading a first
    // element that isn't there.
    if (!list->m_servers.empty()) e.text = list->m_servers[0].m_name;
  } else if (auto* cms = dynamic_cast<const Qovra::QueryCMSInfoMsg*>(&body)) {
    e.text = cms->m_version;
    e.number = cms->m_activeUsers;
  } else if (auto* report = dynamic_cast<const Qovra::ServerStatusNotifyMsg*>(&body)) {
    e.text = report->m_domainId;
    e.number = static_cast<int32_t>(report->m_servers.size());
  } else if (auto* rights = dynamic_cast<const Qovra::GetMenuRightMsg*>(&body)) {
    e.number = static_cast<int32_t>(rights->m_rights.size());
  } else if (auto* gps = dynamic_cast<const Qovra::AskForLastGpsStatusMsg*>(&body)) {
    e.text = gps->m_data.Text();
  } else if (auto* card = dynamic_cast<const Qovra::QueryCardInfoMsg*>(&body)) {
    e.text = card->m_name;
    e.number = card->m_gender;
  } else if (auto* linked = dynamic_cast<const Qovra::GetLinkResourceMsg*>(&body)) {
    e.text = linked->m_data.Text();
  }
  return e;
}

using RoadLog = integration_test::CallbackLog<Entry, ReadEntry>;

class CmsResourcesRoadTest : public integration_test::SimPlatformTest {
 protected:
  // Fills the simulated server before it starts, then creates the instance, fetches the four
  // interfaces and registers the log on each. Login comes last, so that the log is already
  // listening to whatever the session brings.
  void SetUp() override {
    cms.Resources().SetMenuRights({4, 9});
    cms.Resources().SetStateFile(21, "gps-file");
    cms.Resources().SetCardHolder("card1", {"Ann", 2, "Dept", "555"});
    cms.Resources().SetLinkedResources("<Resources/>");
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    serverInfo = integration_test::FuncInterface<Qovra::IQOVRAServerInfo>(handle, Qovra::kFuncServerInfo);
    general = integration_test::FuncInterface<Qovra::IQOVRAGeneral>(handle, Qovra::kFuncGeneral);
    extra = integration_test::FuncInterface<Qovra::IQOVRAExtra_M>(handle, Qovra::kFuncExtra_M);
    pec = integration_test::FuncInterface<Qovra::IQOVRAPec>(handle, Qovra::kFuncPec);
    // Stops here if a lookup failed, because the loop below calls through each pointer.
    ASSERT_TRUE(serverInfo && general && extra && pec);
    for (Qovra::IQOVRAFuncBase* f : Interfaces()) ASSERT_EQ(0, f->SetCallback(&RoadLog::Record, &log));
    ASSERT_EQ(QOVRA_OK, Login());
  }
  // Runs even when SetUp stopped early, so some pointers may still be null. The callbacks are
  // removed before the base class tears down, with the same function and log pointer they were
  // registered with.
  void TearDown() override {
    for (Qovra::IQOVRAFuncBase* f : Interfaces()) {
      if (f != nullptr) f->RemoveCallback(&RoadLog::Record, &log);
    }
    SimPlatformTest::TearDown();
  }
  // Built anew on each call from the current pointers, so before the lookups in SetUp it yields
  // four nulls.
  std::vector<Qovra::IQOVRAFuncBase*> Interfaces() { return {serverInfo, general, extra, pec}; }

  // Its address is handed to the interfaces as callback context, so it has to stay in place until
  // TearDown has removed them.
  RoadLog log;
  Qovra::IQOVRAServerInfo* serverInfo = nullptr;
  Qovra::IQOVRAGeneral* general = nullptr;
  Qovra::IQOVRAExtra_M* extra = nullptr;
  Qovra::IQOVRAPec* pec = nullptr;
};

TEST_F(CmsResourcesRoadTest, ServerStatusDescriptionAndRestartReachTheHost) {
  const Entry list = log.Answer(serverInfo->QueryServerList("sim", 1));
  EXPECT_EQ(0, list.result);
  EXPECT_EQ(2, list.number);
  EXPECT_EQ("cms1", list.text);

  // For this answer, text is the version and number the count of active users.
  const Entry info = log.Answer(serverInfo->QueryServerInfo("sim", "1", 3));
  EXPECT_EQ(0, info.result);
  EXPECT_EQ("3.1", info.text);
  EXPECT_EQ(2, info.number);

  EXPECT_EQ(0, log.Answer(serverInfo->RestartServer("sim", "1", 3)).result);
  // The answer alone shows only what the host heard; the count shows that exactly one restart
  // request reached the server.
  EXPECT_EQ(1, cms.RequestCount(CFLRestartServerRequest::kOperation));

  ASSERT_EQ(1, cms.PushServerStatus(cms.Resources().ServersStatus()));
  Entry report;
  // A pushed report answers no request, so there is no call result to pass to log.Answer; the
  // entry is found by command and notify kind instead.
  ASSERT_TRUE(log.WaitFor(
      [](const Entry& e) { return e.cmd == Qovra::kCmdServerStatusNotify && e.kind == Qovra::kMsgKindNotify; },
      &report));
  EXPECT_EQ("sim", report.text);
  EXPECT_EQ(2, report.number);
}

TEST_F(CmsResourcesRoadTest, RightsFilesCardsLinkedResourcesAndTheOperationLog) {
  // SetUp gave the rights 4 and 9; number is how many came back, not their values, hence 2.
  EXPECT_EQ(2, log.Answer(general->GetMenuRight()).number);
  EXPECT_EQ("gps-file", log.Answer(extra->AskForLastGpsStatus()).text);
  const Entry card = log.Answer(pec->QueryCardInfo("card1"));
  EXPECT_EQ(0, card.result);
  EXPECT_EQ("Ann", card.text);
  EXPECT_EQ(2, card.number);
  EXPECT_EQ("<Resources/>", log.Answer(pec->GetLinkResource()).text);

  EXPECT_EQ(0, log.Answer(general->SaveOptLog("1001$1$0$1", 1234, 5, "opened")).result);
  bool logged = false;
  // Searches all recorded requests, skipping entries marked as answers. The whole body must match,
  // so this also fixes the field order: the channel is the first argument of SaveOptLog but
  // follows time and type in the text.
  for (const auto& r : cms.Requests()) {
    logged = logged || (!r.answer && r.operation == CFLCUOptNotifyRequest::kOperation &&
                        r.body == "userId=27&time=1234&type=5&channelid=1001$1$0$1&ip=127.0.0.1&msg1=opened");
  }
  EXPECT_TRUE(logged);
}

// A modify names no points: the outline the area already has goes with it
// to the server and stays in the area document.
TEST_F(CmsResourcesRoadTest, ModifyingAnAreaKeepsItsOutline) {
  AreaInfo area;
  area.areatype = 2;
  orb::DFieldCopy(area.areaname, "yard");
  // These coordinates are exact binary fractions, which lets the checks at the end compare them
  // with plain equality.
  const AreaPoint outline[] = {{120.5, 30.25}, {121.0, 30.5}, {120.75, 31.0}};
  ASSERT_EQ(0, log.Answer(extra->AddArea(area, outline, 3)).result);
  // Relies on this being the first area added to the test's own server.
  const int32_t id = static_cast<int32_t>(simplatform::SimCmsResources::kFirstAreaId);
  // Must be read before ModArea: adding and modifying send the same operation, and LastBody
  // returns just the latest one.
  const std::string added = LastBody(CFLCUSaveAreaInfoRequest::kOperation);
  ASSERT_NE(std::string::npos, added.find("dwLongitude=\"120.75\"")) << added;

  orb::DFieldCopy(area.areaname, "yard-renamed");
  // Changed along with the name, so the modify request has to show both new values side by side.
  area.maxspeed = 30;
  ASSERT_EQ(0, log.Answer(extra->ModArea(id, area)).result);
  const std::string modified = LastBody(CFLCUSaveAreaInfoRequest::kOperation);
  EXPECT_NE(std::string::npos, modified.find("name=yard-renamed&speed=30")) << modified;
  // The same position document as the add's.
  const std::string kData = "&data=";
  // Both finds must succeed, since substr throws when given npos. The comparison runs from the
  // data field to the end of each body, leaving out the name and speed that differ on purpose.
  ASSERT_NE(std::string::npos, added.find(kData));
  ASSERT_NE(std::string::npos, modified.find(kData));
  EXPECT_EQ(added.substr(added.find(kData)), modified.substr(modified.find(kData)));

  AreaInfo stored;
  // Unlike the calls above, this one returns its result directly and fills stored, so no logged
  // answer is awaited.
  ASSERT_EQ(0, extra->GetAreaInfo(id, &stored));
  EXPECT_STREQ("yard-renamed", stored.areaname);
  // Fatal on a wrong size, because the next lines index the second and third points. Those two
  // also show that the outline kept its order.
  ASSERT_EQ(3u, stored.points.size());
  EXPECT_EQ(121.0, stored.points[1].longitude);
  EXPECT_EQ(31.0, stored.points[2].latitude);
}

}  // namespace
