// The picture-server client against the simulated picture server: the list
// of picture servers, login and heartbeat, the status refresh, picture
// streams over the private RTP framing, the pushes, and the server's faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/bay_msgs.h"
#include "core/general_msgs.h"
#include "core/ptz_msgs.h"
#include "core/server_info_msgs.h"
#include "devicegroup/channel_info.h"
#include "modules/pcs/pcs_client_mdl.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/interserver/cfl_device_status.h"
#include "server_link_test_env.h"
#include "simplatform/sim_pcs.h"

namespace {

using namespace Qovra;
using simplatform::SimFault;
using simplatform::SimFaultRule;
using simplatform::SimPicturePart;

// BAY1 and BAY2 are checkpoint devices (flat types 28 and 31) with
// checkpoint channels; BAY0 has none, EDGE (flat type 32) and CAM1 are no
// checkpoint devices.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="BAY1" type="327681">
      <UnitNodes type="1" index="0">
        <Channel id="BAY1$1$0$1" channelType="2"/>
        <Channel id="BAY1$1$0$2" channelType="3"/>
        <Channel id="BAY1$1$0$3" channelType="1"/>
      </UnitNodes>
    </Device>
    <Device id="BAY2" type="327684">
      <UnitNodes type="1" index="0"><Channel id="BAY2$1$0$5" channelType="2"/></UnitNodes>
    </Device>
    <Device id="BAY0" type="327681">
      <UnitNodes type="1" index="0"><Channel id="BAY0$1$0$1" channelType="1"/></UnitNodes>
    </Device>
    <Device id="EDGE" type="327685">
      <UnitNodes type="1" index="0"><Channel id="EDGE$1$0$1" channelType="2"/></UnitNodes>
    </Device>
    <Device id="CAM1" type="131073">
      <UnitNodes type="1" index="0"><Channel id="CAM1$1$0$1" channelType="2"/></UnitNodes>
    </Device>
  </Devices>
  <Department coding="001" name="root">
    <Device id="BAY1"/><Device id="BAY2"/><Device id="BAY0"/><Device id="EDGE"/><Device id="CAM1"/>
  </Department>
</Organization>)";

// Answers every request at once with 0: the management server that answers
// the list of picture servers to the module.
class AnsweringQueue : public QOVRAModule {
 public:
  AnsweringQueue() : QOVRAModule(kModuleCms, nullptr) {}

 protected:
  // The workers call the virtual DealWithOneRequest, so they have to end while this class's part
  // of the object still exists. Left to a base destructor, a late request would no longer find the
  // override.
  ~AnsweringQueue() override { StopWorkers(); }
  // The message itself goes back as the answer, so whatever the sender put in its body beforehand,
  // such as the servers filled in by ListServers, is what the receiver reads.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    QOVRAMessage::Response(msg, 0);
    return 0;
  }
};

// What the host's picture callback saw.
struct Pictures {
  struct Part {
    int32_t session;
    std::string camera;
    std::string bytes;
    int32_t kind;
  };
  // Guards parts, which the callback appends to while a test may be polling the count.
  std::mutex lock;
  std::vector<Part> parts;

  // Takes the lock itself. A caller already holding it would deadlock, since std::mutex is not
  // recursive.
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return parts.size();
  }
};

// The user pointer is the Pictures object that StartPictures handed over as m_user. The copy is
// bounded by the length and not by a NUL, so picture bytes containing zeros are kept whole.
void QOVRA_CALL OnPicture(int32_t session, const char* camera, const char* data, int32_t length,
                          void* user, int32_t kind) {
  auto* pictures = static_cast<Pictures*>(user);
  std::lock_guard<std::mutex> guard(pictures->lock);
  pictures->parts.push_back({session, camera, std::string(data, static_cast<size_t>(length)), kind});
}

class PcsClientTest : public linktest::LinkFixture<PCSClientMdl> {
 protected:
  // The tree is loaded and both peers are running before the module starts, so a list can be
  // posted right after SetUp and the refresh already finds its devices.
  void SetUp() override {
    LinkFixture::SetUp();
    LoadTree(kTree);
    ASSERT_EQ(0, pcs.StartAll());
    cms->Start();
    StartModule(new PCSClientMdl(&env));
  }
  // The fixture is taken down first and the answering queue last, the reverse of SetUp, so the
  // queue is still there while the fixture ends.
  void TearDown() override {
    LinkFixture::TearDown();
    cms->Stop();
  }

