// The platform's server status through the management-server client: the
// status document's reader, the three requests on the wire, the answers
// copied into the server-information commands, and the pushed report.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cms_sim_fixture.h"
#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/server_info_msgs.h"
#include "modules/cms/cms_server_status.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "protocol/messages/extended/cfl_get_servers_status.h"

namespace {

using cmstest::Answer;
using cmstest::CmsFixture;
using Qovra::PlatformStatus;
using Qovra::QOVRAMessage;

// Two servers of type 16, code 12 both; the first has three disks and a
// disk total above 2^32; a nested platform and a second root platform.
const char* const kTwoServers =
    "<?xml version=\"1.0\"?>"
    "<ServersStatus>"
    "<Platform domainID=\"D1\" version=\"5.2\" status=\"3\">"
    "<Server code=\"12\" type=\"16\" version=\"v-first\" cpu=\"7\" memUsed=\"8\" diskUsed=\"250\""
    " diskTotal=\"5000000000\" status=\"1\" org=\"O1\" ip=\"10.0.0.1\" port=\"9001\" name=\"first\">"
    "<Alarm totalNum=\"11\"/><Stream inputNum=\"1\" outputNum=\"2\"/>"
    "<Disk name=\"a\" diskUsed=\"250\" diskTotal=\"1000\"/><Disk name=\"b\"/><Disk name=\"c\"/>"
    "</Server>"
    "<Server code=\"12\" type=\"16\" version=\"v-second\" cpu=\"70\" status=\"2\" name=\"second\">"
    "<User activeNum=\"5\"/>"
    "</Server>"
    "<Platform domainID=\"SUB\" status=\"4\" version=\"ignored\"><Server code=\"99\"/></Platform>"
    "</Platform>"
    "<Platform domainID=\"SECOND-ROOT\"/>"
    "</ServersStatus>";

// The document goes in as pointer and length, and whatever the reader returns is dropped. A
// refused text therefore shows only as a PlatformStatus left as it was made, which is what the
// refusal cases look at.
PlatformStatus Parse(const std::string& text) {
  PlatformStatus out;
  Qovra::ParseServersStatus(text.data(), text.size(), &out);
  return out;
}

// Nearly every value checked here differs from its neighbours in the document, so an attribute
// taken from the wrong element shows up. The exceptions are code 12 and type 16, which both
// servers share.
TEST(ServersStatusDocument, ReadsTheFirstPlatformItsServersAndSubordinates) {
  const PlatformStatus p = Parse(kTwoServers);
  EXPECT_STREQ("D1", p.domainId.c_str());
  EXPECT_STREQ("5.2", p.version.c_str());
  EXPECT_EQ(3, p.status);
  ASSERT_EQ(2u, p.servers.size());
  const Qovra::ServerStatus& first = p.servers[0];
  EXPECT_EQ(12, first.code);
  EXPECT_EQ(16, first.type);
  // 5000000000 does not fit in 32 bits: cut to them it would read 705032704. The check fails if
  // the reader or the field narrows the value.
  EXPECT_EQ(5000000000LL, first.diskTotal);
  EXPECT_STREQ("10.0.0.1", first.ip.c_str());
  EXPECT_EQ(9001, first.port);
  // Each "Disk" element makes an entry, even "b" and "c", which carry a name and no numbers.
  // Entries keep the order of the document, so index 2 is "c".
  ASSERT_EQ(3u, first.disks.size());
  EXPECT_STREQ("c", first.disks[2].name.c_str());
  EXPECT_EQ(1000, first.disks[0].diskTotal);
  // Counters belong to the server that encloses them. The only "User" element sits in the second
  // server, so the first has one alarm entry and no user entry.
  ASSERT_EQ(1u, first.alarms.size());
  EXPECT_TRUE(first.users.empty());
  // Missing attributes read as 0 or empty.
  EXPECT_EQ(0, p.servers[1].memUsed);
  EXPECT_STREQ("", p.servers[1].org.c_str());
  // The nested platform is a subordinate entry only; its server is not ours.
  ASSERT_EQ(1u, p.platforms.size());
  // Of the nested platform only the domain and the status are kept. Its version "ignored" and its
  // server 99 are in the text on purpose, to show that neither is copied into the entry.
  EXPECT_STREQ("SUB", p.platforms[0].domainId.c_str());
  EXPECT_EQ(4, p.platforms[0].status);
  EXPECT_STREQ("", p.platforms[0].version.c_str());
  EXPECT_TRUE(p.platforms[0].servers.empty());
}

// The texts fail in different ways, yet all must leave the same thing: no domain, no servers and
// no subordinates. A document cut in the middle must not leave the servers that came before the
// cut.
TEST(ServersStatusDocument, TextsThatAreNoDocumentLeaveItEmpty) {
  const std::string doc = kTwoServers;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not xml", "size=3&xml=abc"},
      {"no root", "<Other><Platform domainID=\"x\"/></Other>"},
      // The length bounds the parse: the first half is no document.
      {"cut by its length", doc.substr(0, doc.size() / 2)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const PlatformStatus p = Parse(c.text);
    EXPECT_STREQ("", p.domainId.c_str()) << c.name;
    EXPECT_TRUE(p.servers.empty()) << c.name;
    EXPECT_TRUE(p.platforms.empty()) << c.name;
  }
}

// Plays the management server with a scripted peer and logs in before each test. A test chooses
// the next status answer with Serve, sends a command with Ask or AskList and reads the answer that
// reaches the callback module.
class CmsServerStatusTest : public CmsFixture {
 protected:
  void SetUp() override {
    CmsFixture::SetUp();
    // Set before the login is sent, because the login itself is answered here. The status and
    // description requests share one answer, the current document. Anything else, such as a
    // restart, gets a plain response without a document.
    peer.SetResponder([this](CFLMessage& request) -> std::string {
      if (request.m_operation == CFLCULoginRequest::kOperation) return cmstest::LoginAnswer(request);
      if (request.m_operation == CFLGetServersStatusRequest::kOperation ||
          request.m_operation == CFLGetServerDescRequest::kOperation) {
        // Held while the answer is built, so the document and its HTTP status come from the same
        // Serve call and not half from the one before.
        std::lock_guard<std::mutex> lock(answerLock);
        return cmstest::BodyAnswer(request, document, status);
      }
      return Answer<CFLMessageResponse>(request);
    });
    // The login's result is awaited, so no test sends its query before the session is logged in. A
    // failed login ends the set-up, and the test body is then not run.
    ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, SendLogin(peer.Port())));
  }

  // Fills only the fields that the description commands share, through their common base body, so
  // one helper serves them all. The answer is matched by the sequence number of its own request,
  // which keeps a second query of the same command from picking up the first one's answer. Callers
  // check the reference before they read it.
  orb::DRef<QOVRAMessage> Ask(int32_t cmd, const char* code, int32_t type) {
    const int32_t seq = Send<Qovra::QueryServerInfoBaseMsg>(cmd, [&](Qovra::QueryServerInfoBaseMsg& b) {
      orb::DFieldCopy(b.m_serverCode, code);
      orb::DFieldCopy(b.m_domainId, "D1");
      b.m_serverType = type;
    });
    return world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, seq);
  }
  // The level is fixed at 2, which is the "level=2" the wire test looks for. Only the domain
  // varies between callers.
  orb::DRef<QOVRAMessage> AskList(const char* domain) {
    const int32_t seq = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [&](Qovra::QueryServerListMsg& b) {
      orb::DFieldCopy(b.m_domainId, domain);
      b.m_level = 2;
    });
    return world.callback->WaitFor(Qovra::kCmdQueryServerList, Qovra::kMsgKindResponse, seq);
  }

  // The status answer from now on (read on the peer's thread).
  void Serve(const std::string& body, int32_t answerStatus = 200) {
    std::lock_guard<std::mutex> lock(answerLock);
    document = body;
    status = answerStatus;
  }

  cmstest::CmsTestPeer peer;
  std::mutex answerLock;
  // Guarded by answerLock together with the status below. A test that never calls Serve is
  // answered with the two-server document and status 200.
  std::string document = kTwoServers;
  int32_t status = 200;
};

