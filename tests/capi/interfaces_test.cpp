// The general, real-video, playback, alarm and PTZ interfaces against a fake
// entity whose module queues keep what is posted: the checks before a send,
// the module each request goes to, and the fields of the bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capi/recording_queue.h"
#include "core/alarm_msgs.h"
#include "core/general_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_alarm_impl.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_general_impl.h"
#include "core/qovra_playback_impl.h"
#include "core/qovra_ptz_impl.h"
#include "core/qovra_real_impl.h"
#include "core/real_video_msgs.h"
#include "devicegroup/dgroup_parser.h"

namespace {

using capi_test::RecordingQueue;
using namespace Qovra;

// Stands in for the entity behind the interfaces under test. Its login flag, create type, rights,
// marks and counter are public, so a test can change the state between two calls and read back
// what a call did. The queues record messages instead of running them, so no request is ever
// answered here.
class FakeEntity : public IQOVRAInterfaceEntity {
 public:
  FakeEntity() {
    for (int32_t type : {kModuleCms, kModuleTransit, kModuleServerMgr, kModuleFtp})
      m_queues[type] = new RecordingQueue();
  }

  // Counts before returning, so the first sequence is 1 and m_seq equals the last number handed
  // out. That leaves 0 to mean that no number was taken, and lets the tests read a result above 0
  // as sent.
  int32_t NextRequestSeq() override { return ++m_seq; }
  int32_t GetCreateType() const override { return m_createType; }
  bool IsCmsLoggedIn() const override { return m_loggedIn; }
  orb::DMessageQueue* GetCallbackQueue() override { return m_callback.Get(); }
  int32_t RegisterCallback(int32_t, QOVRACoreCallback, void*) override { return 0; }
  int32_t UnregisterCallback(int32_t, QOVRACoreCallback, void*) override { return 0; }
  // Looks up with find, not operator[]: an unknown type must give null and must not leave an empty
  // reference in the map, which Posted() would then dereference.
  orb::DMessageQueue* GetModuleQueue(int32_t type) override {
    auto it = m_queues.find(type);
    return it != m_queues.end() ? it->second.Get() : nullptr;
  }
  DGP::DGroupParser* GetMainGroupParser() override { return &m_tree; }
  // Returning false means the channel is not in the tree at all, which the PTZ tests keep apart
  // from a known channel whose bits lack the needed right. In the false case *rights is left
  // untouched.
  bool GetEncoderChannelRights(const char* id, uint64_t* rights) override {
    auto it = m_rights.find(id);
    if (it == m_rights.end()) return false;
    *rights = it->second;
    return true;
  }
  // Only logs the call, in call order. No session has to exist, so the tests can use made-up ids
  // such as 42.
  bool SetMediaSessionState(int32_t kind, int32_t id, int32_t state) override {
    m_marks.push_back({kind, id, state});
    return true;
  }
  // The lock test looks for this 5 in the body, which shows that the value comes from the entity
  // and not from the caller's arguments.
  int32_t GetPtzLockValue() const override { return 5; }

  // Valid for the four types made in the constructor only; operator[] would insert a null
  // reference for another type and dereference it.
  RecordingQueue& Queue(int32_t type) { return *m_queues[type]; }
  // Sums over the module queues, so a result of 0 proves that a refused call sent nothing to any
  // of them, not just to the expected one. Messages on the callback queue are not counted.
  size_t Posted() {
    size_t n = 0;
    for (auto& q : m_queues) n += q.second->Count();
    return n;
  }

  struct Mark {
    int32_t kind, id, state;
  };
  int32_t m_seq = 0;
  // Create type 1 is the one under which each interface sends. The tests switch to 2 to see which
  // calls are held back for other types.
  int32_t m_createType = 1;
  bool m_loggedIn = true;
  std::map<std::string, uint64_t> m_rights;
  std::vector<Mark> m_marks;