  // The management server's list of picture servers, answered to the
  // module.
  void ListServers(std::vector<int32_t> ports) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdGetServerList);
    auto* body = msg->GetBodyAs<GetServerListMsg>();
    ASSERT_NE(body, nullptr);
    body->m_serverType = 12;
    // Indexing the map creates the PCS1 entry, so it is done only when there are ports. With none,
    // the map stays empty and the answer names no server at all.
    if (!ports.empty()) {
      std::vector<ServerAddr>& addrs = body->m_servers[orb::DStr("PCS1")];
      for (int32_t port : ports) {
        ServerAddr addr;
        orb::DFieldCopy(addr.m_ip, "127.0.0.1");
        addr.m_port = port;
        addrs.push_back(addr);
      }
    }
    // The module is passed as the sender, so the queue's answer lands there as if the module had
    // asked for the list. A failed assertion in this helper leaves only the helper, not the
    // calling test.
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), cms.Get(), module, false));
  }
  void LogIn() {
    // The first port was picked as a free one, so nothing is expected to listen there. A login
    // therefore succeeds only if the module goes on to the second address of the same server.
    ListServers({simplatform::SimServer::FreePort(), pcs.Port()});
    ASSERT_TRUE(pcs.WaitForLoggedIn(1));
    // The server counts the login when it grants it, while the module knows of it only after
    // reading the answer. Requests sent between the two moments could still be refused, so both
    // sides are awaited.
    ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsPcsLoggedIn(); }));
  }
  // Returns the sequence number of the request and not its result. The caller passes it to
  // AnswerOf or ResultOf, and for a started stream the same number is the session id that
  // StopPictures takes.
  int32_t StartPictures(const char* camera) {
    return Send<StartPicMonitorExMsg>(kCmdStartPicMonitor, [&](StartPicMonitorExMsg& b) {
      orb::DFieldCopy(b.m_cameraId, camera);
      b.m_callback = &OnPicture;
      b.m_user = &pictures;
    });
  }
  // Gives back the whole answer because the tests read m_pcsSession from it, which tells whether
  // the module still knew the stream.
  orb::DRef<QOVRAMessage> StopPictures(int32_t session) {
    return AnswerOf(kCmdStopPicMonitor, Send<StopPicMonitorExMsg>(kCmdStopPicMonitor, [&](StopPicMonitorExMsg& b) {
                      b.m_sessionId = session;
                    }));
  }
  int32_t TreeStatus(const char* id) {
    // The result of the lookup is not looked at. An id that leaves the status unwritten yields -1,
    // which matches none of the states expected here.
    int32_t status = -1;
    world.mainTree.GetImp()->GetDeviceStatus(id, &status);
    return status;
  }
  int32_t ChannelStatus(const char* id) {
    DGP::BayChannelInfo channel;
    const int32_t size = static_cast<int32_t>(sizeof channel);
    // A failed lookup gives -1, so a missing channel cannot pass for one with a real state.
    if (world.mainTree.GetImp()->GetBayChannelInfo(id, &channel, &size) != 0) return -1;
    return channel.m_status;
  }

  simplatform::SimPcs pcs;
  orb::DRef<AnsweringQueue> cms{new AnsweringQueue()};
  // The module receives the raw address of this object with each start, so it is a member of the
  // fixture and outlives TearDown.
  Pictures pictures;
};