// The two codes show how text becomes the number on the wire: "12abc" goes out as 12, and "abc",
// with no leading digits, as 0.
TEST_F(CmsServerStatusTest, RequestsGoWithoutHostAndPortAndTheirFormInOrder) {
  ASSERT_TRUE(AskList("D1"));
  ASSERT_TRUE(Ask(Qovra::kCmdQueryMTSInfo, "12abc", 16));
  const int32_t restart = Send<Qovra::RestartServerMsg>(Qovra::kCmdRestartServer, [](Qovra::RestartServerMsg& b) {
    orb::DFieldCopy(b.m_serverCode, "abc");
    orb::DFieldCopy(b.m_domainId, "D1");
    b.m_serverType = 3;
  });
  EXPECT_EQ(0, ResultOf(Qovra::kCmdRestartServer, restart));
  // Read only after all three commands were answered, so each request has arrived in full by now.
  const std::string wire = peer.Received();
  for (const char* golden : {
           "POST http://:0/GetServersStatus HTTP/1.1\r\n",
           "\r\n\r\nlevel=2&domainID=D1",
           "POST http://:0/GetServerDesc HTTP/1.1\r\n",
           // A code that starts with digits is their number.
           "\r\n\r\nserverCode=12&serverType=16&domainID=D1",
           "POST http://:0/RestartServer HTTP/1.1\r\n",
           "\r\n\r\nserverCode=0&serverType=3&domainID=D1",
       }) {
    // Each text is looked for in the whole stream, so the order of the requests among themselves
    // is not checked. The order of the fields is, because each form is compared as one string that
    // starts right after the blank line ending the head.
    EXPECT_NE(std::string::npos, wire.find(golden)) << golden << "\n" << wire;
  }
}

