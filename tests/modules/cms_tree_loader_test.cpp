// Device-tree loading against a scripted server: organisation answers, the
// device-tree requests they lead to in both request forms, the answer of a
// load once every part has arrived, failures, and the change types. Also the
// owner file and the electronic-map server fetched from the same server.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "devicegroup/device_info.h"
#include "modules/cms/org_change_item.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"

namespace {

using cmstest::Answer;
using cmstest::BodyAnswer;
using cmstest::CmsFixture;
using cmstest::CmsTestPeer;
using Qovra::GetConfigInfoMsg;
using Qovra::GetGroupMsg;
using Qovra::GetOwnerFileMsg;
using Qovra::kCmdGetConfigInfo;
using Qovra::kCmdGetOwnerFile;
using Qovra::kCmdGetGroup;
using Qovra::kCmdLogin;
using Qovra::kCmdOrgChange;
using Qovra::OrgChangeMsg;

// Ids are padded to four digits, so 7 gives "dev0007"; the tests compare whole ids and rely on
// this exact width.
std::string DeviceId(int32_t i) {
  char id[16];
  std::snprintf(id, sizeof(id), "dev%04d", i);
  return id;
}

// A department with its device members, as an organisation answer lists it.
std::string Department(const std::string& coding, const std::vector<std::string>& devices,
                       const std::string& inner = std::string()) {
  // The fixed modifytime is the value WholeLoadFetchesDevicesInPartsOf500 expects back in m_time
  // of its second organisation request, so change both together.
  std::string text = "<Department coding=\"" + coding + "\" name=\"dep " + coding +
                     "\" modifytime=\"1700000000\">";
  // An organisation answer lists devices by id alone. Their names come with the device tree, which
  // is how the tests tell a merged device from a listed one.
  for (const std::string& id : devices) text += "<Device id=\"" + id + "\"/>";
  return text + inner + "</Department>";
}

std::string Organization(const std::string& departments) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Organization>" + departments +
         "</Organization>";
}

// The device tree of the listed devices, each with one camera "<id>$1$0$0".
std::string DeviceTree(const std::vector<std::string>& ids) {
  // The name "name of <id>" appears in no other answer, so reading it back through NameOf proves
  // that this document was fetched and merged.
  std::string text = "<Organization><Devices>";
  for (const std::string& id : ids) {
    text += "<Device id=\"" + id + "\" name=\"name of " + id +
            "\"><UnitNodes index=\"0\" channelnum=\"1\" type=\"1\"><Channel id=\"" + id +
            "$1$0$0\" name=\"camera\"/></UnitNodes></Device>";
  }
  return text + "</Devices></Organization>";
}

// The ids one 2002 request asks for, in request order. A request of another class also gives an
// empty list, so an empty result alone does not prove that an empty part was sent.
std::vector<std::string> IdsOfRequest(CFLMessage& request) {
  std::vector<std::string> ids;
  auto* typed = CFLMessageCast<CFLCUGetDeviceTreeRequest>(&request);
  if (typed == nullptr) return ids;
  for (int32_t i = 0; i < typed->ListedCount(); ++i) ids.emplace_back(typed->m_devid[i]);
  return ids;
}

// A logged-in module against a peer that answers from the tables below. Tests change the tables
// between requests to script the next answers; the responder reads them under the mutex.
class CmsTreeTest : public CmsFixture {
 protected:
  // The responder has to be in place before the login is sent, because the login itself is
  // answered by Respond.
  void SetUp() override {
    CmsFixture::SetUp();
    peer.SetResponder([this](CFLMessage& request) { return Respond(request); });
    const int32_t seq = SendLogin(peer.Port());
    ASSERT_EQ(0, ResultOf(kCmdLogin, seq));
  }