TEST_F(PcsClientTest, ListedServerIsLoggedInWithoutAccountAndItsStatesRefreshed) {
  EXPECT_FALSE(module->PlatformHasPcs());
  // A list without servers names no picture server and starts nothing.
  ListServers({});
  // The server's 0 and 3 both become 2 in the tree and 1 stays 1. BAY1$1$0$2 is left out here on
  // purpose of the comparison: it is refreshed too and is expected as 1.
  pcs.SetStates({{"BAY1", 0}, {"BAY1$1$0$1", 3}, {"BAY2", 1}});
  LogIn();
  EXPECT_TRUE(module->PlatformHasPcs());

  const auto requests = pcs.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(simplatform::SimPcs::kOpLogin, requests.front().operation);
  // The picture server takes the client unit without an account.
  EXPECT_NE(std::string::npos, requests.front().body.find("username=&"));
  EXPECT_NE(std::string::npos, requests.front().body.find("password="));
  EXPECT_NE(0, module->GetHeartbeatTimerId());

  // Every login refreshes the states of the checkpoint devices and their
  // checkpoint channels; the host learns that states changed.
  orb::DRef<QOVRAMessage> changed = world.callback->WaitFor(kCmdOrgChange, kMsgKindNotify);

  ASSERT_TRUE(changed);
  EXPECT_EQ(PCSClientMdl::kOrgChangeStatus, changed->GetBodyAs<OrgChangeMsg>()->m_changeType);
  // Sorting makes the comparison independent of the order in which the ids were asked for. BAY0 is
  // asked for as a device although its only channel is not; BAY1$1$0$3 is left out for its channel
  // type.
  std::vector<std::string> ids = pcs.RefreshedIds();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<std::string>{"BAY0", "BAY1", "BAY1$1$0$1", "BAY1$1$0$2", "BAY2", "BAY2$1$0$5"}), ids);
  EXPECT_EQ(2, TreeStatus("BAY1"));
  EXPECT_EQ(1, TreeStatus("BAY2"));
  EXPECT_EQ(2, ChannelStatus("BAY1$1$0$1"));
  EXPECT_EQ(1, ChannelStatus("BAY1$1$0$2"));
}

TEST_F(PcsClientTest, PictureStreamDeliversPartsByKindUntilStopped) {
  LogIn();
  // Two numbers name one stream: 4242 is the server's and is used towards the server, while the
  // request's sequence number is the one the host sees and stops with.
  pcs.SetPictureSession(4242);
  const int32_t seq = StartPictures("BAY1$1$0$1");
  orb::DRef<QOVRAMessage> started = AnswerOf(kCmdStartPicMonitor, seq);
  ASSERT_TRUE(started);
  ASSERT_EQ(0, started->GetBody()->m_result);
  const auto* body = started->GetBodyAs<StartPicMonitorExMsg>();
  EXPECT_EQ(seq, body->m_sessionId);
  EXPECT_EQ(4242u, body->m_session);
  // The records are held in one local object, so the begin and end passed to the search belong
  // together and the iterator found stays valid below.
  const auto requests = pcs.Requests();
  const auto ask = std::find_if(requests.begin(), requests.end(),
                                [](const auto& r) { return r.operation == simplatform::SimPcs::kOpStartCarInfo; });
  ASSERT_NE(ask, requests.end());
  EXPECT_NE(std::string::npos, ask->body.find("cameraid=BAY1$1$0$1"));
  EXPECT_NE(std::string::npos, ask->body.find("type=2"));

  // The feed has its own connection. Parts sent before it is up would have no receiver.
  ASSERT_TRUE(pcs.Feed().WaitForConnections(1));
  // Four parts go out and three arrive: 13 becomes kind 0, 26 becomes kind 1, and 26 with the flag
  // set becomes kind 2. The part numbered 96 is dropped, and the exact count of three below shows
  // it.
  pcs.Feed().SendParts({{13, false, "head"}, {26, false, "data1"}, {96, false, "other"}, {26, true, "last"}});
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return pictures.Count() >= 3; }));
  {
    std::lock_guard<std::mutex> guard(pictures.lock);
    ASSERT_EQ(3u, pictures.parts.size());
    const int32_t kinds[] = {0, 1, 2};
    const char* bytes[] = {"head", "data1", "last"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(seq, pictures.parts[i].session);
      EXPECT_EQ("BAY1$1$0$1", pictures.parts[i].camera);
      EXPECT_EQ(bytes[i], pictures.parts[i].bytes);
      EXPECT_EQ(kinds[i], pictures.parts[i].kind);
    }
  }

  orb::DRef<QOVRAMessage> stopped = StopPictures(seq);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(0, stopped->GetBody()->m_result);
  EXPECT_EQ(4242, stopped->GetBodyAs<StopPicMonitorExMsg>()->m_pcsSession);
  // The answer to the stop does not prove that the server has already seen its request, so the
  // count is awaited before the last request's body is read.
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.RequestCount(simplatform::SimPcs::kOpStopCarInfo) == 1; }, 10000));
  EXPECT_NE(std::string::npos, pcs.Requests().back().body.find("session=4242"));

  // A second stop of the same stream is answered 0 and tells the server
  // session 0; the stream gives nothing any more.
  orb::DRef<QOVRAMessage> again = StopPictures(seq);
  ASSERT_TRUE(again);
  EXPECT_EQ(0, again->GetBody()->m_result);
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.RequestCount(simplatform::SimPcs::kOpStopCarInfo) == 2; }, 10000));
  EXPECT_NE(std::string::npos, pcs.Requests().back().body.find("session=0"));
  // Parts sent after the stop reach nobody: the stop has closed the feed.
  ASSERT_TRUE(pcs.Feed().WaitFor([&] { return pcs.Feed().OpenConnections() == 0; }, 10000));
  EXPECT_EQ(3u, pictures.Count());
}