TEST_F(CmsServerStatusTest, ADomainThatWouldRewriteTheFormIsRefusedUnsent) {
  // Put into the form as it stands, this domain would add a second "level" field after the real
  // one. The encoder refuses it, so the command is answered with an error though the peer never
  // saw a request.
  orb::DRef<QOVRAMessage> refused = AskList("D1&level=9");
  ASSERT_TRUE(refused);
  EXPECT_EQ(Qovra::kReplyNotEncodable, refused->GetBody()->m_result);
  EXPECT_EQ(0u, peer.Count(CFLGetServersStatusRequest::kOperation));
}

TEST_F(CmsServerStatusTest, TheListCopiesEveryServerCutToItsFields) {
  std::string large =
      "<ServersStatus><Platform version=\"" + std::string(80, 'v') + "\" status=\"6\">"
      "<Server code=\"12\" type=\"4\" status=\"1\" port=\"7\" name=\"" + std::string(200, 'n') +
      "\" org=\"" + std::string(300, 'o') + "\" ip=\"" + std::string(50, 'i') + "\"/>"
      "<Server code=\"-3\"/>"
      "<Platform domainID=\"" + std::string(70, 'd') + "\" status=\"9\"/>"
      "</Platform></ServersStatus>";
  // Past the large-body threshold, so the body comes apart from its head.
  large += std::string(9000, ' ');
  Serve(large);
  orb::DRef<QOVRAMessage> answer = AskList("D1");
  ASSERT_TRUE(answer);
  ASSERT_EQ(0, answer->GetBody()->m_result);
  auto* list = answer->GetBodyAs<Qovra::QueryServerListMsg>();
  // The sources are longer than their fields: 80 characters are cut to 63 here, and below 200 to
  // 149, 300 to 269 and 50 to 45. Comparing whole strings checks both the length kept and that the
  // text ends there.
  EXPECT_EQ(std::string(63, 'v'), list->m_version);
  EXPECT_EQ(6, list->m_platformStatus);
  ASSERT_EQ(2u, list->m_servers.size());
  const Qovra::ServerStatusInfo& s = list->m_servers[0];
  EXPECT_STREQ("12", s.m_code);
  EXPECT_EQ(4, s.m_type);
  EXPECT_EQ(7, s.m_port);
  EXPECT_EQ(std::string(149, 'n'), s.m_name);
  EXPECT_EQ(std::string(269, 'o'), s.m_org);
  EXPECT_EQ(std::string(45, 'i'), s.m_ip);
  // Codes are numbers in the parsed status and text in the list. The negative one shows that the
  // sign survives the way back to text.
  EXPECT_STREQ("-3", list->m_servers[1].m_code);
  ASSERT_EQ(1u, list->m_platforms.size());
  EXPECT_EQ(std::string(63, 'd'), list->m_platforms[0].m_domainId);
  EXPECT_EQ(9, list->m_platforms[0].m_status);
}