  // The organisation answer per department coding ("" for the whole tree).
  std::string Respond(CFLMessage& request) {
    // An empty return leaves the request without an answer from here. LargeAnswerInSmallPieces
    // uses that to send the organisation answer by itself.
    switch (request.m_operation) {
      case 41:
        // User id 27 is the id later requests must carry; the tests check it in the organisation,
        // device-tree and file requests.
        return Answer<CFLCULoginResponse>(request, [](CFLCULoginResponse& m) {
          m.m_id = 27;
          m.m_expires = 0;
        });
      case 2003: {
        auto* org = CFLMessageCast<CFLCUGetOrgTreeRequest>(&request);
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = orgAnswers.find(org->m_code);
        if (it == orgAnswers.end()) return std::string();
        return BodyAnswer(request, it->second, orgStatus);
      }
      case 2002: {
        std::lock_guard<std::mutex> lock(mutex);
        // Each device-tree request uses up one status from the front, and 200 applies once the
        // list is empty. With {200, 404, 200} the second part is refused and a fourth would be
        // accepted.
        const int32_t status = devStatus.empty() ? 200 : devStatus.front();
        if (!devStatus.empty()) devStatus.erase(devStatus.begin());
        return BodyAnswer(request, DeviceTree(IdsOfRequest(request)), status);
      }
      // The single-document form of the device request. A body of 8192 bytes or more is taken from
      // the peer's list of large bodies, where the newest is the last; a smaller one is read from
      // the message itself.
      case 2022: {
        const std::vector<std::string> large = peer.LargeBodies();
        const std::string body = request.Http().m_contentLength >= 8192 && !large.empty()
                                     ? large.back()
                                     : std::string(request.Http().BodyView());
        pugi::xml_document doc;
        std::vector<std::string> ids;
        // A document that does not parse yields no ids and so an empty device tree, which then
        // shows up as missing names in the test.
        if (doc.load_string(body.c_str())) {
          for (pugi::xml_node d : doc.child("DeviceTree").children("Device")) {
            ids.emplace_back(d.attribute("id").value());
          }
        }
        return BodyAnswer(request, DeviceTree(ids));
      }
      case 87:  // the marker of AnswersOf
        return BodyAnswer(request, "size=0&xml=");
      default:
        return std::string();
    }
  }

  // Replaces any earlier answer for this coding, so a test can load once, change the answer and
  // load again.
  void SetOrgAnswer(const std::string& coding, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex);
    orgAnswers[coding] = body;
  }

  // By default the whole tree is loaded from the root: level -1 reaches the server as m_subType
  // -1. The flag 3 is an arbitrary mark that the tests look for in the notice and in the message
  // passed on.
  int32_t Load(const char* coding = "001", int32_t level = -1) {
    return Send<GetGroupMsg>(kCmdGetGroup, [&](GetGroupMsg& b) {
      orb::DFieldCopy(b.m_coding, coding);
      b.m_level = level;
      b.m_flag = 3;
    });
  }
  // Items are separated by commas, their fields by "$". As used below, the types are: 1 devices
  // added, 2 devices moved, 3 devices removed, 4 departments added, 5 departments asked for again,
  // 6 departments removed, 7 all devices fetched again, 9 whole tree reloaded, 11 channels moved.
  // Type 10 is answered 0 without a request.
  int32_t Change(int32_t type, const char* items) {
    return Send<OrgChangeMsg>(kCmdOrgChange, [&](OrgChangeMsg& b) {
      b.m_changeType = type;
      orb::DFieldCopy(b.m_text, items);
    });
  }

  DGP::DGPImp* Main() { return world.mainTree.GetImp(); }
  std::string NameOf(const std::string& id) {
    DGP::DeviceInfo info;
    if (Main()->GetDeviceInfo(id.c_str(), &info) != 0) return "<none>";
    return info.m_name.c_str();
  }
  // Answers of seq (for "once"), counted when the server has answered a
  // request sent after everything the load asked: it answers in order, so
  // any answer still due for the load has been handled by then.
  size_t AnswersOf(int32_t cmd, int32_t seq) {
    // The marker is a file request, answered with an empty file. Its result must be 0, since
    // without that answer the count below could be taken too early.
    const int32_t marker = Send<GetOwnerFileMsg>(
        kCmdGetOwnerFile, [](GetOwnerFileMsg& b) { orb::DFieldCopy(b.m_fileName, "marker"); });
    EXPECT_EQ(0, ResultOf(kCmdGetOwnerFile, marker));
    return world.callback->CountSeq(cmd, Qovra::kMsgKindResponse, seq);
  }

  CmsTestPeer peer;
  std::mutex mutex;
  std::map<std::string, std::string> orgAnswers;  // guarded by mutex
  int32_t orgStatus = 200;
  std::vector<int32_t> devStatus;  // guarded by mutex: statuses of the next parts
};

// Consecutive ids starting at first: Devices(100, 1200) runs from dev0100 to dev1299.
std::vector<std::string> Devices(int32_t first, int32_t count) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < count; ++i) ids.push_back(DeviceId(first + i));
  return ids;
}