TEST_F(PcsClientTest, StartsThatCannotReceiveAreRefusedAndForgotten) {
  EXPECT_EQ(kReplyPcsNotLoggedIn, ResultOf(kCmdStartPicMonitor, StartPictures("BAY1$1$0$1")));
  LogIn();
  // A session number other than 0 lets the answer to a stop show whether the stream was kept: 77
  // if so, 0 if not.
  pcs.SetPictureSession(77);
  struct Case {
    const char* name;
    int32_t status;
    const char* ip;
    const char* url;
    const char* camera;
    int32_t result;
  } const cases[] = {
      // Nothing listens on 127.0.0.2 and 127.0.0.3: the feed is bound to
      // 127.0.0.1 only.
      {"second address", 200, "127.0.0.2", "", "BAY1$1$0$1", 0},
      {"no address", 200, "127.0.0.2", "127.0.0.3", "BAY1$1$0$2", 1006014},
      {"refused", 404, "", "", "BAY1$1$0$1", 1006404},
      {"not a checkpoint channel", 200, "", "", "BAY1$1$0$3", kReplyChannelUnknown},
      {"empty id", 200, "", "", "", kReplyEmptyChannelId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted answer is set anew in every round, so no case inherits the previous one. The
    // status of a refusal is added to 1006000, which turns 404 into 1006404.
    pcs.SetCarInfoAnswer(c.status, c.ip, c.url);
    const int32_t seq = StartPictures(c.camera);
    EXPECT_EQ(c.result, ResultOf(kCmdStartPicMonitor, seq));
    // Only a started stream is kept: the stop of a refused one finds none
    // and names session 0.
    orb::DRef<QOVRAMessage> stopped = StopPictures(seq);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(c.result == 0 ? 77 : 0, stopped->GetBodyAs<StopPicMonitorExMsg>()->m_pcsSession);
  }
}

TEST_F(PcsClientTest, PushesReachTheHostWithMappedValues) {
  LogIn();
  struct Alarm {
    uint32_t type;
    // The types 23, 40 and 61 have no kind of their own, yet their alarms are still told, with
    // kind 0.
    int32_t kind;
  } const alarms[] = {{56, 327}, {23, 0}, {40, 0}, {21, 562}, {60, 580}, {61, 0}};
  for (size_t i = 0; i < sizeof alarms / sizeof alarms[0]; ++i) {
    ASSERT_EQ(1, pcs.PushDpAlarm("BAY1", 1, alarms[i].type));
    // The index selects this round's own notice. Waiting for just the first one would return the
    // notice of round 0 each time.
    orb::DRef<QOVRAMessage> notice = world.callback->WaitForNth(kCmdPicDpAlarm, kMsgKindNotify, i);
    ASSERT_TRUE(notice);
    // The record belongs to the message, so this pointer is good only as long as the notice is
    // held.
    const PicDpAlarmInfo* record = notice->GetBodyAs<PicDpAlarmMsg>()->m_alarm.get();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(alarms[i].kind, record->m_alarmKind) << alarms[i].type;
    EXPECT_STREQ("BAY1$1$0$1", record->m_channelId);
    EXPECT_STREQ("/pic/a.jpg", record->m_imgPath[0]);
    EXPECT_EQ(1700000000, record->m_alarmTime);
  }
  // An alarm of a channel the tree does not have tells nothing.
  ASSERT_EQ(1, pcs.PushDpAlarm("BAY1", 9, 56));
  // Waiting cannot prove that the alarm on channel 9 stays untold. This push follows it to the
  // same module and serves as a marker: once it has arrived, the alarm count must still be six.
  ASSERT_EQ(1, pcs.PushWantedAlarm("BAY2", 5, "A12345"));
  orb::DRef<QOVRAMessage> wanted = world.callback->WaitFor(kCmdPicWantedAlarm, kMsgKindNotify);
  ASSERT_TRUE(wanted);
  const PicWantedAlarmInfo* record = wanted->GetBodyAs<PicWantedAlarmMsg>()->m_alarm.get();
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ("BAY2$1$0$5", record->m_channelId);
  EXPECT_STREQ("A12345", record->m_carNum);
  // The value does not fit in 32 bits, so a narrowed field would fail here.
  EXPECT_EQ(1700000000123, record->m_beginDate);
  EXPECT_EQ(6u, world.callback->Count(kCmdPicDpAlarm, kMsgKindNotify));

  // A device state is written to the tree and told as the tree holds it.
  struct State {
    uint8_t pushed;
    uint8_t told;
  } const states[] = {{0, 2}, {1, 1}, {3, 2}};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(1, pcs.PushInternalDeviceStatus("BAY2", states[i].pushed));
    orb::DRef<QOVRAMessage> notice = world.callback->WaitForNth(kCmdDevStatusNotify, kMsgKindNotify, i);
    ASSERT_TRUE(notice);
    const auto* body = notice->GetBodyAs<DevStatusNotifyMsg>();
    EXPECT_STREQ("BAY2", body->m_deviceId);
    EXPECT_EQ(states[i].told, body->m_status);
    EXPECT_EQ(states[i].told, TreeStatus("BAY2"));
  }
}