// The second case serves a good document with HTTP status 500. The status must win: the result is
// 1000500 and nothing of the document is copied.
TEST_F(CmsServerStatusTest, EmptyOrFailedAnswersCopyNothing) {
  const struct {
    std::string body;
    int32_t status;
    int32_t result;
  } cases[] = {{"", 200, Qovra::kReplyEmptyBody}, {kTwoServers, 500, 1000500}};
  for (const auto& c : cases) {
    Serve(c.body, c.status);
    orb::DRef<QOVRAMessage> list = AskList("D1");
    ASSERT_TRUE(list);
    EXPECT_EQ(c.result, list->GetBody()->m_result);
    EXPECT_TRUE(list->GetBodyAs<Qovra::QueryServerListMsg>()->m_servers.empty());
    // Code 12 and type 16 do exist in the document of the second case, so the error comes from the
    // failed answer and not from a search that found nothing.
    orb::DRef<QOVRAMessage> info = Ask(Qovra::kCmdQueryADSInfo, "12", 16);
    ASSERT_TRUE(info);
    EXPECT_EQ(c.result, info->GetBody()->m_result);
    EXPECT_STREQ("", info->GetBodyAs<Qovra::QueryServerInfoBaseMsg>()->m_version);
  }
}

// Each description command finds its server by its own rule.
TEST_F(CmsServerStatusTest, DescriptionsFindTheirServerByTheirRule) {
  // 1205 takes the last match, its counters from that server only.
  orb::DRef<QOVRAMessage> ads = Ask(Qovra::kCmdQueryADSInfo, "12", 16);
  ASSERT_TRUE(ads);
  ASSERT_EQ(0, ads->GetBody()->m_result);
  auto* a = ads->GetBodyAs<Qovra::QueryADSInfoMsg>();
  EXPECT_STREQ("v-second", a->m_version);
  EXPECT_EQ(70, a->m_cpu);
  EXPECT_EQ(0, a->m_alarmTotal);  // the second has no "Alarm": not the first's 11
  // 1206 takes the first match.
  orb::DRef<QOVRAMessage> mts = Ask(Qovra::kCmdQueryMTSInfo, "12", 16);
  ASSERT_TRUE(mts);
  auto* m = mts->GetBodyAs<Qovra::QueryMTSInfoMsg>();
  EXPECT_STREQ("v-first", m->m_version);
  // The total disk space must keep its 64 bits on the way into the command's body too, not just in
  // the reader.
  EXPECT_EQ(5000000000LL, m->m_diskTotal);
  EXPECT_EQ(2, m->m_streamOutputs);
  // 1203 looks at the first server only: a code that only the second has
  // is not found, and the first does not stand in for it.
  Serve("<ServersStatus><Platform><Server code=\"1\" type=\"3\" version=\"x\"/>"
        "<Server code=\"2\" type=\"3\" version=\"y\"><User activeNum=\"4\"/></Server>"
        "</Platform></ServersStatus>");
  orb::DRef<QOVRAMessage> cms = Ask(Qovra::kCmdQueryCMSInfo, "2", 3);
  ASSERT_TRUE(cms);
  EXPECT_EQ(Qovra::kReplyServerNotFound, cms->GetBody()->m_result);
  EXPECT_STREQ("", cms->GetBodyAs<Qovra::QueryCMSInfoMsg>()->m_version);
  // The same document answers for code 1, so the refusal above came from the position of the
  // server and not from the document.
  orb::DRef<QOVRAMessage> found = Ask(Qovra::kCmdQueryCMSInfo, "1", 3);
  ASSERT_TRUE(found);
  EXPECT_EQ(0, found->GetBody()->m_result);
  EXPECT_STREQ("x", found->GetBodyAs<Qovra::QueryCMSInfoMsg>()->m_version);
}