// A part of exactly 500 devices is followed by another request, and a shorter part ends the load.
// So 499 devices take one request, 500 take two with the second empty, and 1200 take 500, 500 and
// 200. With no devices at all nothing is asked.
TEST_F(CmsTreeTest, WholeLoadFetchesDevicesInPartsOf500) {
  const struct {
    int32_t devices;
    std::vector<int32_t> parts;
  } cases[] = {{0, {}}, {499, {499}}, {500, {500, 0}}, {1000, {500, 500, 0}}, {1200, {500, 500, 200}}};
  // Moves on by the size of each case, so every case loads ids the tree has not seen and a name
  // left from an earlier case cannot satisfy the check. The cases use 3199 ids in all, which still
  // fit four digits.
  int32_t first = 0;
  for (const auto& c : cases) {
    SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", Devices(first, c.devices)))));
    // The peer keeps counting across cases, so this case's parts start at this index.
    const size_t before = peer.Count(2002);
    const int32_t seq = Load();
    ASSERT_EQ(0, ResultOf(kCmdGetGroup, seq)) << c.devices;
    // Every part was asked for and merged before the answer.
    ASSERT_EQ(before + c.parts.size(), peer.Count(2002)) << c.devices;
    for (size_t k = 0; k < c.parts.size(); ++k) {
      orb::DRef<CFLMessage> part = peer.Request(2002, before + k);
      EXPECT_EQ(c.parts[k], static_cast<int32_t>(IdsOfRequest(*part).size())) << c.devices;
      EXPECT_EQ(27u, CFLMessageCast<CFLCUGetDeviceTreeRequest>(part.Get())->m_id);
    }
    if (c.devices > 0) {
      // The last device sits in the last part that is not empty, so its name shows that the load
      // was merged to the end.
      const std::string last = DeviceId(first + c.devices - 1);
      EXPECT_EQ("name of " + last, NameOf(last));
    }
    first += c.devices;
  }
  // The organisation request: the whole tree from the root.
  auto* org = CFLMessageCast<CFLCUGetOrgTreeRequest>(peer.Request(2003, 0).Get());
  EXPECT_STREQ("001", org->m_code);
  // A subtype of -1 asks for all levels below the department; the change requests further down use
  // 1 for a single level.
  EXPECT_EQ(-1, org->m_subType);
  EXPECT_EQ(13u, org->m_type);
  EXPECT_EQ(27u, org->m_id);
  // Later loads send the department's modify time as the client knows it.
  EXPECT_EQ(0u, org->m_time);
  EXPECT_EQ(1700000000u, CFLMessageCast<CFLCUGetOrgTreeRequest>(peer.Request(2003, 1).Get())->m_time);
  // The host heard that the organisation arrived.
  orb::DRef<Qovra::QOVRAMessage> notice = world.callback->WaitFor(kCmdGetGroup, Qovra::kMsgKindNotify);
  ASSERT_TRUE(notice);
  // Set to 1 because an organisation document arrived; EmptyOrganisationAnswer expects 0 in the
  // answer to its load.
  EXPECT_EQ(1, notice->GetBodyAs<GetGroupMsg>()->m_orgReceived);
  EXPECT_EQ(3, notice->GetBodyAs<GetGroupMsg>()->m_flag);
}

// With this state the devices are asked for in one 2022 document instead of parts of 500, so 1200
// devices make one request and no 2002 request.
TEST_F(CmsTreeTest, StateOneAsksWithOneDeviceTreeDocument) {
  world.state = 1;
  SetOrgAnswer("001", Organization(Department("001", Devices(0, 1200))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  ASSERT_EQ(1u, peer.Count(2022));
  EXPECT_EQ(0u, peer.Count(2002));
  const std::vector<std::string> large = peer.LargeBodies();
  // 1200 device elements exceed 8192 bytes, so the request body is found among the peer's large
  // bodies and not in the message.
  ASSERT_EQ(1u, large.size());
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(large[0].c_str()));
  pugi::xml_node tree = doc.child("DeviceTree");
  EXPECT_STREQ("27", tree.attribute("userId").value());
  EXPECT_STREQ("0", tree.attribute("compressType").value());
  int32_t i = 0;
  // The counter checks order and completeness together: each id must be the next one, and the
  // total below catches a document that stops early.
  for (pugi::xml_node d : tree.children("Device")) EXPECT_EQ(DeviceId(i++), d.attribute("id").value());
  EXPECT_EQ(1200, i);
  EXPECT_EQ("name of dev1199", NameOf("dev1199"));
}

// An empty body with status 200 is a success that brings nothing: result 0, no organisation
// received and no device request.
TEST_F(CmsTreeTest, EmptyOrganisationAnswer) {
  SetOrgAnswer("001", "");
  const int32_t seq = Load();
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, seq));
  // The callback queue keeps what it received, so the answer that ResultOf already waited for can
  // be fetched again by its sequence.
  orb::DRef<Qovra::QOVRAMessage> answer = world.callback->WaitFor(kCmdGetGroup, 1, seq);
  EXPECT_EQ(0, answer->GetBodyAs<GetGroupMsg>()->m_orgReceived);
  EXPECT_EQ(0u, peer.Count(2002));
}