 private:
  orb::DRef<RecordingQueue> m_callback{new RecordingQueue()};
  std::map<int32_t, orb::DRef<RecordingQueue>> m_queues;
  DGP::DGroupParser m_tree;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

class InterfaceTest : public ::testing::Test {
 protected:
  // Must stay the first member: the interfaces below take its address when they are built, and
  // members are destroyed in reverse order, so the entity outlives them.
  FakeEntity m_entity;
  QOVRAGeneral m_general{&m_entity};
  QOVRAReal m_real{&m_entity};
  QOVRAPlayback m_playback{&m_entity};
  QOVRAAlarm m_alarm{&m_entity};
  QOVRAPtz m_ptz{&m_entity};
};

TEST_F(InterfaceTest, TypesAreTheTable) {
  EXPECT_EQ(1, m_general.GetType());
  EXPECT_EQ(2, m_real.GetType());
  EXPECT_EQ(3, m_ptz.GetType());
  EXPECT_EQ(4, m_playback.GetType());
  EXPECT_EQ(7, m_alarm.GetType());
}

// ---- general ----

TEST_F(InterfaceTest, LoginFillsTheBodyCutToItsFields) {
  // The fake starts logged in, and Login refuses in that state, so the flag has to be cleared
  // first.
  m_entity.m_loggedIn = false;
  // Each text is longer than its field. What survives below is 45 of 60 characters for the address
  // and 63 of 70 for the user name and the password.
  const std::string address = Repeat('a', 60), user = Repeat('u', 70), pass = Repeat('p', 70);
  const int32_t seq = m_general.Login(address.c_str(), 9000, user.c_str(), pass.c_str());
  EXPECT_EQ(1, seq);
  auto* body = m_entity.Queue(kModuleCms).Last<LoginMsg>();
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(seq, body->m_seq);
  EXPECT_EQ(kMsgKindRequest, body->m_kind);
  // Comparing with a std::string reads the field up to its NUL, so this checks the terminator
  // behind the 45 characters as well as the cut.
  EXPECT_EQ(Repeat('a', 45), body->m_serverIp);
  EXPECT_EQ(9000, body->m_port);
  EXPECT_EQ(Repeat('u', 63), body->m_userName);
  EXPECT_EQ(Repeat('p', 63), body->m_password);
  // The answer goes back to the callback module.
  ASSERT_EQ(1u, m_entity.Queue(kModuleCms).LastMessage()->GetRoute().size());
  EXPECT_EQ(m_entity.GetCallbackQueue(),
            m_entity.Queue(kModuleCms).LastMessage()->GetRoute()[0].Get());
}

TEST_F(InterfaceTest, LoginRefusals) {
  EXPECT_EQ(-1, m_general.Login(nullptr, 1, "u", "p"));
  EXPECT_EQ(-1, m_general.Login("h", 1, nullptr, "p"));
  EXPECT_EQ(-1, m_general.Login("h", 1, "u", nullptr));
  // Already logged in, whatever the create type.
  m_entity.m_loggedIn = true;
  EXPECT_EQ(-1, m_general.Login("h", 1, "u", "p"));
  m_entity.m_createType = 2;
  // Repeats the refusal with create type 2, so the next check, which clears only the login flag,
  // shows the create type refusing on its own.
  EXPECT_EQ(-1, m_general.Login("h", 1, "u", "p"));
  // Another create type builds and drops.
  m_entity.m_loggedIn = false;
  EXPECT_EQ(-1, m_general.Login("h", 1, "u", "p"));
  // Covers each refusal so far in this test: none of them may leave a message on a module queue.
  EXPECT_EQ(0u, m_entity.Posted());
  // A refused post is no sequence.
  m_entity.m_createType = 1;
  // Makes PostMessage answer kFull and keep nothing. Login has to turn that into -1, since a
  // caller given a sequence would wait for an answer that cannot come.
  m_entity.Queue(kModuleCms).Refuse(true);
  EXPECT_EQ(-1, m_general.Login("h", 1, "u", "p"));
}

TEST_F(InterfaceTest, GeneralRequestsNeedTheLogin) {
  m_entity.m_loggedIn = false;
  EXPECT_EQ(-1, m_general.GetGroup("001", 0, -1));
  EXPECT_EQ(-1, m_general.GetOwnerFile("f"));
  EXPECT_EQ(-1, m_general.SaveOwnerFile("f", "d", 1, 0, 0, 0, nullptr));
  EXPECT_EQ(-1, m_general.GetConfigInfo(0));
  EXPECT_EQ(-1, m_general.SetSyncTime(true));
  EXPECT_EQ(-1, m_general.SaveOptLog("c", 0, 0, "m"));
  EXPECT_EQ(-1, m_general.GetMenuRight());
  EXPECT_EQ(0u, m_entity.Posted());
  // A refusal must come before NextRequestSeq is called. This is also why the logout below gets 1
  // and the later requests get 2 and 3 without a gap.
  EXPECT_EQ(0, m_entity.m_seq);  // the counter did not move
  // A logout goes out all the same: only the management-server client can
  // end a re-login cycle, and it answers a logout while logged out.
  EXPECT_EQ(1, m_general.Logout());
  EXPECT_EQ(1u, m_entity.Posted());
  // Logged in, the requests go out with consecutive sequences.
  m_entity.m_loggedIn = true;
  // Sequence 1 went to the logout sent while logged out, so counting goes on from 2.
  EXPECT_EQ(2, m_general.Logout());
  EXPECT_EQ(3, m_general.GetMenuRight());
  // With the login in place, the -1 of these three calls can only come from the null text.
  EXPECT_EQ(-1, m_general.GetGroup(nullptr, 0, -1));
  EXPECT_EQ(-1, m_general.GetOwnerFile(nullptr));
  EXPECT_EQ(-1, m_general.SaveOwnerFile(nullptr, "d", 1, 0, 0, 0, nullptr));
}

TEST_F(InterfaceTest, GetGroupCutsTheCoding) {
  const std::string coding = Repeat('1', 300);
  // ASSERT rather than EXPECT, here and in the tests below: after a refused send the queue has no
  // new body, and the field checks would read a null or an older one.
  ASSERT_GT(m_general.GetGroup(coding.c_str(), 7, -1), 0);
  auto* body = m_entity.Queue(kModuleCms).Last<GetGroupMsg>();
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(Repeat('1', 255), body->m_coding);
  EXPECT_EQ(7, body->m_flag);
  EXPECT_EQ(-1, body->m_level);
}

TEST_F(InterfaceTest, SaveOwnerFileSendsTheDataWhole) {
  // The NUL at index 1 is the point of the data: a copy that stops at the first NUL would carry
  // one byte instead of four.
  const char data[] = {'a', '\0', 'b', 'c'};
  ASSERT_GT(m_general.SaveOwnerFile("name", data, 4, 3, 11, 12, "desc"), 0);
  auto* body = m_entity.Queue(kModuleCms).Last<SaveOwnerFileMsg>();
  ASSERT_NE(nullptr, body);
  ASSERT_EQ(4u, body->m_data.Length());
  EXPECT_EQ(0, std::memcmp(body->m_data.Data(), data, 4));
  // Index 4 lies just behind the four data bytes. The block keeps a terminator there that Length()
  // does not count.
  EXPECT_EQ('\0', body->m_data.Data()[4]);  // and a NUL behind it
  EXPECT_EQ(3, body->m_type);
  EXPECT_EQ(11u, body->m_tvWallId);
  EXPECT_EQ(12u, body->m_taskId);
  EXPECT_STREQ("desc", body->m_description);
}

TEST_F(InterfaceTest, SaveOptLogAndOthers) {
  const std::string message = Repeat('m', 1100), channel = Repeat('c', 70);
  // The time needs 33 bits: if any step cut it to 32 bits, the body would hold 1. The channel is
  // cut from 70 to 63 characters and the message from 1100 to 1023.
  ASSERT_GT(m_general.SaveOptLog(channel.c_str(), 0x100000001LL, 4, message.c_str()), 0);
  auto* log = m_entity.Queue(kModuleCms).Last<SaveOptLogMsg>();
  ASSERT_NE(nullptr, log);
  EXPECT_EQ(Repeat('c', 63), log->m_channelId);
  EXPECT_EQ(Repeat('m', 1023), log->m_message);
  EXPECT_EQ(0x100000001LL, log->m_time);
  EXPECT_EQ(4, log->m_type);
  ASSERT_GT(m_general.SetSyncTime(false), 0);
  EXPECT_FALSE(m_entity.Queue(kModuleCms).Last<SetSyncTimeMsg>()->m_allow);
  ASSERT_GT(m_general.GetConfigInfo(3), 0);
  EXPECT_EQ(3, m_entity.Queue(kModuleCms).Last<GetConfigInfoMsg>()->m_configType);
  // These results are not sequences, which start at 1: a null first argument gives 0 and a text
  // gives -1, even though the fake is logged in.
  EXPECT_EQ(0, m_general.NoOperation(nullptr, 1));
  EXPECT_EQ(-1, m_general.NoOperation("x", 1));
  EXPECT_EQ(m_entity.GetMainGroupParser(), m_general.GetDGroupParser());
}

// ---- real video ----

TEST_F(InterfaceTest, OpenVideoFillsTheOpenRequest) {
  // Only the address of this variable matters. It has to arrive in the body as the same pointer.
  int user = 0;
  EXPECT_EQ(-1, m_real.OpenVideo(nullptr, 0, 0, 1, nullptr, nullptr));
  const std::string camera = Repeat('c', 70);
  const int32_t seq = m_real.OpenVideo(camera.c_str(), 2, 3, 0, nullptr, &user);
  ASSERT_GT(seq, 0);  // a null data callback still sends
  auto* body = m_entity.Queue(kModuleTransit).Last<OpenVideoExMsg>();
  ASSERT_NE(nullptr, body);
  // The plain open uses the body class OpenVideoExMsg but its own command number, so the class
  // alone does not tell which request was sent.
  EXPECT_EQ(kCmdOpenVideo, body->m_cmdId);
  EXPECT_EQ(Repeat('c', 63), body->m_cameraId);
  EXPECT_EQ(2, body->m_streamType);
  EXPECT_EQ(3, body->m_mediaType);
  EXPECT_EQ(0, body->m_transport);
  EXPECT_EQ(&user, body->m_user);
}

TEST_F(InterfaceTest, OpenVideoExForwards) {
  // The forwarding form needs a destination address and refuses null. A null second text is
  // accepted in the next call and reaches the body as an empty string.
  EXPECT_EQ(-1, m_real.OpenVideoEx("cam", 0, 0, 1, nullptr, 5000, "x"));
  ASSERT_GT(m_real.OpenVideoEx("cam", 0, 0, 1, "10.0.0.1", 5000, nullptr), 0);
  auto* body = m_entity.Queue(kModuleTransit).Last<OpenVideoExMsgEx>();
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(kCmdOpenVideoEx, body->m_cmdId);
  EXPECT_TRUE(body->m_forward);
  EXPECT_STREQ("10.0.0.1", body->m_dstAddr.c_str());
  EXPECT_EQ(5000u, body->m_dstPort);
  // A forwarded stream goes to the address and port in the body, so no data callback is set.
  EXPECT_EQ(nullptr, body->m_dataCallback);
  EXPECT_STREQ("", body->m_secondText.c_str());
}

TEST_F(InterfaceTest, StreamControlsMarkTheSessionAndNeedNoLogin) {
  m_entity.m_loggedIn = false;
  // Each row pairs a method with the command it must send and the state it must mark: close marks
  // 2, pause 1 and resume 0.
  struct Case {
    int32_t (QOVRAReal::*op)(int32_t);
    int32_t cmd, state;
  } cases[] = {{&QOVRAReal::CloseVideo, kCmdCloseVideo, 2},
               {&QOVRAReal::PauseVideo, kCmdPauseVideo, 1},
               {&QOVRAReal::ResumeVideo, kCmdResumeVideo, 0}};
  for (const Case& c : cases) {
    // Cleared for each row, so a size of 1 proves that one call leaves exactly one mark.
    m_entity.m_marks.clear();
    ASSERT_GT((m_real.*c.op)(42), 0) << c.cmd;
    ASSERT_EQ(1u, m_entity.m_marks.size());
    EXPECT_EQ(kMediaSessionReal, m_entity.m_marks[0].kind);
    EXPECT_EQ(42, m_entity.m_marks[0].id);
    EXPECT_EQ(c.state, m_entity.m_marks[0].state);
    // Reads the command through the common base body, because each row sends a different body
    // class and Last<T>() would need that class.
    EXPECT_EQ(c.cmd, m_entity.Queue(kModuleTransit).LastMessage()->GetBody()->m_cmdId);
  }
  // Relies on ResumeVideo being the last row. With another order the newest body has another
  // class, and Last returns null.
  EXPECT_EQ(42, m_entity.Queue(kModuleTransit).Last<ResumeVideoMsg>()->m_sessionId);
  // Another create type marks nothing (and sends nothing).
  m_entity.m_createType = 2;
  m_entity.m_marks.clear();
  // The mark has to depend on the create type too. Otherwise a session would change state although
  // no request about it went out.
  EXPECT_EQ(-1, m_real.CloseVideo(42));
  EXPECT_TRUE(m_entity.m_marks.empty());
  // The URL requests need the login.
  m_entity.m_createType = 1;
  // The login flag is still false from the top of the test, so with create type 1 restored it is
  // the missing login that refuses these two.
  EXPECT_EQ(-1, m_real.GetStreamUrl("cam", 0, 0, 1));
  EXPECT_EQ(-1, m_real.CloseStreamUrl(3));
}

// ---- playback ----

TEST_F(InterfaceTest, PlaybackGates) {
  // Default records are enough here, because the test asks only whether a call sends. The lambdas
  // hold them by reference, so they must outlive the loop.
  const PbFileInfo file;
  const PbFileInfoEx fileEx;
  struct Case {
    const char* name;
    std::function<int32_t()> op;
    // The two flags are the expected outcome with one condition taken away at a time. Stop, for
    // example, is {true, false}: it sends while logged out but not under create type 2.
    bool loggedOut;    // sends while logged out
    bool otherType;    // sends under create type 2
  } cases[] = {
      {"QueryRecord", [&] { return m_playback.QueryRecord("c", 1, 0, 0, 0); }, false, false},
      {"QueryDateHasRecord", [&] { return m_playback.QueryDateHasRecord("c", 1, 0, 0, 0); },
       false, false},
      {"ByFile", [&] { return m_playback.StartPlaybackByFile("c", &file, nullptr, nullptr); },
       false, true},
      {"ByFileEx", [&] { return m_playback.StartPlaybackByFileEx("c", &fileEx); }, false, true},
      {"ByTime", [&] { return m_playback.StartPlaybackByTime("c", 1, 0, 0, 1, nullptr, nullptr); },
       false, false},
      {"ByTimeEx", [&] { return m_playback.StartPlaybackByTimeEx("c", 1, 0, 0, 1, "h", 9, ""); },
       false, true},
      {"Stop", [&] { return m_playback.StopPlayback(5); }, true, false},
      {"Pause", [&] { return m_playback.PausePlayback(5); }, true, false},
      {"Resume", [&] { return m_playback.ResumePlayback(5, 1.0f); }, false, false},
      {"Seek", [&] { return m_playback.SeekPlayback(5, 1, 2); }, false, false},
      {"Speed", [&] { return m_playback.SetPlaybackSpeed(5, 2.0f); }, false, false},
      {"AlarmRecord", [&] { return m_playback.QueryAlarmRecord("a"); }, false, true},
      {"TagInfo", [&] { return m_playback.QueryTagInfo("c", 0, 0, 1, 0, "s"); }, false, true},
      {"OperTag", [&] { return m_playback.OperatorTagInfo(RecordTagInfo(), 1); }, false, true},
      {"TagImage", [&] { return m_playback.OperatorTagImage(1, "r", "l"); }, false, true},
  };
  for (const Case& c : cases) {
    // Both settings are restored for each row, since the row before leaves create type 2 behind.
    m_entity.m_createType = 1;
    m_entity.m_loggedIn = true;
    EXPECT_GT(c.op(), 0) << c.name;
    m_entity.m_loggedIn = false;
    EXPECT_EQ(c.loggedOut, c.op() > 0) << c.name << " logged out";
    // The login comes back before the create type changes, so the last check differs from the
    // first in the create type alone.
    m_entity.m_loggedIn = true;
    m_entity.m_createType = 2;
    EXPECT_EQ(c.otherType, c.op() > 0) << c.name << " create type 2";
  }
}

TEST_F(InterfaceTest, PlaybackStartsAndControlsFillTheirBodies) {
  EXPECT_EQ(-1, m_playback.QueryRecord(nullptr, 1, 0, 0, 0));
  EXPECT_EQ(-1, m_playback.StartPlaybackByFile("c", nullptr, nullptr, nullptr));
  // A forwarding start needs both a port and an address: port 0 is refused here, and a null
  // address on the next line.
  EXPECT_EQ(-1, m_playback.StartPlaybackByTimeEx("c", 1, 0, 0, 1, "h", 0, ""));
  EXPECT_EQ(-1, m_playback.StartPlaybackByTimeEx("c", 1, 0, 0, 1, nullptr, 9, ""));
  EXPECT_EQ(-1, m_playback.StartPlaybackByFileBlock("c", nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, m_playback.StartPlaybackByFileBlock(nullptr, nullptr, nullptr, nullptr));

  // The values differ from one another, so a body filled from the wrong field of the record shows
  // up in the checks below.
  PbFileInfo file;
  file.m_source = 2;
  file.m_transport = 0;
  std::memset(file.m_fileName, 'f', sizeof file.m_fileName);  // no NUL: read within the field
  file.m_storageServerId = 7;
  // The handle needs 37 bits; cut to 32 bits it would arrive as 0x34567890.
  file.m_fileHandle = 0x1234567890LL;
  file.m_beginTime = 100;
  file.m_endTime = 200;
  const std::string camera = Repeat('c', 80);
  const int32_t seq = m_playback.StartPlaybackByFile(camera.c_str(), &file, nullptr, nullptr);
  ASSERT_GT(seq, 0);
  auto* start = m_entity.Queue(kModuleTransit).Last<StartPbByFileExMsg>();
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(Repeat('c', 63), start->m_cameraId);
  EXPECT_EQ(Repeat('f', 63), start->m_fileName);
  EXPECT_EQ(2, start->m_source);
  EXPECT_EQ(0, start->m_transport);
  EXPECT_EQ(7, start->m_storageServerId);
  EXPECT_EQ(0x1234567890LL, start->m_fileHandle);
  EXPECT_EQ(200, start->m_endTime);

  // The controls take the start's sequence as the session id.
  m_entity.m_marks.clear();
  // Stop and Resume can follow each other here because the fake keeps no session state, so nothing
  // objects to resuming a session that was just stopped.
  ASSERT_GT(m_playback.StopPlayback(seq), 0);
  EXPECT_EQ(seq, m_entity.Queue(kModuleTransit).Last<StopPlaybackExMsg>()->m_sessionId);
  ASSERT_GT(m_playback.ResumePlayback(seq, 1.5f), 0);
  // 1.5 has an exact float value, so the speed can be compared with plain equality.
  EXPECT_EQ(1.5f, m_entity.Queue(kModuleTransit).Last<ResumePlaybackMsg>()->m_speed);
  // One mark from Stop at index 0 and one from Resume at index 1, in the order of the calls.
  ASSERT_EQ(2u, m_entity.m_marks.size());
  EXPECT_EQ(kDeliveryClosing, m_entity.m_marks[0].state);
  EXPECT_EQ(kMediaSessionPlayback, m_entity.m_marks[0].kind);
  EXPECT_EQ(kDeliveryPlaying, m_entity.m_marks[1].state);
  ASSERT_GT(m_playback.SeekPlayback(seq, 10, 20), 0);
  EXPECT_EQ(20, m_entity.Queue(kModuleTransit).Last<SeekPlaybackMsg>()->m_endTime);

  // Stop marks the session closing even when logged out.
  m_entity.m_loggedIn = false;
  m_entity.m_marks.clear();
  // Session 9 was never started: the id is passed on as given, without a check against earlier
  // starts.
  EXPECT_GT(m_playback.StopPlayback(9), 0);
  ASSERT_EQ(1u, m_entity.m_marks.size());

  m_entity.m_loggedIn = true;
  // Passes 0 for the transport and null for the second text. The latter is accepted, unlike a null
  // address.
  ASSERT_GT(m_playback.StartPlaybackByTimeEx("c", 3, 5, 6, 0, "1.2.3.4", 554, nullptr), 0);
  auto* timeEx = m_entity.Queue(kModuleTransit).Last<StartPbByTimeExMsgEx>();
  ASSERT_NE(nullptr, timeEx);
  EXPECT_TRUE(timeEx->m_forward);
  EXPECT_EQ(554u, timeEx->m_dstPort);
  EXPECT_STREQ("", timeEx->m_secondText.c_str());  // a null second text is empty
  EXPECT_EQ(3, timeEx->m_source);
}

TEST_F(InterfaceTest, TagRequests) {
  // Null texts are accepted in a tag query and arrive empty, whereas QueryRecord refuses a null
  // camera. The numbers 1 to 4 differ, so a swap of source and owner would show.
  ASSERT_GT(m_playback.QueryTagInfo(nullptr, 1, 2, 3, 4, nullptr), 0);
  auto* query = m_entity.Queue(kModuleCms).Last<QueryTagInfoMsg>();
  ASSERT_NE(nullptr, query);
  EXPECT_STREQ("", query->m_cameraId);
  EXPECT_STREQ("", query->m_subject);
  EXPECT_EQ(3, query->m_source);
  EXPECT_EQ(4, query->m_owner);

  RecordTagInfo tag;
  tag.m_id = 99;
  std::memset(tag.m_subject, 's', sizeof tag.m_subject);  // unterminated
  ASSERT_GT(m_playback.OperatorTagInfo(tag, 2), 0);
  auto* oper = m_entity.Queue(kModuleCms).Last<OperatorTagInfoMsg>();
  ASSERT_NE(nullptr, oper);
  EXPECT_EQ(99u, oper->m_tag.m_id);
  // The tag is copied with its last character replaced by a terminator, so 127 characters remain
  // even though the caller's field had none.
  EXPECT_EQ(Repeat('s', 127), oper->m_tag.m_subject);

  const std::string path = Repeat('p', 1100);
  ASSERT_GT(m_playback.OperatorTagImage(2, path.c_str(), nullptr), 0);
  // The image request goes to the FTP queue, while the two tag requests above go to the CMS queue.
  auto* image = m_entity.Queue(kModuleFtp).Last<OperatorTagImageMsg>();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(Repeat('p', 1023), image->m_remotePath);
  EXPECT_STREQ("", image->m_localPath);
}

// ---- alarm ----

TEST_F(InterfaceTest, AlarmGates) {
  AlarmQueryInfo condition;
  AlarmConfirmInfo confirm;
  // ConfirmAlarm refuses an empty channel id, so without this character its row would fail in the
  // loop for a reason other than login or create type.
  confirm.m_channelId[0] = 'c';
  std::function<int32_t()> ops[] = {
      [&] { return m_alarm.GetSchemeList(); },
      [&] { return m_alarm.GetSchemeFile(1); },
      [&] { return m_alarm.DelSchemeFile(1); },
      [&] { return m_alarm.SaveSchemeFile(1, "n", 0, 0, "d", "x", 1); },
      [&] { return m_alarm.GetTimeTemplate(1); },
      [&] { return m_alarm.SetAlarmEnable("doc", 3); },
      [&] { return m_alarm.QueryAlarmCount(&condition, 0, nullptr); },
      [&] { return m_alarm.QueryAlarm(&condition, 0, 10, nullptr); },
      [&] { return m_alarm.NotifySchemeInvalidate(0, 0, 7); },
      [&] { return m_alarm.ConfirmAlarm(&confirm); },
  };
  // Each call is made three times: with both conditions met, without the login, and with create
  // type 2. Only the first may send, so unlike the playback calls these need no expectation per
  // row.
  for (auto& op : ops) {
    m_entity.m_createType = 1;
    m_entity.m_loggedIn = true;
    EXPECT_GT(op(), 0);
    m_entity.m_loggedIn = false;
    EXPECT_EQ(-1, op());
    m_entity.m_loggedIn = true;
    m_entity.m_createType = 2;
    EXPECT_EQ(-1, op());
  }
  // The alarm picture needs the login under every create type and is sent
  // under every create type.
  EXPECT_GT(m_alarm.QueryIvsbAlarmPic(1, "t", "r", "l"), 0);
  // The loop left the fake logged in with create type 2, so the request found here was sent under
  // a type that refuses the ten calls above.
  EXPECT_NE(nullptr, m_entity.Queue(kModuleFtp).Last<QueryIvsbAlarmPicMsg>());
  m_entity.m_loggedIn = false;
  EXPECT_EQ(-1, m_alarm.QueryIvsbAlarmPic(1, "t", "r", "l"));
}

TEST_F(InterfaceTest, AlarmBodies) {
  ASSERT_GT(m_alarm.NotifySchemeInvalidate(1, 2, 7), 0);
  auto* invalidate = m_entity.Queue(kModuleServerMgr).Last<NotifySchemeInvalidateMsg>();
  ASSERT_NE(nullptr, invalidate);
  // The two 32-bit halves arrive low part first: low 1 and high 2 give 2 * 0x100000000 + 1.
  // Swapped halves would give 0x0000000100000002.
  EXPECT_EQ(0x0000000200000001LL, invalidate->m_schemeId);
  EXPECT_EQ(7, invalidate->m_notifyType);

  const std::string name = Repeat('n', 300);
  ASSERT_GT(m_alarm.SaveSchemeFile(3, name.c_str(), 1, 2, nullptr, "doc", 0), 0);
  auto* save = m_entity.Queue(kModuleCms).Last<SaveSchemeFileMsg>();
  ASSERT_NE(nullptr, save);
  EXPECT_EQ(Repeat('n', 255), save->m_name);
  EXPECT_TRUE(save->m_document.IsEmpty());  // length 0: no block
  ASSERT_GT(m_alarm.SaveSchemeFile(3, nullptr, 1, 2, nullptr, "doc", 3), 0);
  // Has to be fetched again: Last() returns the body of the newest message, and the old pointer
  // still refers to the previous save.
  save = m_entity.Queue(kModuleCms).Last<SaveSchemeFileMsg>();
  EXPECT_STREQ("", save->m_name);
  EXPECT_STREQ("doc", save->m_document.Text());

  // The length 8 counts the characters of the text without its NUL, yet the stored document can be
  // read as a terminated string.
  ASSERT_GT(m_alarm.SetAlarmEnable("<Alarm/>", 8), 0);
  EXPECT_STREQ("<Alarm/>", m_entity.Queue(kModuleServerMgr).Last<SetAlarmEnableMsg>()
                               ->m_document.Text());
  EXPECT_EQ(-1, m_alarm.SetAlarmEnable(nullptr, 8));
  // The largest unsigned length has to be refused outright, as the text behind the pointer is a
  // single character.
  EXPECT_EQ(-1, m_alarm.SetAlarmEnable("x", 0xFFFFFFFFu));

  AlarmConfirmInfo confirm;
  EXPECT_EQ(-1, m_alarm.ConfirmAlarm(&confirm));  // empty channel id
  EXPECT_EQ(-1, m_alarm.ConfirmAlarm(nullptr));
}

TEST_F(InterfaceTest, PlanNameKeepsItsTerminator) {
  AlarmQueryInfo condition;
  std::memset(condition.m_channelId, 'c', sizeof condition.m_channelId);  // unterminated
  // Three lengths around the limit: 511 fits whole, 512 is one too long and 600 is far beyond.
  // Each must leave 511 characters with a terminator behind them.
  for (size_t length : {511u, 512u, 600u}) {
    const std::string plan = Repeat('p', length);
    ASSERT_GT(m_alarm.QueryAlarmCount(&condition, 2, plan.c_str()), 0);
    auto* count = m_entity.Queue(kModuleServerMgr).Last<QueryAlarmCountMsg>();
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(Repeat('p', 511), count->m_planName) << length;
    EXPECT_EQ(Repeat('c', 63), count->m_query.m_channelId);
    EXPECT_EQ(2, count->m_queryType);
    // The list request keeps its own copy of the plan name and is held to the same limit as the
    // count request.
    ASSERT_GT(m_alarm.QueryAlarm(&condition, 4, 5, plan.c_str()), 0);
    auto* list = m_entity.Queue(kModuleServerMgr).Last<QueryAlarmMsg>();
    EXPECT_EQ(Repeat('p', 511), list->m_planName);
    EXPECT_EQ(4, list->m_firstNo);
    EXPECT_EQ(5, list->m_recordCount);
  }
}

// ---- PTZ ----

class PtzTest : public InterfaceTest {
 protected:
  void SetUp() override {
    // The value 8 passes the rights check. The second camera gets 17, where 17 & 8 is 0, so it is
    // known but refused. An id in neither entry is an unknown channel.
    m_entity.m_rights["cam"] = 8;
    m_entity.m_rights["noright"] = 1 | 16;
  }
};

TEST_F(PtzTest, CameraOperationCodes) {
  // Row n holds the operation and the operation type expected for code n. Codes 0 to 5 run through
  // three operations in two types: code 4 gives 4 % 3 + 1 = 2 and 4 / 3 + 1 = 2. Code 6 does not
  // follow this and gives 0 and 0.
  const int32_t expected[][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {0, 0}};
  for (int32_t op = 0; op <= 6; ++op) {
    ASSERT_GT(m_ptz.PtzCameraOperation(op, "cam", 4, true), 0);
    auto* body = m_entity.Queue(kModuleServerMgr).Last<PtzCameraOperationMsg>();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(expected[op][0], body->m_operation) << op;
    EXPECT_EQ(expected[op][1], body->m_operType) << op;
    EXPECT_EQ(4, body->m_step);
    EXPECT_EQ(1, body->m_stop);
  }
}

TEST_F(PtzTest, SwitchesDirectionsAndOutputs) {
  struct Case {
    int32_t (QOVRAPtz::*op)(const char*, bool);
    int32_t code;
  } switches[] = {{&QOVRAPtz::PtzLightControl, 19},
                  {&QOVRAPtz::PtzRainBrushControl, 20},
                  {&QOVRAPtz::PtzInfraredControl, 21}};
  for (const Case& c : switches) {
    // Both values are sent for each switch: the code must stay the same, and only m_on may change
    // between 1 and 0.
    for (bool on : {true, false}) {
      ASSERT_GT((m_ptz.*c.op)("cam", on), 0);
      auto* body = m_entity.Queue(kModuleServerMgr).Last<PtzOpenOperMsg>();
      ASSERT_NE(nullptr, body);
      EXPECT_EQ(c.code, body->m_switchCode);
      EXPECT_EQ(on ? 1 : 0, body->m_on);
    }
  }
  ASSERT_GT(m_ptz.PtzDirectionNoStop(3, "cam", 6), 0);
  auto* direction = m_entity.Queue(kModuleServerMgr).Last<PtzDirectionMsg>();
  // This call has no stop argument, so the body must say 0 by itself.
  EXPECT_EQ(0, direction->m_stop);
  EXPECT_EQ(3, direction->m_direction);
  EXPECT_EQ(6, direction->m_step);
  for (bool on : {true, false}) {
    ASSERT_GT(m_ptz.PtzControlOut("cam", on), 0);
    // Off is command 2 here, not 0 as for the switches above, so the bool cannot be copied
    // straight into the body.
    EXPECT_EQ(on ? 1 : 2, m_entity.Queue(kModuleServerMgr).Last<PtzCtrlOutMsg>()->m_command);
  }
  ASSERT_GT(m_ptz.PtzLockCamera("cam", 2), 0);
  auto* lock = m_entity.Queue(kModuleServerMgr).Last<PtzLockCameraMsg>();
  EXPECT_EQ(2, lock->m_command);
  EXPECT_EQ(5, lock->m_value);
  ASSERT_GT(m_ptz.PtzSit("cam", 1, 2, 3), 0);
  EXPECT_EQ(3, m_entity.Queue(kModuleServerMgr).Last<PtzSitMsg>()->m_z);
}

TEST_F(PtzTest, TheRightIsCheckedUnderEveryCreateType) {
  for (int32_t type : {1, 2}) {
    m_entity.m_createType = type;
    // The refusal is a negated reply code, so a caller can tell a missing right from the plain -1
    // of a bad argument or a missing login.
    EXPECT_EQ(-kReplyNoRight, m_ptz.PtzSit("noright", 1, 2, 3));
    EXPECT_EQ(-kReplyNoRight, m_ptz.QueryPrePoint("noright"));
    EXPECT_EQ(-kReplyNoRight, m_ptz.PtzPrePointOperation(1, "noright", 1, nullptr));
    EXPECT_EQ(-kReplyNoRight, m_ptz.PtzDirectionNoStop(1, "noright", 1));
  }
  m_entity.m_createType = 2;
  // Under create type 2 an id absent from the rights is refused on the spot, with another code
  // than a missing right. Under type 1 the same call is sent, as shown below.
  EXPECT_EQ(-kReplyChannelUnknown, m_ptz.PtzSit("unknown", 1, 2, 3));
  EXPECT_EQ(0u, m_entity.Posted());
  // Under the platform a channel the local tree does not hold is the
  // server's to judge, and the plain direction move is not checked here.
  m_entity.m_createType = 1;
  EXPECT_GT(m_ptz.PtzSit("unknown", 1, 2, 3), 0);
  EXPECT_GT(m_ptz.PtzCameraOperation(0, "unknown", 1, false), 0);
  // The same camera was refused in the loop above for PtzDirectionNoStop, so the two direction
  // calls must not be made to share one check.
  EXPECT_GT(m_ptz.PtzDirection(1, "noright", 1, false), 0);
  EXPECT_EQ(3u, m_entity.Posted());
  // The alarm-input requests name no camera.
  m_entity.m_createType = 1;
  EXPECT_GT(m_ptz.QueryAlarmIn("any$3$0$1"), 0);
  EXPECT_GT(m_ptz.AlarmInEnable("any$3$0$1", true), 0);
  EXPECT_EQ(1, m_entity.Queue(kModuleServerMgr).Last<AlarmInEnableMsg>()->m_enable);
}

TEST_F(PtzTest, TextsAreCutAndNullIdsRefused) {
  EXPECT_EQ(-1, m_ptz.PtzDirection(1, nullptr, 1, false));
  EXPECT_EQ(-1, m_ptz.QueryAlarmIn(nullptr));
  m_entity.m_loggedIn = false;
  EXPECT_EQ(-1, m_ptz.PtzDirection(1, "cam", 1, false));
  m_entity.m_loggedIn = true;
  const std::string longId = Repeat('x', 70);
  m_entity.m_rights[longId] = 8;
  ASSERT_GT(m_ptz.PtzDirection(1, longId.c_str(), 1, false), 0);
  EXPECT_EQ(Repeat('x', 63), m_entity.Queue(kModuleServerMgr).Last<PtzDirectionMsg>()->m_cameraId);

  const std::string name = Repeat('n', 300);
  ASSERT_GT(m_ptz.PtzPrePointOperation(2, "cam", 80, name.c_str()), 0);
  auto* preset = m_entity.Queue(kModuleServerMgr).Last<PtzPrePointOperMsg>();
  // Of the 300 characters 255 remain, so a long preset name is shortened and the request still
  // goes out.
  EXPECT_EQ(Repeat('n', 255), preset->m_name);
  EXPECT_EQ(80, preset->m_point);
  EXPECT_EQ(2, preset->m_operation);

  ASSERT_GT(m_ptz.QueryPrePoint("cam"), 0);
  // The preset query and the cruise save go to the CMS queue, while the moves and the preset
  // operation go to the server manager.
  EXPECT_STREQ("cam", m_entity.Queue(kModuleCms).Last<PtzPointQueryMsg>()->m_cameraId);
  EXPECT_EQ(-1, m_ptz.SaveCruise("cam", "data", -1));
  // The length decides, not the end of the text: 3 of the 6 characters are taken and a terminator
  // is put behind them.
  ASSERT_GT(m_ptz.SaveCruise("cam", "abcdef", 3), 0);
  auto* cruise = m_entity.Queue(kModuleCms).Last<PtzSaveCruiseMsg>();
  EXPECT_EQ(3u, cruise->m_data.Length());
  EXPECT_STREQ("abc", cruise->m_data.Text());
}

}  // namespace