// The quotient comes from the first disk alone: 1000 / 250 = 4. The second disk would give 1000,
// and the sums 2000 / 251 = 7. With nothing used the result is 0, as there is nothing to divide
// by.
TEST_F(CmsServerStatusTest, StorageDiskQuotientIsTotalOverUsed) {
  const struct {
    const char* disks;
    int64_t ratio;
  } cases[] = {
      {"<Disk diskUsed=\"250\" diskTotal=\"1000\"/><Disk diskUsed=\"1\" diskTotal=\"1000\"/>", 4},
      {"<Disk diskUsed=\"0\" diskTotal=\"1000\"/>", 0},
      {"", -7},  // no disk: the quotient is not written
  };
  for (const auto& c : cases) {
    Serve(std::string("<ServersStatus><Platform><Server code=\"5\" type=\"1\">") +
          "<Record inputNum=\"1\" storageNum=\"2\" outputNum=\"3\"/>" + c.disks +
          "</Server></Platform></ServersStatus>");
    // Sent without Ask because the body needs a quotient set beforehand. The -7 can be no real
    // quotient, so finding it in the answer proves that the field was left alone.
    const int32_t seq = Send<Qovra::QuerySSInfoMsg>(Qovra::kCmdQuerySSInfo, [](Qovra::QuerySSInfoMsg& b) {
      orb::DFieldCopy(b.m_serverCode, "5");
      b.m_serverType = 1;
      b.m_diskRatio = -7;
    });
    orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(Qovra::kCmdQuerySSInfo, Qovra::kMsgKindResponse, seq);
    ASSERT_TRUE(answer);
    ASSERT_EQ(0, answer->GetBody()->m_result);
    auto* ss = answer->GetBodyAs<Qovra::QuerySSInfoMsg>();
    EXPECT_EQ(c.ratio, ss->m_diskRatio) << c.disks;
    // The three record counters are 1, 2 and 3, so a mix-up of input, storage and output would
    // show.
    EXPECT_EQ(2, ss->m_recordStorage);
  }
}

TEST_F(CmsServerStatusTest, PictureServerDescriptionsCarryTheirCounters) {
  // 1209: devices, channels, pictures, net and the first disk; 1210: users.
  Serve(
      "<ServersStatus><Platform>"
      "<Server code=\"13\" type=\"13\" version=\"pts\">"
      "<Device activeNum=\"4\" totalNum=\"9\"/><Device activeNum=\"40\" totalNum=\"90\"/>"
      "<Channel activeNum=\"6\"/><Picture inputNum=\"11\" storageNum=\"12\" outputNum=\"13\"/>"
      "<Net netIn=\"5000000000\" netOut=\"21\"/>"
      "<Disk diskUsed=\"300\" diskTotal=\"1200\"/><Disk diskUsed=\"1\" diskTotal=\"7\"/>"
      "<User activeNum=\"3\"/>"
      "</Server></Platform></ServersStatus>");
  orb::DRef<QOVRAMessage> pts = Ask(Qovra::kCmdQueryPTSInfo, "13", 13);
  ASSERT_TRUE(pts);
  ASSERT_EQ(0, pts->GetBody()->m_result);
  auto* p = pts->GetBodyAs<Qovra::QueryPTSInfoMsg>();
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("pts", p->m_version);
  // The document repeats "Device" with 40 and 90. The expected 4 and 9 show that the first element
  // is taken and the two are not added up.
  EXPECT_EQ(4, p->m_activeDevices);
  EXPECT_EQ(9, p->m_totalDevices);
  EXPECT_EQ(6, p->m_activeChannels);
  EXPECT_EQ(11, p->m_picInputs);
  EXPECT_EQ(12, p->m_picStorage);
  EXPECT_EQ(13, p->m_picOutputs);
  EXPECT_EQ(5000000000LL, p->m_netIn);
  EXPECT_EQ(21, p->m_netOut);
  EXPECT_EQ(300, p->m_storeDiskUsed);
  EXPECT_EQ(1200, p->m_storeDiskTotal);
  // 1200 / 300 = 4 from the first disk; the second would give 7.
  EXPECT_EQ(4, p->m_diskRatio);

  Serve(
      "<ServersStatus><Platform><Server code=\"12\" type=\"12\">"
      "<User activeNum=\"8\"/><User activeNum=\"80\"/></Server></Platform></ServersStatus>");
  orb::DRef<QOVRAMessage> pcs = Ask(Qovra::kCmdQueryPCSInfo, "12", 12);
  ASSERT_TRUE(pcs);
  ASSERT_EQ(0, pcs->GetBody()->m_result);
  // The first "User" element counts: 8, not 80 and not their sum of 88.
  EXPECT_EQ(8, pcs->GetBodyAs<Qovra::QueryPCSInfoMsg>()->m_activeUsers);
}