TEST_F(CmsTreeTest, BadAnswersAreAnsweredOnceAndKeepTheTree) {
  SetOrgAnswer("001", Organization(Department("001", Devices(0, 3))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  // The elements are left open, so the document does not parse. The load answers 7 and the three
  // devices of the first load must remain.
  SetOrgAnswer("001", "<Organization><Department coding=\"001\">");
  int32_t seq = Load();
  EXPECT_EQ(7, ResultOf(kCmdGetGroup, seq));
  EXPECT_EQ(1u, AnswersOf(kCmdGetGroup, seq));
  EXPECT_EQ(3, Main()->GetDeviceIdCount());

  // A part refused by the server: answered with its status, once; the other
  // parts still merge.
  SetOrgAnswer("001", Organization(Department("001", Devices(100, 1200))));
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The 1200 devices go out as 500, 500 and 200. The 404 hits the second part, dev0600 to
    // dev1099, and the result is 1000000 plus the status.
    devStatus = {200, 404, 200};
  }
  seq = Load();
  EXPECT_EQ(1000404, ResultOf(kCmdGetGroup, seq));
  // One part belongs to the first load of three devices, the other three to this load.
  ASSERT_TRUE(peer.WaitForRequests(2002, 3 + 1));
  // The failure is answered when the second part is refused, which can be before the third part is
  // merged, so the test has to wait for dev1299 instead of reading it at once.
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return NameOf("dev1299") == "name of dev1299"; }));
  // The third part completes after the answer went out and must not cause a second one.
  EXPECT_EQ(1u, AnswersOf(kCmdGetGroup, seq));
}

// State 5 selects neither request form. The load is answered 3 even though the organisation answer
// lists two devices, so the host is not left waiting for parts that are never sent.
TEST_F(CmsTreeTest, UnknownRequestFormIsAnsweredAtOnce) {
  world.state = 5;
  SetOrgAnswer("001", Organization(Department("001", Devices(0, 2))));
  EXPECT_EQ(3, ResultOf(kCmdGetGroup, Load()));
  EXPECT_EQ(0u, peer.Count(2002));
}

TEST_F(CmsTreeTest, LargeAnswerInSmallPieces) {
  const std::string body = Organization(Department("001", Devices(0, 600)));
  // Guards the setup: below 8192 bytes BodyAnswer would put the body into the message buffer, and
  // the case of a body following the head would not be tested.
  ASSERT_GT(body.size(), 8192u);
  const int32_t seq = Load();
  // No organisation answer is set, so the responder stays silent. The request must have arrived
  // first, because the answer is built from it and has to match it.
  ASSERT_TRUE(peer.WaitForRequests(2003, 1));
  const std::string answer = BodyAnswer(*peer.Request(2003, 0), body);
  // Pieces of 997 bytes cut the answer at arbitrary places, even within an element, so the client
  // has to join about fourteen of them. The last piece is whatever remains.
  for (size_t i = 0; i < answer.size(); i += 997) peer.Send(answer.substr(i, 997));
  EXPECT_EQ(0, ResultOf(kCmdGetGroup, seq));
  EXPECT_EQ(600, Main()->GetDeviceIdCount());
  EXPECT_EQ("name of dev0599", NameOf("dev0599"));
}

TEST_F(CmsTreeTest, ReloadReplacesTheTreeOnlyWhenTheAnswerParses) {
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", Devices(0, 2)))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  // The second argument selects the kind of member: 0 for sub-departments, 1 for devices, 2 for
  // channels.
  ASSERT_EQ(1, Main()->GetDepMemberCount("001", 0));

  SetOrgAnswer("001", Organization(Department("001", {}, Department("001002", Devices(5, 1)))));
  ASSERT_EQ(0, ResultOf(kCmdOrgChange, Change(9, "")));
  // -1 means the department is no longer in the tree, as opposed to 0 for one without members. The
  // reload replaced the tree instead of adding to it.
  EXPECT_EQ(-1, Main()->GetDepMemberCount("001001", 1));
  EXPECT_EQ(1, Main()->GetDepMemberCount("001002", 1));
  auto* reload = CFLMessageCast<CFLCUGetOrgTreeRequest>(peer.Request(2003, 1).Get());
  EXPECT_STREQ("001", reload->m_code);
  EXPECT_EQ(-1, reload->m_subType);

  SetOrgAnswer("001", "<Organization><Department");
  EXPECT_EQ(7, ResultOf(kCmdOrgChange, Change(9, "")));
  // The failed reload must leave the tree of the previous one untouched.
  EXPECT_EQ(1, Main()->GetDepMemberCount("001002", 1));
}

// A change that names several departments sends one organisation request for each, but the host
// gets a single answer, after the last organisation or device part is handled.
TEST_F(CmsTreeTest, SeveralDepartmentsAreAnsweredOnceAfterAllParts) {
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", {}) + Department("001002", {}))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  SetOrgAnswer("001001", Organization(Department("001001", Devices(0, 2))));
  SetOrgAnswer("001002", Organization(Department("001002", {})));
  const size_t devRequests = peer.Count(2002);
  const int32_t seq = Change(5, "001001,001002");
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, seq));
  // Answered after the device tree of the first department was merged.
  EXPECT_EQ("name of dev0001", NameOf("dev0001"));
  // Only 001001 lists devices, and two of them fit one part, so exactly one device request is
  // added.
  EXPECT_EQ(devRequests + 1, peer.Count(2002));
  EXPECT_EQ(1u, AnswersOf(kCmdOrgChange, seq));
  // Index 0 is the first load and index 1 is 001001, so index 2 is the second department of the
  // change.
  auto* second = CFLMessageCast<CFLCUGetOrgTreeRequest>(peer.Request(2003, 2).Get());
  EXPECT_STREQ("001002", second->m_code);
  EXPECT_EQ(1, second->m_subType);
  EXPECT_EQ(2, world.callback->WaitFor(kCmdOrgChange, 1, seq)->GetBodyAs<OrgChangeMsg>()->m_orgRequests);
}