TEST_F(PcsClientTest, LostConnectionIsToldAndLoggedInAgain) {
  LogIn();
  const int32_t seq = StartPictures("BAY1$1$0$1");
  ASSERT_EQ(0, ResultOf(kCmdStartPicMonitor, seq));
  pcs.CloseConnections();
  ASSERT_TRUE(world.callback->WaitFor(kCmdPcsClose, kMsgKindNotify));
  // At least two logins are asked for, not exactly two, since a further attempt would do no harm.
  // The single logged-in connection shows that the old one is gone.
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.LoginCount() >= 2 && pcs.LoggedInConnections() == 1; }, 10000));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsPcsLoggedIn(); }));

  // The picture stream has its own connection: its end is told as well.
  pcs.Feed().CloseConnections();
  orb::DRef<QOVRAMessage> ended = world.callback->WaitFor(kCmdPicRtpClose, kMsgKindNotify);
  ASSERT_TRUE(ended);
  EXPECT_EQ(seq, ended->GetBodyAs<PicRtpCloseMsg>()->m_sessionId);
  EXPECT_EQ(0, StopPictures(seq)->GetBody()->m_result);
}

TEST_F(PcsClientTest, RefusedLoginIsRetriedAndRequestsWaitForTheLogin) {
  pcs.SetLoginRefused(403);
  ListServers({pcs.Port()});
  // Refused attempts count as logins too, so a count of two shows that the module tried again by
  // itself.
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.LoginCount() >= 2; }, 10000));
  EXPECT_FALSE(module->IsPcsLoggedIn());
  EXPECT_EQ(kReplyPcsNotLoggedIn, ResultOf(kCmdStartPicMonitor, StartPictures("BAY1$1$0$1")));
  // No new list is sent from here on: lifting the refusal is enough, because the module's own next
  // attempt succeeds.
  pcs.SetLoginRefused(0);
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsPcsLoggedIn(); }));
}