// The simulated management server pushes its status; the callback module
// hears of it as a notice with each server's type, code and status only.
using CmsServerStatusSimTest = cmstest::CmsSimFixture;

TEST_F(CmsServerStatusSimTest, APushedReportBecomesAStatusNotice) {
  ASSERT_EQ(1, cms.PushServerStatus(kTwoServers));
  // Waited for without a sequence number, since no request of the client stands behind a pushed
  // report.
  orb::DRef<QOVRAMessage> notice = world.callback->WaitFor(Qovra::kCmdServerStatusNotify, Qovra::kMsgKindNotify);
  ASSERT_TRUE(notice);
  auto* report = notice->GetBodyAs<Qovra::ServerStatusNotifyMsg>();
  EXPECT_STREQ("D1", report->m_domainId);
  EXPECT_STREQ("5.2", report->m_version);
  EXPECT_EQ(3, report->m_platformStatus);
  ASSERT_EQ(2u, report->m_servers.size());
  EXPECT_STREQ("12", report->m_servers[1].m_code);
  EXPECT_EQ(16, report->m_servers[1].m_type);
  EXPECT_EQ(2, report->m_servers[1].m_status);
  // The pushed document does give this server the name "first" and port 9001. The notice leaves
  // such fields empty or 0, so a host that needs them has to query the list.
  EXPECT_STREQ("", report->m_servers[0].m_name);
  EXPECT_EQ(0, report->m_servers[0].m_port);
}

// Here the document is the simulated server's own, not one set by the test. The expected names,
// counts and codes below depend on it and must change with it.
TEST_F(CmsServerStatusSimTest, TheSimulatedServerServesItsStatus) {
  const int32_t seq = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [](Qovra::QueryServerListMsg& b) {
    orb::DFieldCopy(b.m_domainId, "sim");
  });
  orb::DRef<QOVRAMessage> list = world.callback->WaitFor(Qovra::kCmdQueryServerList, Qovra::kMsgKindResponse, seq);
  ASSERT_TRUE(list);
  ASSERT_EQ(0, list->GetBody()->m_result);
  auto* body = list->GetBodyAs<Qovra::QueryServerListMsg>();
  ASSERT_EQ(2u, body->m_servers.size());
  EXPECT_STREQ("cms1", body->m_servers[0].m_name);
  ASSERT_EQ(1u, body->m_platforms.size());

  const int32_t ss = Send<Qovra::QuerySSInfoMsg>(Qovra::kCmdQuerySSInfo, [](Qovra::QuerySSInfoMsg& b) {
    orb::DFieldCopy(b.m_serverCode, "2");
    b.m_serverType = 1;
  });
  // The storage server is not the first of the document.
  EXPECT_EQ(Qovra::kReplyServerNotFound, ResultOf(Qovra::kCmdQuerySSInfo, ss));
  // Code 1 with type 3 is found, so the same document that refused the storage query answers this
  // one, with 2 active users.
  const int32_t cmsInfo = Send<Qovra::QueryCMSInfoMsg>(Qovra::kCmdQueryCMSInfo, [](Qovra::QueryCMSInfoMsg& b) {
    orb::DFieldCopy(b.m_serverCode, "1");
    b.m_serverType = 3;
  });
  orb::DRef<QOVRAMessage> info = world.callback->WaitFor(Qovra::kCmdQueryCMSInfo, Qovra::kMsgKindResponse, cmsInfo);
  ASSERT_TRUE(info);
  EXPECT_EQ(2, info->GetBodyAs<Qovra::QueryCMSInfoMsg>()->m_activeUsers);
}

}  // namespace