TEST_F(CmsTreeTest, ChangesWithoutRequests) {
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", Devices(0, 1)) +
                                                          Department("001002", Devices(1, 1)))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  // Taken after the load, so the comparison at the end covers the changes alone.
  const size_t orgRequests = peer.Count(2003);
  const size_t devRequests = peer.Count(2002);

  // Departments removed.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(6, "001001,001002")));
  EXPECT_EQ(0, Main()->GetDepMemberCount("001", 0));

  // Devices removed: the server manager forgets each one's server.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(3, "dev0000$001001,junk,dev0001$001002")));
  // The notices arrive in item order. They are sent although the departments were removed just
  // before, so they do not depend on the devices still being members.
  orb::DRef<Qovra::QOVRAMessage> first = world.serverMgr->WaitForNth(kCmdOrgChange, Qovra::kMsgKindNotify, 0);
  orb::DRef<Qovra::QOVRAMessage> second = world.serverMgr->WaitForNth(kCmdOrgChange, Qovra::kMsgKindNotify, 1);
  ASSERT_TRUE(first && second);
  EXPECT_STREQ("dev0000", first->GetBodyAs<OrgChangeMsg>()->m_text);
  EXPECT_STREQ("dev0001", second->GetBodyAs<OrgChangeMsg>()->m_text);
  // "junk" has no separator and is skipped without failing the change, so two notices come from
  // three items.
  EXPECT_EQ(2u, world.serverMgr->Count(kCmdOrgChange, Qovra::kMsgKindNotify));

  // Nothing of these asked the server.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(10, "x")));
  EXPECT_EQ(orgRequests, peer.Count(2003));
  EXPECT_EQ(devRequests, peer.Count(2002));
}

TEST_F(CmsTreeTest, DevicesAddedAndMoved) {
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", Devices(0, 1)) +
                                                          Department("001002", {}))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  const size_t devRequests = peer.Count(2002);

  // Added: the new device joins its department and is fetched alone.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(1, "dev0042$001002,noseparator")));
  // The item reads device, then department. "noseparator" names no department and is passed over,
  // while the result stays 0.
  EXPECT_EQ(1, Main()->GetDepMemberCount("001002", 1));
  ASSERT_EQ(devRequests + 1, peer.Count(2002));
  EXPECT_EQ(std::vector<std::string>{"dev0042"}, IdsOfRequest(*peer.Request(2002, devRequests)));
  EXPECT_EQ("name of dev0042", NameOf("dev0042"));

  // Moved from 001001 to 001002 and fetched again.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(2, "dev0000$001002$001001")));
  // A move item reads device, new department, old department. 001002 now holds dev0042 and
  // dev0000.
  EXPECT_EQ(0, Main()->GetDepMemberCount("001001", 1));
  EXPECT_EQ(2, Main()->GetDepMemberCount("001002", 1));
  EXPECT_EQ(std::vector<std::string>{"dev0000"}, IdsOfRequest(*peer.Request(2002, devRequests + 1)));
  EXPECT_EQ("name of dev0000", NameOf("dev0000"));
}

