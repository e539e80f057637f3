// What the management-server client learns of the platform's servers after
// a login (server lists, FTP configurations), the device-server lookup, and
// the server's clock synchronisation, against a scripted server on
// loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/extra_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/real_video_msgs.h"
#include "core/talk_msgs.h"
#include "modules/cms/cms_time_sync.h"
#include "platform/clock.h"
#include "protocol/messages/client/cfl_cu_get_dev_dms.h"
#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"
#include "protocol/messages/interserver/cfl_sync_time.h"
#include "support/fake_clock.h"
#include "support/wait.h"

namespace {

using cmstest::Answer;
using cmstest::BodyAnswer;
using cmstest::CmsFixture;
using Qovra::QOVRACBMessage;
using Qovra::QOVRAMessage;
using qovra_test::RecordingQueue;

// The device-server list: two servers of two addresses each, one host that
// does not fit an address field, one port out of range.
const char kDmsList[] =
    "<DMSList>"
    "<DMS Id=\"d1\" TcpListenInfo=\"10.0.0.1:9001|[fe80::1]:9002\"/>"
    "<DMS Id=\"d2\" TcpListenInfo=\"10.0.0.2:9003|host.example:9004\"/>"
    "<DMS Id=\"d3\" TcpListenInfo=\"a-host-name-of-forty-six-characters.example.or:9005|10.0.0.3:70000\"/>"
    "<DMS Id=\"d4\" TcpListenInfo=\"forty-five-characters-exactly-as-a-hostname.e:9006\"/>"
    "</DMSList>";

// Drives a real client login against the scripted peer. A test calls LogIn first, then reads what
// the client sent from the peer and what it passed on from the recording queues in world.
class CmsServerListsTest : public CmsFixture {
 protected:
  // Answers the login, the server lists (the device-server list by
  // dmsList, the others empty) and the lookups.
  void LogIn(const std::string& dmsList = kDmsList) {
    // The list is captured by value, because the peer keeps calling this responder long after
    // LogIn has returned.
    peer.SetResponder([dmsList](CFLMessage& request) -> std::string {
      switch (request.m_operation) {
        case CFLCULoginRequest::kOperation:
          return Answer<CFLCULoginResponse>(request, [](CFLCULoginResponse& m) {
            // The device-server lookup test expects this id back in the client's request, which
            // shows that the login answer is kept and used.
            m.m_id = 27;
            m.m_expires = 30;
          });
        case CFLCUGetServerListRequest::kOperation:
          // Only type 4 gets the prepared list. The other types get an empty body, which still has
          // to end in a response with no servers.
          return CFLMessageCast<CFLCUGetServerListRequest>(&request)->m_type == 4
                     ? BodyAnswer(request, dmsList)
                     : BodyAnswer(request, "");
        case CFLCUQueryFTPConfigRequest::kOperation: {
          const uint32_t kind = CFLMessageCast<CFLCUQueryFTPConfigRequest>(&request)->m_picType;
          return Answer<CFLCUQueryFTPConfigResponse>(request, [kind](CFLCUQueryFTPConfigResponse& m) {
            // Kind 3 has no FTP server configured.
            if (kind == 3) m.Http().m_status = 404;
            // The fields are filled even for the refused kind 3, so a client that ignored the
            // status would report a third configuration and fail the FTP test.
            m.m_picType = kind;
            orb::DFieldCopy(m.m_url, "ftp://10.0.0.1/|ftp://10.0.0.2/");
            orb::DFieldCopy(m.m_username, "ftpuser");
            orb::DFieldCopy(m.m_userpsw, "ftppass");
          });
        }
        case CFLCUGetDevDmsRequest::kOperation: {
          const std::string dev = CFLMessageCast<CFLCUGetDevDmsRequest>(&request)->m_devid;
          return Answer<CFLCUGetDevDmsResponse>(request, [&](CFLCUGetDevDmsResponse& m) {
            // Here too the answer carries a full address next to the 404, so the lookup's failure
            // can come only from the status.
            if (dev == "missing") m.Http().m_status = 404;
            orb::DFieldCopy(m.m_dmsId, "d1");
            orb::DFieldCopy(m.m_dmsAddr, "10.0.0.1:9001|10.0.0.9:9001");
          });
        }
        default:
          return std::string();
      }
    });
    // An ASSERT that fails here leaves LogIn, not the test that called it. The failure is
    // recorded, but the test's remaining lines still run.
    const int32_t seq = SendLogin(peer.Port());
    ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, seq));
  }

  cmstest::CmsTestPeer peer;
};