TEST_F(PcsClientTest, StopEndsStreamsAndSessionAndStartServesTheNextList) {
  LogIn();
  ASSERT_EQ(0, ResultOf(kCmdStartPicMonitor, StartPictures("BAY1$1$0$1")));
  ASSERT_EQ(0, module->Stop());
  // These three checks do not wait, so Stop must have dropped the session and both timers by the
  // time it returns. Only the closing of the feed is polled, as the server notices it later.
  EXPECT_FALSE(module->IsPcsLoggedIn());
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
  EXPECT_EQ(0, module->GetReconnectTimerId());
  ASSERT_TRUE(pcs.Feed().WaitFor([&] { return pcs.Feed().OpenConnections() == 0; }, 10000));
  ASSERT_EQ(0, module->Start());
  // The restarted module is given the list again before it logs in. The exact count of two then
  // means one login for each LogIn call.
  LogIn();
  EXPECT_EQ(2, pcs.LoginCount());
}

TEST_F(PcsClientTest, HeartbeatIsArmedAtEveryLoginAsTheServerAsks) {
  // No keep-alive: no heartbeat, and the session still serves.
  pcs.SetKeepAlive(0);
  LogIn();
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
  // The next login asks for one: it is armed then.
  pcs.SetKeepAlive(30);
  pcs.CloseConnections();
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.LoginCount() >= 2 && pcs.LoggedInConnections() == 1; }, 10000));
  // The timer is polled because the server counts the login before the module has handled its
  // answer and armed the heartbeat.
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->GetHeartbeatTimerId() != 0; }));
}

TEST_F(PcsClientTest, StopDuringALoginAndTheSameListAgainLogsIn) {
  pcs.AddFault(SimFaultRule{SimFault::kStall, simplatform::SimPcs::kOpLogin, 1});
  ListServers({pcs.Port()});
  // The stalled login is counted although it gets no answer, so at this point the module is known
  // to be in the middle of one.
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.LoginCount() == 1; }, 10000));
  ASSERT_EQ(0, module->Stop());
  ASSERT_EQ(0, module->Start());
  // After a re-login the management server lists the same server again.
  ListServers({pcs.Port()});
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsPcsLoggedIn(); }));
  // One stalled login and one that succeeded. A higher count would mean that the abandoned attempt
  // was resumed beside the new one.
  EXPECT_EQ(2, pcs.LoginCount());
}