TEST_F(CmsTreeTest, ChannelsMovedDepartmentsAddedAndDevicesRefetched) {
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", Devices(0, 2)) +
                                                          Department("001002", {}))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  // The organisation answers built here list devices but no channels, so the camera is added to
  // the department by hand to have something to move.
  ASSERT_EQ(1, Main()->AddDepMember("001001", 2, "dev0000$1$0$0"));
  const size_t devRequests = peer.Count(2002);

  // A camera moved from 001001 to 001002: its device alone is fetched again.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(11, "dev0000$1$0$0$001002$001001,nochannel")));
  // Fields are counted from the end because a channel id contains "$" itself:
  // "dev0000$1$0$0$001002$001001" splits into the channel dev0000$1$0$0, the new department 001002
  // and the old one 001001. "nochannel" is skipped.
  EXPECT_EQ(0, Main()->GetDepMemberCount("001001", 2));
  EXPECT_EQ(1, Main()->GetDepMemberCount("001002", 2));
  ASSERT_EQ(devRequests + 1, peer.Count(2002));
  EXPECT_EQ(std::vector<std::string>{"dev0000"}, IdsOfRequest(*peer.Request(2002, devRequests)));

  // Every device of the tree fetched again.
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, Change(7, "")));
  ASSERT_EQ(devRequests + 2, peer.Count(2002));
  EXPECT_EQ((std::vector<std::string>{"dev0000", "dev0001"}),
            IdsOfRequest(*peer.Request(2002, devRequests + 1)));

  // Departments added: one organisation request of one level each, the
  // root's included; answered once, after both.
  SetOrgAnswer("001003", Organization(Department("001003", Devices(7, 1))));
  // The root's answer must list 001003 as well; the count of three sub-departments below depends
  // on it.
  SetOrgAnswer("001", Organization(Department("001", {}, Department("001001", {}) +
                                                          Department("001002", {}) +
                                                          Department("001003", {}))));
  const size_t orgRequests = peer.Count(2003);
  const int32_t seq = Change(4, "001003,001");
  EXPECT_EQ(0, ResultOf(kCmdOrgChange, seq));
  EXPECT_EQ(1u, AnswersOf(kCmdOrgChange, seq));
  EXPECT_EQ(2, world.callback->WaitFor(kCmdOrgChange, 1, seq)->GetBodyAs<OrgChangeMsg>()->m_orgRequests);
  ASSERT_EQ(orgRequests + 2, peer.Count(2003));
  // Requests go out in the order of the items, the root second, and both ask for one level.
  for (size_t k = 0; k < 2; ++k) {
    auto* org = CFLMessageCast<CFLCUGetOrgTreeRequest>(peer.Request(2003, orgRequests + k).Get());
    EXPECT_STREQ(k == 0 ? "001003" : "001", org->m_code);
    EXPECT_EQ(1, org->m_subType);
  }
  EXPECT_EQ(3, Main()->GetDepMemberCount("001", 0));
  EXPECT_EQ("name of dev0007", NameOf("dev0007"));
}

// In a form body "&" starts another field, and a line break does not belong in a value. Such a
// coding fails when the request is encoded, so the host gets the encode error and the peer sees no
// request.
TEST_F(CmsTreeTest, DepartmentCodeThatWouldRewriteTheFormIsRefused) {
  for (const char* coding : {"001&id=1", "001\r\nX: y"}) {
    SCOPED_TRACE(coding);
    EXPECT_EQ(Qovra::ServerSession::kSendEncodeFailed, ResultOf(kCmdGetGroup, Load(coding, 1)));
  }
  EXPECT_EQ(0u, peer.Count(2003));
}

TEST_F(CmsTreeTest, CompletedLoadGoesToThePictureServerClientWhenThereIsOne) {
  SetOrgAnswer("001", Organization(Department("001", Devices(0, 2))));
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load()));
  // Without a picture-server client the finished load is answered directly and nothing is passed
  // on.
  EXPECT_EQ(0u, world.pcs->Count(kCmdGetGroup, Qovra::kMsgKindRequest));
  world.pcs->SetHasPcs(true);
  ASSERT_EQ(0, ResultOf(kCmdGetGroup, Load("001", -1)));
  orb::DRef<Qovra::QOVRAMessage> passed = world.pcs->WaitFor(kCmdGetGroup, Qovra::kMsgKindRequest);
  ASSERT_TRUE(passed);
  EXPECT_STREQ("001", passed->GetBodyAs<GetGroupMsg>()->m_coding);
  // The coding and the flag of the host's own request travel with the message that is passed on.
  EXPECT_EQ(3, passed->GetBodyAs<GetGroupMsg>()->m_flag);
  // It answers itself.
  ASSERT_EQ(1u, passed->GetRoute().size());
  // The picture-server client is the sole entry on the route, so the answer to this message
  // returns to it and not to the host's queue.
  EXPECT_EQ(world.pcs.Get(), passed->GetRoute().back().Get());
}

TEST(OrgChangeItems, FieldsCountedFromTheEnd) {
  const struct {
    const char* item;
    const char* first;
    const char* middle;
    const char* last;
    bool separator;
  } cases[] = {
      {"dev1$001002", "dev1", "", "001002", true},
      {"dev1$new$old", "dev1", "new", "old", true},
      {"dev1$1$0$3$new$old", "dev1$1$0$3", "new", "old", true},
      {"dev1", "dev1", "", "", false},
      {"dev1$", "dev1", "", "", true},
      {"$dep", "", "", "dep", true},
      {"a$$b", "a", "", "b", true},
  };
  // The last field follows the last "$", the middle one lies between the last two, and the first
  // keeps everything before, including further "$" signs. With a single separator the middle stays
  // empty. hasSeparator tells "dev1$", whose last field is empty, from "dev1", which has none.
  for (const auto& c : cases) {
    const Qovra::OrgChangeItem fields = Qovra::ParseOrgChangeItem(c.item);
    EXPECT_EQ(c.first, fields.first) << c.item;
    EXPECT_EQ(c.middle, fields.middle) << c.item;
    EXPECT_EQ(c.last, fields.last) << c.item;
    EXPECT_EQ(c.separator, fields.hasSeparator) << c.item;
  }
  // Empty pieces are dropped, so leading, doubled and trailing commas produce no items. The views
  // refer to the string literal, which outlives them.
  const std::vector<std::string_view> items = Qovra::SplitOrgChangeItems(",a$1,,b,");
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ("a$1", items[0]);
  EXPECT_EQ("b", items[1]);
  EXPECT_TRUE(Qovra::SplitOrgChangeItems("").empty());
}