TEST_F(CmsServerListsTest, LoginAsksTheServerListsThenTheFtpConfigurations) {
  LogIn();
  // Waiting for the last FTP question is enough for the lists as well: they are sent earlier, so
  // the count below needs no wait of its own.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUQueryFTPConfigRequest::kOperation, 3));
  ASSERT_EQ(4u, peer.Count(CFLCUGetServerListRequest::kOperation));
  const uint32_t types[] = {4, 12, 16, 11};
  for (size_t i = 0; i < 4; ++i) {
    auto* list = CFLMessageCast<CFLCUGetServerListRequest>(
        peer.Request(CFLCUGetServerListRequest::kOperation, i).Get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(types[i], list->m_type);
  }
  // Kinds run from 1 and recorded requests from 0, so kind 3 is looked up at index 2.
  for (uint32_t kind = 1; kind <= 3; ++kind) {
    auto* ftp = CFLMessageCast<CFLCUQueryFTPConfigRequest>(
        peer.Request(CFLCUQueryFTPConfigRequest::kOperation, kind - 1).Get());
    ASSERT_NE(ftp, nullptr);
    EXPECT_EQ(kind, ftp->m_picType);
  }
  // Requests are recorded per operation, which hides the order between two operations. The raw
  // text shows it: the last list request must start before the first FTP question.
  const std::string wire = peer.Received();
  // The lists go out before the FTP questions; those name no host.
  EXPECT_LT(wire.rfind("/cuGetServerList "), wire.find("/queryFTPConfig "));
  // The length 9 is that of the body "picType=1".
  EXPECT_NE(std::string::npos, wire.find("POST http://:0/queryFTPConfig HTTP/1.1\r\n"
                                         "Content-Length: 9\r\n"));
  EXPECT_NE(std::string::npos, wire.find("\r\n\r\npicType=1"));
  // The length 6 fits "type=4", the first list asked for; "type=12" would need 7. Unlike the FTP
  // questions, this request names the peer's host and port.
  const std::string line = "POST http://127.0.0.1:" + std::to_string(peer.Port()) +
                           "/cuGetServerList HTTP/1.1\r\nContent-Length: 6\r\n";
  EXPECT_NE(std::string::npos, wire.find(line));
  EXPECT_NE(std::string::npos, wire.find("\r\n\r\ntype=12"));
}

TEST_F(CmsServerListsTest, ServerListReachesTheManagerWithTheAddressesThatFit) {
  LogIn();
  orb::DRef<QOVRAMessage> dms;
  // Looks for the type 4 response among the first three, so the test does not rest on the order in
  // which they reach the server manager.
  ASSERT_TRUE(qovra_test::WaitUntil([&] {
    for (size_t i = 0; i < 3 && !dms; ++i) {
      orb::DRef<QOVRAMessage> m =
          world.serverMgr->WaitForNth(Qovra::kCmdGetServerList, Qovra::kMsgKindResponse, i);
      if (m && m->GetBodyAs<Qovra::GetServerListMsg>()->m_serverType == 4) dms = m;
    }
    return dms != nullptr;
  }));
  EXPECT_EQ(0, dms->GetBody()->m_result);
  const auto& servers = dms->GetBodyAs<Qovra::GetServerListMsg>()->m_servers;
  // All four servers are kept, even d3, whose two addresses are both dropped: it stays in the map
  // with an empty address list.
  ASSERT_EQ(4u, servers.size());
  const auto& d1 = servers.at(orb::DStr("d1"));
  ASSERT_EQ(2u, d1.size());
  EXPECT_STREQ("10.0.0.1", d1[0].m_ip);
  EXPECT_EQ(9001, d1[0].m_port);
  // The brackets around the IPv6 address only separate it from the port and are not part of the
  // stored address.
  EXPECT_STREQ("fe80::1", d1[1].m_ip);
  EXPECT_EQ(9002, d1[1].m_port);
  const auto& d2 = servers.at(orb::DStr("d2"));
  ASSERT_EQ(2u, d2.size());
  EXPECT_STREQ("host.example", d2[1].m_ip);
  // A host cut to its field would name another host; a port above 65535 is
  // no port.
  EXPECT_TRUE(servers.at(orb::DStr("d3")).empty());
  // This pins the limit from the other side: 45 characters fit with their terminator, while the 46
  // of d3's first host do not.
  ASSERT_EQ(1u, servers.at(orb::DStr("d4")).size());
  EXPECT_STREQ("forty-five-characters-exactly-as-a-hostname.e", servers.at(orb::DStr("d4"))[0].m_ip);
  // The picture servers' list goes to their client.
  orb::DRef<QOVRAMessage> pcs = world.pcs->WaitFor(Qovra::kCmdGetServerList, Qovra::kMsgKindResponse);
  ASSERT_TRUE(pcs);
  EXPECT_EQ(12, pcs->GetBodyAs<Qovra::GetServerListMsg>()->m_serverType);
  // An empty body is reported as a list without servers, not swallowed or turned into silence.
  EXPECT_TRUE(pcs->GetBodyAs<Qovra::GetServerListMsg>()->m_servers.empty());
}

// Guards against a reader that stops at a fixed buffer size: the list must arrive with its last
// entry intact.
TEST_F(CmsServerListsTest, LargeServerListIsReadWhole) {
  std::string list = "<DMSList>";
  // Each entry takes at least 47 characters, so 200 of them come to well over 9000.
  for (int i = 0; i < 200; ++i) {
    list += "<DMS Id=\"dms-" + std::to_string(i) + "\" TcpListenInfo=\"10.0.1." +
            std::to_string(i) + ":9000\"/>";
  }
  list += "</DMSList>";
  // Keeps the test meaningful: if the entries were shortened below this size, it would pass
  // without exercising a large body.
  ASSERT_GT(list.size(), 8191u);
  LogIn(list);
  orb::DRef<QOVRAMessage> first =
      world.serverMgr->WaitForNth(Qovra::kCmdGetServerList, Qovra::kMsgKindResponse, 0);
  ASSERT_TRUE(first);
  auto* body = first->GetBodyAs<Qovra::GetServerListMsg>();
  // Type 4 is asked first and is expected as the first response. Checked before the count, so a
  // change of order shows up as such and not as missing servers.
  ASSERT_EQ(4, body->m_serverType);
  EXPECT_EQ(200u, body->m_servers.size());
  EXPECT_STREQ("10.0.1.199", body->m_servers.at(orb::DStr("dms-199"))[0].m_ip);
}

TEST_F(CmsServerListsTest, DeviceServerLookupCopiesTheAnswer) {
  LogIn();
  // Sends one lookup and returns its sequence number, by which the matching result is found.
  auto lookup = [&](const char* device) {
    return Send<Qovra::QueryDevServerMsg>(Qovra::kCmdQueryDevServer, [&](Qovra::QueryDevServerMsg& b) {
      orb::DFieldCopy(b.m_id, device);
      orb::DFieldCopy(b.m_deviceId, device);
    });
  };
  const int32_t seq = lookup("D1");
  ASSERT_EQ(0, ResultOf(Qovra::kCmdQueryDevServer, seq));
  orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(Qovra::kCmdQueryDevServer, 1, seq);
  auto* body = answer->GetBodyAs<Qovra::QueryDevServerMsg>();
  // The lower-case id can only come from the server's answer, since the request asked for "D1".
  EXPECT_STREQ("d1", body->m_serverId);
  EXPECT_STREQ("10.0.0.1:9001|10.0.0.9:9001", body->m_serverAddr);
  auto* sent = CFLMessageCast<CFLCUGetDevDmsRequest>(peer.Request(CFLCUGetDevDmsRequest::kOperation, 0).Get());
  ASSERT_NE(sent, nullptr);
  // The id handed out by the login answer, not one of the lookup's own fields.
  EXPECT_EQ(27u, sent->m_id);
  EXPECT_STREQ("D1", sent->m_devid);

  const int32_t missing = lookup("missing");
  // The HTTP status is reported on top of 1000000, so 404 becomes 1000404.
  EXPECT_EQ(1000404, ResultOf(Qovra::kCmdQueryDevServer, missing));
  // A device id the form cannot carry never reaches the wire.
  EXPECT_NE(0, ResultOf(Qovra::kCmdQueryDevServer, lookup("D1&id=5")));
  // Three lookups but two requests. Sent as it stands, "D1&id=5" would have added a second id
  // field to the form, so it is refused locally with a nonzero result.
  EXPECT_EQ(2u, peer.Count(CFLCUGetDevDmsRequest::kOperation));
}

TEST_F(CmsServerListsTest, FtpConfigurationsReachTheFtpModuleWhole) {
  LogIn();
  // Waits for at least two, then checks for exactly two, so a surplus configuration fails instead
  // of ending the wait unnoticed.
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return world.ftp->Configs().size() >= 2; }));
  const auto configs = world.ftp->Configs();
  ASSERT_EQ(2u, configs.size());
  for (uint32_t kind = 1; kind <= 2; ++kind) {
    // The configurations are expected in the order of the questions: kind 1 at index 0, kind 2 at
    // index 1.
    const auto& config = configs[kind - 1];
    EXPECT_EQ(kind, config.picType);
    // The whole list: the FTP module picks the reachable server itself.
    EXPECT_EQ("ftp://10.0.0.1/|ftp://10.0.0.2/", config.urlList);
    EXPECT_EQ("ftpuser", config.userName);
    EXPECT_EQ("ftppass", config.password);
  }
  // A refused configuration changes nothing.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUQueryFTPConfigRequest::kOperation, 3));
  EXPECT_EQ(2u, world.ftp->Configs().size());
}