TEST_F(PcsClientTest, StatusRefreshResults) {
  EXPECT_EQ(kReplyPcsNotLoggedIn, ResultOf(kCmdGetGroup, Send<GetGroupMsg>(kCmdGetGroup, nullptr)));
  LogIn();
  struct Case {
    const char* name;
    SimFaultRule fault;
    int32_t result;
  };
  SimFaultRule noPairs{SimFault::kAnswerRaw, simplatform::SimPcs::kOpBatchGetStatus, 1};
  // Only the bytes after the blank line that ends the headers are altered, and each ampersand is
  // replaced by one character. The message keeps its length and stays readable, but its body no
  // longer splits into fields.
  noPairs.rewrite = [](std::string_view answer) {
    std::string bytes(answer);
    const size_t body = bytes.find("\r\n\r\n");
    std::replace(bytes.begin() + static_cast<std::ptrdiff_t>(body), bytes.end(), '&', 'x');
    return bytes;
  };
  SimFaultRule failed{SimFault::kAnswerStatus, simplatform::SimPcs::kOpBatchGetStatus, 1};
  failed.status = 500;
  const Case cases[] = {
      {"states", SimFaultRule{}, 0},
      {"no count and data", noPairs, kReplyBadBody},
      {"server error", failed, kReplyPcsStatusBase + 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case carries a default fault of kind kNone, so nothing is registered and the
    // server answers normally. The others are registered for one request, so a case does not
    // disturb the next.
    if (c.fault.fault != SimFault::kNone) pcs.AddFault(c.fault);
    EXPECT_EQ(c.result, ResultOf(kCmdGetGroup, Send<GetGroupMsg>(kCmdGetGroup, nullptr)));
  }
}

TEST_F(PcsClientTest, LogoutEndsTheSessionWithTheServersAnswer) {
  // Without a session the logout has a reply code of its own, unlike the other requests, and the
  // next line checks that nothing was sent to the server.
  EXPECT_EQ(kReplyNotLoggedIn, ResultOf(kCmdPcsLoginOut, Send<PcsLoginOutMsg>(kCmdPcsLoginOut, nullptr)));
  EXPECT_EQ(0, pcs.RequestCount(CFLCULogoutRequest::kOperation));
  LogIn();
  EXPECT_EQ(0, ResultOf(kCmdPcsLoginOut, Send<PcsLoginOutMsg>(kCmdPcsLoginOut, nullptr)));
  const auto requests = pcs.Requests();
  // The server's records hold answers as well as requests. Matching the operation alone could pick
  // an answer, so those are skipped.
  const auto logout = std::find_if(requests.begin(), requests.end(), [](const simplatform::SimRequestRecord& r) {
    return !r.answer && r.operation == CFLCULogoutRequest::kOperation;
  });
  ASSERT_NE(logout, requests.end());
  EXPECT_NE(std::string::npos, logout->body.find("id=0"));
  // Logged out: what needs the session is refused.
  EXPECT_EQ(kReplyPcsNotLoggedIn, ResultOf(kCmdGetGroup, Send<GetGroupMsg>(kCmdGetGroup, nullptr)));

  // The next login; a refused logout carries the server's status.
  ASSERT_EQ(0, module->Stop());
  ASSERT_EQ(0, module->Start());
  LogIn();
  SimFaultRule refused{SimFault::kAnswerStatus, CFLCULogoutRequest::kOperation, 1};
  refused.status = 500;
  pcs.AddFault(refused);
  EXPECT_EQ(kReplyPcsStatusBase + 500,
            ResultOf(kCmdPcsLoginOut, Send<PcsLoginOutMsg>(kCmdPcsLoginOut, nullptr)));
}

TEST_F(PcsClientTest, PushAfterTheLogoutChangesNothing) {
  LogIn();
  // The login's refresh of the states is done.
  ASSERT_TRUE(world.callback->WaitFor(kCmdOrgChange, kMsgKindNotify));
  // The logout leaves the connection open; a state pushed on it ahead of
  // the logout's answer comes after the session ended.
  const int32_t before = TreeStatus("BAY2");
  CFLDeviceStatusRequest push;
  orb::DFieldCopy(push.m_id, "BAY2");
  // The pushed state is chosen to differ from the present one: 0 if the device is online,
  // otherwise 1. A push that was wrongly applied would therefore always show in the tree.
  push.m_status = before == kDeviceOnline ? 0 : 1;
  const std::string pushed = linktest::PushText(push);
  ASSERT_FALSE(pushed.empty());
  SimFaultRule late{SimFault::kAnswerRaw, CFLCULogoutRequest::kOperation, 1};
  // The push is put in front of the answer in the same bytes, so the module has to read it first.
  late.rewrite = [pushed](std::string_view answer) { return pushed + std::string(answer); };
  pcs.AddFault(late);
  // The logout's answer is the barrier: when it has come, the push ahead of it has been read, and
  // the two checks below need no waiting.
  EXPECT_EQ(0, ResultOf(kCmdPcsLoginOut, Send<PcsLoginOutMsg>(kCmdPcsLoginOut, nullptr)));
  EXPECT_EQ(before, TreeStatus("BAY2"));
  EXPECT_EQ(0u, world.callback->Count(kCmdDevStatusNotify, kMsgKindNotify));
}

TEST_F(PcsClientTest, ServerStatusOfThePictureServerIsAddedToTheList) {
  EXPECT_EQ(kReplyPcsNotLoggedIn,
            ResultOf(kCmdQueryServerList, Send<QueryServerListMsg>(kCmdQueryServerList, nullptr)));
  LogIn();
  // The list as the management server answered it comes on to here.
  const int32_t seq = Send<QueryServerListMsg>(kCmdQueryServerList, [](QueryServerListMsg& b) {
    ServerStatusInfo cms;
    cms.m_type = 3;
    orb::DFieldCopy(cms.m_name, "cms1");
    b.m_servers.push_back(cms);
    orb::DFieldCopy(b.m_version, "9.9");
  });
  orb::DRef<QOVRAMessage> list = AnswerOf(kCmdQueryServerList, seq);
  ASSERT_TRUE(list);
  EXPECT_EQ(0, list->GetBody()->m_result);
  const auto* body = list->GetBodyAs<QueryServerListMsg>();
  ASSERT_EQ(2u, body->m_servers.size());
  EXPECT_STREQ("cms1", body->m_servers[0].m_name);
  EXPECT_STREQ("pcs1", body->m_servers[1].m_name);
  EXPECT_STREQ("12", body->m_servers[1].m_code);
  EXPECT_STREQ("9.9", body->m_version);

  orb::DRef<QOVRAMessage> info = AnswerOf(kCmdQueryPCSInfo, Send<QueryPCSInfoMsg>(kCmdQueryPCSInfo, [](QueryPCSInfoMsg& b) {
                                            orb::DFieldCopy(b.m_serverCode, "12");
                                            b.m_serverType = 12;
                                          }));
  ASSERT_TRUE(info);
  EXPECT_EQ(0, info->GetBody()->m_result);
  EXPECT_STREQ("5.2", info->GetBodyAs<QueryPCSInfoMsg>()->m_version);
  EXPECT_EQ(7, info->GetBodyAs<QueryPCSInfoMsg>()->m_cpu);
  EXPECT_EQ(3, info->GetBodyAs<QueryPCSInfoMsg>()->m_activeUsers);

  // A picture-storage server described by the picture server.
  pcs.SetServersStatus(
      "<ServersStatus><Platform><Server code=\"13\" type=\"13\" version=\"6.1\">"
      "<Device activeNum=\"2\" totalNum=\"5\"/><Channel activeNum=\"7\"/>"
      "<Picture inputNum=\"31\" storageNum=\"32\" outputNum=\"33\"/><Net netIn=\"41\" "
      "netOut=\"42\"/>"
      "<Disk diskUsed=\"100\" diskTotal=\"900\"/></Server></Platform></ServersStatus>");
  orb::DRef<QOVRAMessage> pts =
      AnswerOf(kCmdQueryPTSInfo, Send<QueryPTSInfoMsg>(kCmdQueryPTSInfo, [](QueryPTSInfoMsg& b) {
                 orb::DFieldCopy(b.m_serverCode, "13");
                 b.m_serverType = 13;
               }));
  ASSERT_TRUE(pts);
  ASSERT_EQ(0, pts->GetBody()->m_result);
  const auto* p = pts->GetBodyAs<QueryPTSInfoMsg>();
  EXPECT_STREQ("6.1", p->m_version);
  EXPECT_EQ(2, p->m_activeDevices);
  EXPECT_EQ(5, p->m_totalDevices);
  EXPECT_EQ(7, p->m_activeChannels);
  EXPECT_EQ(31, p->m_picInputs);
  EXPECT_EQ(32, p->m_picStorage);
  EXPECT_EQ(33, p->m_picOutputs);
  EXPECT_EQ(41, p->m_netIn);
  EXPECT_EQ(42, p->m_netOut);
  EXPECT_EQ(100, p->m_storeDiskUsed);
  EXPECT_EQ(900, p->m_storeDiskTotal);
  EXPECT_EQ(9, p->m_diskRatio);
}

TEST_F(PcsClientTest, ServerThatStopsAnsweringIsLostAndLoggedInAgain) {
  pcs.SetKeepAlive(1);
  LogIn();
  // The connection stays open and only the heartbeats go unanswered, so the module has to notice
  // the loss from the missing answers. The keep-alive of 1 set above keeps that wait short.
  pcs.AddFault(SimFaultRule{SimFault::kStall, simplatform::SimSessionServer::kOpHeartbeat});
  ASSERT_TRUE(world.callback->WaitFor(kCmdPcsClose, kMsgKindNotify, -1, 30));
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.LoginCount() >= 2; }, 30000));
}

}  // namespace