// The owner file and the electronic-map server: one request each, answered
// by the server's copy into the host's message.
class CmsDataTest : public CmsFixture {
 protected:
  // As in CmsTreeTest, the responder comes first because it answers the login.
  void SetUp() override {
    CmsFixture::SetUp();
    peer.SetResponder([this](CFLMessage& request) { return Respond(request); });
    ASSERT_EQ(0, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  }

  std::string Respond(CFLMessage& request) {
    // The lock is held for the whole answer, emapAnswer included, so a function set there must not
    // take the mutex again.
    std::lock_guard<std::mutex> lock(mutex);
    switch (request.m_operation) {
      case 41:
        return Answer<CFLCULoginResponse>(request, [](CFLCULoginResponse& m) {
          m.m_id = 27;
          m.m_expires = 0;
        });
      case 87:
        return BodyAnswer(request, fileBody, status);
      case 355:
        return emapAnswer(request);
      default:
        return std::string();
    }
  }

  int32_t GetFile(const std::string& name) {
    return Send<GetOwnerFileMsg>(kCmdGetOwnerFile,
                                 [&](GetOwnerFileMsg& b) { orb::DFieldCopy(b.m_fileName, name.c_str()); });
  }
  int32_t GetConfig(int32_t type) {
    return Send<GetConfigInfoMsg>(kCmdGetConfigInfo, [&](GetConfigInfoMsg& b) { b.m_configType = type; });
  }
  // The answer to request seq of cmd (null when none came).
  orb::DRef<Qovra::QOVRAMessage> AnswerTo(int32_t cmd, int32_t seq) {
    return world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq);
  }

  CmsTestPeer peer;
  std::mutex mutex;
  std::string fileBody;
  int32_t status = 200;
  // By default a map request gets no answer. The function is never left empty, since calling an
  // empty std::function throws.
  std::function<std::string(CFLMessage&)> emapAnswer = [](CFLMessage&) { return std::string(); };
};

TEST_F(CmsDataTest, OwnerFileIsTheDataTheServerSent) {
  // Above 8192 bytes, so the answer's body is sent after the head instead of inside the message
  // buffer.
  const std::string large(9000, 'L');
  const struct {
    const char* name;
    std::string body;
    int32_t status;
    int32_t result;
    std::string data;
  } cases[] = {
      {"the whole data", "size=12&xml=<view id=1/>", 200, 0, "<view id=1/>"},
      {"the stated size of less", "size=5&xml=<view/>", 200, 0, "<view"},
      {"an empty file", "size=0&xml=", 200, 0, ""},
      {"a large answer", "size=9000&xml=" + large, 200, 0, large},
      // The server claims more than it sent: nothing is copied.
      {"size beyond the data", "size=40&xml=<view/>", 200, 51, ""},
      {"the largest size", "size=4294967295&xml=<v/>", 200, 51, ""},
      {"the data cut at an &", "size=9&xml=<a>&amp;</a>", 200, 51, ""},
      {"refused by the server", "", 404, 1000404, ""},
  };
  // The stated size decides how much is copied: size 5 of "<view/>" gives "<view". A size beyond
  // what arrived gives 51 and no data. That includes 4294967295, the largest 32-bit value, where
  // adding to it would wrap, and the text cut at "&", where "<a>" leaves 3 bytes of the stated 9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex);
      fileBody = c.body;
      status = c.status;
    }
    const size_t before = peer.Count(87);
    const int32_t seq = GetFile("layout.xml");
    orb::DRef<Qovra::QOVRAMessage> answer = AnswerTo(kCmdGetOwnerFile, seq);
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.result, answer->GetBody()->m_result);
    const auto* file = answer->GetBodyAs<GetOwnerFileMsg>();
    ASSERT_NE(nullptr, file);
    // Compared by the reported length, so surplus bytes after the data would be noticed.
    EXPECT_EQ(c.data, std::string(file->m_data.Text(), file->m_data.Length()));
    ASSERT_EQ(before + 1, peer.Count(87));
  }
  orb::DRef<CFLMessage> request = peer.Request(87, 0);
  ASSERT_TRUE(request);
  EXPECT_EQ("clientid=27&filename=layout.xml", std::string(request->Http().BodyView()));
}