TEST_F(CmsServerListsTest, ReQueryAsksOnlyTheServerManagersLists) {
  LogIn();
  // Lets the login's own questions finish first. After that, FTP request 3 and list request 4 can
  // only stem from the pushes below.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUQueryFTPConfigRequest::kOperation, 3));
  // Code 90 asks for a fresh list of the type in m_param1. Of these three, only 16 leads to a
  // request; 12 and 7 are passed over.
  for (uint64_t type : {12, 16, 7}) {
    CFLCUMessageRequest push;
    push.m_code = 90;
    push.m_param1 = type;
    peer.Send(cmstest::EncodedText(push));
  }
  CFLCUMessageRequest ftp;
  // Code 91 carries no parameter here, and the client answers it with the FTP question of kind 2
  // alone.
  ftp.m_code = 91;
  peer.Send(cmstest::EncodedText(ftp));
  // This question doubles as a marker: once it is seen, the pushes before it have been handled, so
  // the missing requests for 12 and 7 can be checked without a fixed delay.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUQueryFTPConfigRequest::kOperation, 4));
  auto* again = CFLMessageCast<CFLCUQueryFTPConfigRequest>(
      peer.Request(CFLCUQueryFTPConfigRequest::kOperation, 3).Get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(2u, again->m_picType);
  // Handled in order: the list of type 16 went out before the FTP question.
  ASSERT_EQ(5u, peer.Count(CFLCUGetServerListRequest::kOperation));
  // Index 4 is the first list request after the login's four.
  EXPECT_EQ(16u, CFLMessageCast<CFLCUGetServerListRequest>(
                     peer.Request(CFLCUGetServerListRequest::kOperation, 4).Get())
                     ->m_type);
}

// Pushes each function code in turn and checks which queue gets the notice, under which command,
// and how the push's parameter and text are carried over.
TEST_F(CmsServerListsTest, FunctionCodesBecomeNotices) {
  // Seven of the cases below are read from this queue, so it is started before the client can post
  // to it.
  world.transit->Start();
  LogIn();
  struct Case {
    uint16_t code;
    uint64_t param1;
    int32_t cmd;
    bool toTransit;
  } cases[] = {
      {72, 0, Qovra::kCmdVideoExpction, true},       {73, 0, Qovra::kCmdSSExpction, true},
      {171, 0x100000007ULL, Qovra::kCmdVideoExpction, true},
      {173, 0x200000009ULL, Qovra::kCmdTalkExpction, true},
      {84, 0, Qovra::kCmdNotifyAreaChange, true},    {85, 0, Qovra::kCmdNotifyAreaChange, true},
      {86, 0, Qovra::kCmdNotifyRelationChange, true}, {226, 0, Qovra::kCmdLinkResNotify, false},
      {230, 0, Qovra::kCmdLinkResNotify, false},     {228, 0, Qovra::kCmdLinkResNotify, false},
      {235, 0, Qovra::kCmdLinkResNotify, false},
  };
  // A text that fills msg1 to its end: the notice keeps what fits.
  const std::string longText(3100, 'x');
  // Counts the notices already taken per command, because codes share commands: 171 follows 72
  // under the same one and must read index 1, not the first notice again.
  std::map<int32_t, size_t> seen;
  for (const Case& c : cases) {
    CFLCUMessageRequest push;
    push.m_code = c.code;
    push.m_param1 = c.param1;
    orb::DFieldCopy(push.m_msg1, longText.c_str());
    peer.Send(cmstest::EncodedText(push));
    RecordingQueue* to = c.toTransit ? world.transit.Get() : world.callback.Get();
    orb::DRef<QOVRAMessage> notice = to->WaitForNth(c.cmd, Qovra::kMsgKindNotify, seen[c.cmd]++);
    ASSERT_TRUE(notice) << c.code;
    QOVRACBMessage* body = notice->GetBody();
    if (c.code == 72) {
      auto* v = notice->GetBodyAs<Qovra::VideoExpctionMsg>();
      EXPECT_EQ(0, v->m_noticeType);
      // The long text is cut to the field, leaving room for the terminator.
      EXPECT_EQ(1023u, strlen(v->m_url));
    } else if (c.code == 73) {
      EXPECT_EQ(1023u, strlen(notice->GetBodyAs<Qovra::SSExpctionMsg>()->m_notice));
    } else if (c.code == 171) {
      auto* v = notice->GetBodyAs<Qovra::VideoExpctionMsg>();
      EXPECT_EQ(1, v->m_noticeType);
      // The session is the low 32 bits of the parameter: 0x100000007 gives 7. The 173 case works
      // alike, 0x200000009 giving 9.
      EXPECT_EQ(7, v->m_session);
    } else if (c.code == 173) {
      EXPECT_EQ(9, notice->GetBodyAs<Qovra::TalkExpctionMsg>()->m_cmsSession);
    } else if (c.cmd == Qovra::kCmdLinkResNotify) {
      auto* link = notice->GetBodyAs<Qovra::LinkResNotifyMsg>();
      // By this formula 226 gives 3 % 3 + 1 = 1, 230 gives 7 % 3 + 1 = 2 and 228 gives 5 % 3 + 1 =
      // 3. Code 235 falls outside the pattern and is kind 4.
      const int32_t kind = c.code == 235 ? 4 : (c.code - 223) % 3 + 1;
      EXPECT_EQ(kind, link->m_changeKind) << c.code;
      // Code 235 drops the text although its push carried the same one as the others.
      EXPECT_EQ(c.code == 235 ? 0u : 3071u, strlen(link->m_text)) << c.code;
    }
    EXPECT_NE(body, nullptr);
  }
  world.transit->Stop();
  world.transit->Forget();
}

// The clock hook the tests install: records what it was asked to set.
std::atomic<int64_t> g_setTo{0};
// Atomic, because the client may call the hook on another thread while the test polls the count.
std::atomic<int> g_sets{0};
// Stands in for setting the machine's clock, so a test run leaves the real one alone. The time is
// kept in whole seconds.
int RecordSetLocalTime(const platform::SystemTime& t) {
  g_setTo.store(platform::SystemTimeToUnixMs(t) / 1000);
  // Raised after the time is stored, so a test that sees the new count also reads the time
  // belonging to it.
  ++g_sets;
  return 1;
}

// Adds the clock hook and a manual clock to the login fixture. Deriving from it does not repeat
// its tests, since gtest ties each test to the fixture it names.
class CmsTimeSyncTest : public CmsServerListsTest {
 protected:
  void SetUp() override {
    // The count is global and would otherwise carry over from the test before.
    g_sets = 0;
    // Installed before the base sets up and cleared only after the base has torn down, so the hook
    // covers the whole time between.
    platform::SetSetLocalTimeHook(&RecordSetLocalTime);
    CmsServerListsTest::SetUp();
  }
  void TearDown() override {
    CmsServerListsTest::TearDown();
    platform::SetSetLocalTimeHook(nullptr);
  }
  // The server's step with its clock at serverTime; waits for the answer
  // (the n-th "syncTime" answer on the wire) and returns its step text.
  std::string Step(uint32_t step, int64_t serverTime, size_t n) {
    CFLSyncTimeRequest sync;
    sync.m_step = step;
    sync.m_time = static_cast<uint32_t>(serverTime);
    sync.m_sequence = 50 + static_cast<uint32_t>(n);
    peer.Send(cmstest::EncodedText(sync));
    std::string step_text;
    EXPECT_TRUE(qovra_test::WaitUntil([&] {
      const std::string wire = peer.Received();
      size_t at = 0;
      // Walks to the n-th answer. Stepping one past each match is needed, or the next search would
      // find the same one again.
      for (size_t i = 0; i <= n; ++i) {
        at = wire.find("operation=syncTime", at);
        if (at == std::string::npos) return false;
        ++at;
      }
      const size_t open = wire.find("<step>", at);
      const size_t close = wire.find("</step>", open);
      // The answer may have arrived only in part. Returning false makes the wait look again at the
      // longer text.
      if (open == std::string::npos || close == std::string::npos) return false;
      // 6 is the length of "<step>". If the wait runs out, the text stays empty and matches no
      // expected step.
      step_text = wire.substr(open + 6, close - open - 6);
      return true;
    }));
    return step_text;
  }
  // Waits for the result, so the permission is in force before the next step is sent.
  void Allow(bool allow) {
    const int32_t seq = Send<Qovra::SetSyncTimeMsg>(
        Qovra::kCmdSetSyncTime, [allow](Qovra::SetSyncTimeMsg& b) { b.m_allow = allow; });
    ASSERT_EQ(0, ResultOf(Qovra::kCmdSetSyncTime, seq));
  }
  // The clock of the whole test, local time = UTC.
  qovra_test::ScopedManualClock clock;
};

TEST_F(CmsTimeSyncTest, WithoutPermissionTheClientDeclines) {
  LogIn();
  clock->SetLocalTime(2026, 3, 1, 12, 0, 0, 0);
  const int64_t t1 = clock->UnixTimeMs() / 1000;
  EXPECT_EQ("4", Step(1, t1, 0));
  // Step 3 is answered with 4 even when the clock is set, as the next test shows. Only the hook's
  // count tells the two apart.
  EXPECT_EQ("4", Step(3, t1 + 10, 1));
  EXPECT_EQ(0, g_sets.load());
}

TEST_F(CmsTimeSyncTest, TwoRoundsSetTheClockByTheMeasuredOffset) {
  LogIn();
  Allow(true);
  clock->SetLocalTime(2026, 3, 1, 12, 0, 0, 0);
  const int64_t local1 = clock->UnixTimeMs() / 1000;
  // The server runs 100 seconds ahead of the local clock in both rounds.
  const int64_t t1 = local1 + 100;
  EXPECT_EQ("2", Step(1, t1, 0));
  // Milliseconds: 10 seconds pass locally, and the server's time below moves on by the same 10.
  clock->Advance(10000);
  EXPECT_EQ("4", Step(3, t1 + 10, 1));
  // The answer to step 3 can be seen before the clock is set, so the set is waited for.
  ASSERT_TRUE(qovra_test::WaitUntil([] { return g_sets.load() == 1; }));
  // ((10) + (10)) / 4 + ((2 T1 + 10) - (2 T1 - 190)) / 2 = 105.
  EXPECT_EQ(local1 + 10 + 105, g_setTo.load());

  // A step 3 whose step 1 was used already, or came too long ago, sets
  // nothing.
  EXPECT_EQ("4", Step(3, t1 + 20, 2));
  EXPECT_EQ("2", Step(1, t1 + 30, 3));
  // One second past the window, so the step 1 just answered no longer counts.
  clock->Advance((Qovra::CmsTimeSync::kStepWindowSeconds + 1) * 1000);
  EXPECT_EQ("4", Step(3, t1 + 40, 4));
  // An answer that lands after everything the server sent: nothing more.
  EXPECT_EQ(1, g_sets.load());
}

// Calls the calculation directly, without peer or login, and therefore installs and clears the
// hook itself.
TEST(CmsTimeSync, OffsetsOutsideTheYearsLeaveTheClock) {
  qovra_test::ScopedManualClock clock;
  platform::SetSetLocalTimeHook(&RecordSetLocalTime);
  g_sets = 0;
  clock->SetLocalTime(2026, 3, 1, 12, 0, 0, 0);
  // 14 years of 365 days from March 2026 end in February 2040. The 60 years back, further down,
  // end in 1966.
  const int64_t to2040 = 14LL * 365 * 86400;
  EXPECT_EQ(-1, Qovra::CmsTimeSync::SetLocalClock(to2040));
  EXPECT_EQ(-1, Qovra::CmsTimeSync::SetLocalClock(-60LL * 365 * 86400));
  // Both refusals happen before the hook is reached, not through a failure it returned.
  EXPECT_EQ(0, g_sets.load());
  EXPECT_EQ(1, Qovra::CmsTimeSync::SetLocalClock(-3600));
  EXPECT_EQ(clock->UnixTimeMs() / 1000 - 3600, g_setTo.load());
  platform::SetSetLocalTimeHook(nullptr);
  // The same figures as in the two-round test: (10 + 10) / 4 = 5 from the time between rounds,
  // plus (2010 - 1810) / 2 = 100 from the clocks' distance.
  EXPECT_EQ(5 + 100, Qovra::CmsTimeSync::OffsetOf(1000, 900, 1010, 910));
}

}  // namespace