// The name is sent as a form value, so "a&clientid=1" would add a second clientid field. It is
// rejected at encoding, before anything reaches the server.
TEST_F(CmsDataTest, OwnerFileNameThatWouldRewriteTheFormIsRefused) {
  for (const char* name : {"a&clientid=1", "a\r\nb"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Qovra::ServerSession::kSendEncodeFailed, ResultOf(kCmdGetOwnerFile, GetFile(name)));
  }
  EXPECT_EQ(0u, peer.Count(87));
}

TEST_F(CmsDataTest, ElectronicMapServerOfConfigurationTypeZero) {
  emapAnswer = [](CFLMessage& request) {
    return Answer<CFLCUGetEmapInfoResponse>(request, [](CFLCUGetEmapInfoResponse& m) {
      orb::DFieldCopy(m.m_ip, "10.20.30.40");
      m.m_port = 8088;
    });
  };
  orb::DRef<Qovra::QOVRAMessage> answer = AnswerTo(kCmdGetConfigInfo, GetConfig(0));
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  const auto* config = answer->GetBodyAs<GetConfigInfoMsg>();
  ASSERT_NE(nullptr, config);
  EXPECT_STREQ("10.20.30.40", config->m_address);
  EXPECT_EQ(8088, config->m_port);
  ASSERT_EQ(1u, peer.Count(355));
  // The map request carries no body; the operation alone says what is wanted.
  EXPECT_EQ(0, peer.Request(355, 0)->Http().m_contentLength);

  // The server keeps no other configuration: answered at once, nothing sent.
  for (int32_t type : {1, -1, 7}) {
    SCOPED_TRACE(type);
    // Result 32 comes from the client itself, and the request count below stays at one after all
    // three types.
    EXPECT_EQ(32, ResultOf(kCmdGetConfigInfo, GetConfig(type)));
  }
  EXPECT_EQ(1u, peer.Count(355));
}

// A map answer its class cannot read fails the request at once; an error
// status in its head still wins.
TEST_F(CmsDataTest, UnreadableMapAnswerFailsAtOnce) {
  const struct {
    int32_t status;
    int32_t result;
  } cases[] = {{200, 51}, {404, 1000404}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    emapAnswer = [&c](CFLMessage& request) {
      const std::string body = "<body><ip>10.0.0.1</ip>";  // no port, not closed
      // Written by hand, because the message classes would encode a well-formed body. The length
      // is correct and the session and sequence are echoed, so the framing holds, the answer finds
      // its request and only the body is at fault.
      return "HTTP/1.1 " + std::to_string(c.status) + " X\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nCFL_Asynch:operation=getEmapInfo&session=" +
             std::to_string(request.m_session) + "&sequence=" + std::to_string(request.m_sequence) +
             "&unit=CMS&id=0\r\n\r\n" + body;
    };
    orb::DRef<Qovra::QOVRAMessage> answer = AnswerTo(kCmdGetConfigInfo, GetConfig(0));
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.result, answer->GetBody()->m_result);
    // The body does contain a complete ip element, yet nothing of a rejected answer may reach the
    // host's message.
    EXPECT_STREQ("", answer->GetBodyAs<GetConfigInfoMsg>()->m_address);
  }
}

// An answer under the file request's sequence but of the map operation is
// not copied into the file request, which still takes its own answer.
TEST_F(CmsDataTest, AnswerOfAnotherOperationIsNotCopiedIntoTheFile) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    fileBody = "size=2&xml=ok";
  }
  // Replaces the responder after the login; other operations still go through Respond.
  peer.SetResponder([this](CFLMessage& request) {
    if (request.m_operation != 87) return Respond(request);
    // The map server's answer under the file request's sequence, then the
    // file's own answer.
    orb::DRef<CFLMessageResponse> foreign(CFLMessageFactory::CreateResponse(355));
    auto* emap = CFLMessageCast<CFLCUGetEmapInfoResponse>(foreign.Get());
    if (emap == nullptr) return std::string();
    // Carrying the file request's sequence and session, the map answer can be told from the right
    // one by its operation alone.
    emap->CFLMessage::m_sequence = request.m_sequence;
    emap->CFLMessage::m_session = request.m_session;
    orb::DFieldCopy(emap->m_ip, "1.2.3.4");
    emap->m_port = 1;
    // Both answers leave as one text with the foreign one first, so a client matching by sequence
    // alone would finish the file request with the wrong answer.
    return cmstest::EncodedText(*emap) + Respond(request);
  });
  orb::DRef<Qovra::QOVRAMessage> answer = AnswerTo(kCmdGetOwnerFile, GetFile("f"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // The text "ok" shows that the request was still open when its own answer came.
  EXPECT_STREQ("ok", answer->GetBodyAs<GetOwnerFileMsg>()->m_data.Text());
}

}  // namespace
