// Media through the management-server client: the opening requests of live
// video, stream URLs, playbacks and talk as the wire carries them, the
// answer fields copied back for the transit module, the stops with the
// session of the opening answer, and the records of an alarm.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/playback_msgs.h"
#include "core/real_video_msgs.h"
#include "core/talk_msgs.h"
#include "devicegroup/dgp_imp.h"
#include "modules/cms/cms_media_requests.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_cu_stop_play_back.h"
#include "protocol/messages/client/cfl_cu_stop_talk.h"
#include "protocol/messages/client/cfl_cu_stop_video.h"
#include "protocol/messages/client/cfl_cu_time_play.h"
#include "protocol/messages/client/cfl_cu_video.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"
#include "simplatform/sim_fixtures.h"

namespace {

using cmstest::Answer;
using Qovra::QOVRAMessage;

// In decimal this is 2147483649, the text the stop test expects in its form; the same bits read as
// int32 would be -2147483647, so a signed slip on either path shows.
constexpr uint32_t kSession = 0x80000001u;  // beyond int32: carried as uint32
// The base of the answered tokens: live video answers 9, playback by file 10, playback by time 11
// and talk 12, so a token taken from the wrong kind of answer fails the comparison.
constexpr uint32_t kToken = 9;
// Holds '=', '?', '|' and brackets, so the comparison in the opening test also shows that such
// characters come through the answer unchanged.
const char kUrl[] = "rtsp://127.0.0.1:8554/live?x=1|rtsp://[::1]:8554/live";

// Logs the module in to a scripted peer before each test. A test sets the script through Change,
// posts a command to the module, waits for its result or for the request to arrive, and then
// compares the form the peer received. Respond runs on the peer's thread, so the two sides share
// the script only through scriptLock.
class CmsMediaRequestsTest : public cmstest::CmsFixture {
 protected:
  // The responder has to be in place before SendLogin, because the login is itself answered by
  // Respond. The device tree is loaded first too, so the channels the tests name are known by the
  // time a test body runs.
  void SetUp() override {
    CmsFixture::SetUp();
    ASSERT_EQ(0, LoadFixtureTree());
    peer.SetResponder([this](CFLMessage& request) { return Respond(request); });
    ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, SendLogin(peer.Port())));
  }

  std::string Respond(CFLMessage& request) {
    // One copy serves the whole answer: the lock is not held while the answer is built, and a
    // Change arriving meanwhile cannot mix old and new settings. The reference to url below points
    // into this copy.
    const Script script = Current();
    const int32_t status = script.failStatus;
    const std::string& url = script.url;
    switch (request.m_operation) {
      case CFLCULoginRequest::kOperation:
        return Answer<CFLCULoginResponse>(request, [](CFLCULoginResponse& m) {
          // This id comes back in the playback requests, whose expected forms start with id=27.
          m.m_id = 27;
          m.m_expires = 30;
        });
      case CFLCUVideoRequest::kOperation: {
        if (script.silent) return std::string();
        const std::string wire = Answer<CFLCUVideoResponse>(request, [&](CFLCUVideoResponse& m) {
          // Only the status changes on failure. URL, session and token are still filled in below,
          // so the failure test can tell that the client ignored them rather than received none.
          if (status != 0) m.Http().m_status = status;
          orb::DFieldCopy(m.m_url, url.c_str());
          m.m_session = kSession;
          m.m_token = kToken;
        });
        if (script.longUrl.empty()) return wire;
        // A URL longer than any field: the answer written out anew.
        const size_t head = wire.find("\r\n\r\n") + 4;
        std::string body = wire.substr(head);
        // The scripted url must appear literally in the body: if find returned npos, replace would
        // throw std::out_of_range on the peer's thread. That is why the long-URL test sets a plain
        // word as its url.
        body.replace(body.find(url), url.size(), script.longUrl);
        std::string start = wire.substr(0, head);
        const std::string length = "Content-Length: ";
        const size_t at = start.find(length) + length.size();
        // The length has to follow the swap. Replacing the 6 characters of "marker" with 1500
        // makes the body 1494 bytes longer, and with the old number a reader would stop early in
        // the URL.
        start.replace(at, start.find("\r\n", at) - at, std::to_string(body.size()));
        return start + body;
      }
      case CFLCUStartPlayBackRequest::kOperation:
        return Answer<CFLCUStartPlayBackResponse>(request, [&](CFLCUStartPlayBackResponse& m) {
          orb::DFieldCopy(m.m_url, url.c_str());
          m.m_session = kSession;
          m.m_token = kToken + 1;
        });
      case CFLCUTimePlayRequest::kOperation:
        return Answer<CFLCUTimePlayResponse>(request, [&](CFLCUTimePlayResponse& m) {
          orb::DFieldCopy(m.m_url, url.c_str());
          m.m_session = kSession;
          m.m_token = kToken + 2;
        });
      case CFLCUStartTalkRequest::kOperation:
        return Answer<CFLCUStartTalkResponse>(request, [&](CFLCUStartTalkResponse& m) {
          orb::DFieldCopy(m.m_url, url.c_str());
          m.m_session = kSession;
          m.m_token = kToken + 3;
          // The granted audio values differ from one another, so the opening test notices if two
          // of them are swapped on the way into the talk body.
          m.m_autiotype = 14;
          m.m_audiobit = 16;
          m.m_auSampleRate = 16000;
        });
      case CFLCUQueryRecordByAlarmInfoRequest::kOperation:
        // The records go out as raw bytes, and a failStatus of 0 means the usual 200.
        return cmstest::BodyAnswer(request, script.records, status != 0 ? status : 200);
      default:
        // The stops: answered with their class as built.
        return cmstest::BodyAnswer(request, std::string());
    }
  }

  // The form body of the last request of operation, as the wire had it.
  std::string LastForm(uint32_t operation) {
    const size_t n = peer.Count(operation);
    if (n == 0) return "<none>";
    orb::DRef<CFLMessage> sent = peer.Request(operation, n - 1);
    const HTTPCommon& http = sent->Http();
    // Built from pointer and length, so the body bytes need no terminator.
    return std::string(reinterpret_cast<const char*>(http.m_body),
                       static_cast<size_t>(http.m_bodyLength));
  }

  // Posts cmd as a notice (no reply queue), as the transit module does.
  template <class Body>
  void Notice(int32_t cmd, const std::function<void(Body&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    // A failed ASSERT in this helper returns from the helper alone; the test goes on and then
    // fails at its wait for the request.
    ASSERT_NE(msg->GetBodyAs<Body>(), nullptr);
    fill(*msg->GetBodyAs<Body>());
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, nullptr, false));
  }

  // What the server answers: written by the test, read on the peer's
  // thread.
  struct Script {
    std::string url = kUrl;
    std::string longUrl;  // when set, the video answer's URL
    std::string records;
    int32_t failStatus = 0;
    bool silent = false;  // the video request goes unanswered
  };
  // The callback runs with scriptLock held, and std::mutex is not recursive, so it must not call
  // Change or Current. The new script applies to requests answered after this returns.
  void Change(const std::function<void(Script&)>& change) {
    std::lock_guard<std::mutex> hold(scriptLock);
    change(script);
  }
  Script Current() {
    std::lock_guard<std::mutex> hold(scriptLock);
    return script;
  }
  // Guards script, which the test's thread writes and the peer's thread reads.
  std::mutex scriptLock;
  Script script;
  // Last, so that its thread ends before the script goes.
  cmstest::CmsTestPeer peer;
};

// Every opening command: its request body byte for byte, and the answer's
// fields in the answered body.
TEST_F(CmsMediaRequestsTest, OpensSendTheDeviceChannelAndCopyTheAnswer) {
  // One opening command: fill sets the posted body, form is the exact request text, and token
  // tells which kind of answer must have been copied back.
  struct Case {
    const char* name;
    int32_t cmd;
    uint32_t operation;
    std::function<void(QOVRAMessage&)> fill;
    const char* form;
    uint32_t token;
  };
  // In these ids the first and last parts name the device and channel: "1001$1$0$1" is sent as
  // cameraid=1001$1 and "1001$1$0$0" as 1001$0. Talk of type 2 splits them further into
  // cameraid=1001 and channelno=1.
  const Case cases[] = {
      {"live", Qovra::kCmdOpenVideo, CFLCUVideoRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::OpenVideoExMsg>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$1");
         b->m_streamType = 2;
         b->m_mediaType = 5;
       },
       "cameraid=1001$1&type=5&mobile=0&planId=0&streamtype=2", kToken},
      {"live forwarded", Qovra::kCmdOpenVideoEx, CFLCUVideoRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::OpenVideoExMsgEx>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$0");
         b->m_streamType = 1;
         b->m_mediaType = 1;
       },
       "cameraid=1001$0&type=1&mobile=0&planId=0&streamtype=1", kToken},
      {"file", Qovra::kCmdStartPbByFile, CFLCUStartPlayBackRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartPbByFileExMsg>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$1");
         orb::DFieldCopy(b->m_fileName, "rec-0001.ts");
         orb::DFieldCopy(b->m_diskId, std::string(40, 'd'));  // cut to its 31-character field
         // 0x102 is 258, and its low 8 bits give the source=2 of the form.
         b->m_source = 0x102;                                 // low 8 bits
         b->m_storageServerId = 44;
         // 0x100000007 loses its bit 32 on the way and leaves handle=7.
         b->m_fileHandle = 0x100000007LL;  // low 32 bits
       },
       "id=27&source=2&ssId=44&handle=7&diskid=ddddddddddddddddddddddddddddddd&cameraid=1001$1&"
       "filename=rec-0001.ts",
       kToken + 1},
      {"file forwarded", Qovra::kCmdStartPbByFileEx, CFLCUStartPlayBackRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartPbByFileExMsgEx>();
         // The source is not set here, and the form is expected to carry source=1; storage server
         // and handle likewise go out as 0.
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$0");
         orb::DFieldCopy(b->m_fileName, "f");
         orb::DFieldCopy(b->m_diskId, "disk");
       },
       "id=27&source=1&ssId=0&handle=0&diskid=disk&cameraid=1001$0&filename=f", kToken + 1},
      {"time", Qovra::kCmdStartPbByTime, CFLCUTimePlayRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartPbByTimeExMsg>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$1");
         b->m_source = 2;
         // Also cut to the low 32 bits: 0x100000010 becomes begintime=16. The end time fits and
         // passes unchanged.
         b->m_beginTime = 0x100000010LL;
         b->m_endTime = 1394884800;
       },
       "id=27&source=2&cameraid=1001$1&endtime=1394884800&streamtype=0&recordType=0&begintime=16",
       kToken + 2},
      {"time forwarded", Qovra::kCmdStartPbByTimeEx, CFLCUTimePlayRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartPbByTimeExMsgEx>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$0");
         b->m_beginTime = 1;
         b->m_endTime = 2;
       },
       "id=27&source=1&cameraid=1001$0&endtime=2&streamtype=0&recordType=0&begintime=1",
       kToken + 2},
      {"talk to a device channel", Qovra::kCmdStartTalk, CFLCUStartTalkRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartTalkExMsg>();
         orb::DFieldCopy(b->m_cameraId, "1001$1$0$1");
         b->m_talkType = 2;
         b->m_audioType = 14;
       },
       "cameraid=1001&autiotype=14&type=2&channelno=1", kToken + 3},
      {"talk to a camera outside the tree", Qovra::kCmdStartTalk, CFLCUStartTalkRequest::kOperation,
       [](QOVRAMessage& m) {
         auto* b = m.GetBodyAs<Qovra::StartTalkExMsg>();
         // With talk type 1 the id is sent whole with channelno=0 and needs no entry in the tree,
         // unlike the type 2 case above.
         orb::DFieldCopy(b->m_cameraId, "elsewhere$7");
         b->m_talkType = 1;
         b->m_audioType = 3;
       },
       "cameraid=elsewhere$7&autiotype=3&type=1&channelno=0", kToken + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(c.cmd);
    // A fresh number for each case, so that ResultOf matches this command's answer and not one
    // from an earlier case.
    msg->GetBody()->m_seq = ++world.seq;
    c.fill(*msg);
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
    ASSERT_EQ(0, ResultOf(c.cmd, msg->GetBody()->m_seq));
    EXPECT_EQ(c.form, LastForm(c.operation));
    // The answer's fields are read from the very message that was posted, which msg keeps alive.
    // This must come after ResultOf, since until the answer is there the module may still be
    // writing to the body.
    auto* fields = msg->GetBodyAs<Qovra::MediaUrlFields>();
    ASSERT_NE(fields, nullptr);
    EXPECT_STREQ(kUrl, fields->m_url.c_str());
    EXPECT_EQ(kSession, fields->m_session);
    EXPECT_EQ(c.token, fields->m_token);
    // Null for the other body classes, so the audio checks run for the two talk cases alone.
    if (auto* talk = msg->GetBodyAs<Qovra::StartTalkExMsg>()) {
      EXPECT_EQ(14, talk->m_grantedAudioType);
      EXPECT_EQ(16, talk->m_grantedAudioBits);
      EXPECT_EQ(16000, talk->m_grantedSampleRate);
    }
  }
}

TEST_F(CmsMediaRequestsTest, StreamUrlIsCutWithinItsField) {
  Change([](Script& s) {
    s.url = "marker";
    s.longUrl = std::string(1500, 'u');
  });
  const int32_t seq =
      Send<Qovra::GetStreamUrlMsg>(Qovra::kCmdGetStreamUrl, [](Qovra::GetStreamUrlMsg& b) {
        orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
        b.m_streamType = 1;
        b.m_mediaType = 2;
        // Leaves no zero byte in the field beforehand. If the copy did not write its own
        // terminator, the comparison below would read on into the x characters.
        std::memset(b.m_url, 'x', sizeof(b.m_url));
      });
  orb::DRef<QOVRAMessage> answer =
      world.callback->WaitFor(Qovra::kCmdGetStreamUrl, Qovra::kMsgKindResponse, seq);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // Of the 1500 characters sent 1023 remain, followed by the terminator.
  EXPECT_EQ(std::string(1023, 'u'), answer->GetBodyAs<Qovra::GetStreamUrlMsg>()->m_url);
  EXPECT_EQ("cameraid=1001$1&type=2&mobile=0&planId=0&streamtype=1",
            LastForm(CFLCUVideoRequest::kOperation));
}

// A channel the tree does not hold as an encoder channel is answered 10 and
// nothing reaches the server.
TEST_F(CmsMediaRequestsTest, ChannelsOutsideTheTreeAreRefusedUnsent) {
  const int32_t cmds[] = {Qovra::kCmdOpenVideo,       Qovra::kCmdOpenVideoEx,
                          Qovra::kCmdGetStreamUrl,    Qovra::kCmdStartPbByFile,
                          Qovra::kCmdStartPbByFileEx, Qovra::kCmdStartPbByTime,
                          Qovra::kCmdStartPbByTimeEx, Qovra::kCmdStartTalk};
  // In turn: another device, two ids on device 1001 whose second part is 3 or 4 instead of 1, and
  // a text without the id's form. Eight commands with four ids make 32 refusals.
  const char* ids[] = {"1009$1$0$0", "1001$3$0$0", "1001$4$0$0", "not a channel"};
  for (const int32_t cmd : cmds) {
    for (const char* id : ids) {
      orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
      Qovra::QOVRACBMessage* body = msg->GetBody();
      body->m_seq = ++world.seq;
      // Every opening body starts with the camera id where its class puts it.
      if (auto* b = msg->GetBodyAs<Qovra::OpenVideoMsg>()) orb::DFieldCopy(b->m_cameraId, id);
      if (auto* b = msg->GetBodyAs<Qovra::GetStreamUrlMsg>()) orb::DFieldCopy(b->m_cameraId, id);
      if (auto* b = msg->GetBodyAs<Qovra::StartPbByFileMsg>()) orb::DFieldCopy(b->m_cameraId, id);
      if (auto* b = msg->GetBodyAs<Qovra::StartPbByTimeMsg>()) orb::DFieldCopy(b->m_cameraId, id);
      if (auto* b = msg->GetBodyAs<Qovra::StartTalkMsg>()) {
        orb::DFieldCopy(b->m_cameraId, id);
        // Type 2 makes the talk look up its channel; with type 1 the id would be sent as it stands
        // and not be refused.
        b->m_talkType = 2;
      }
      ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
      EXPECT_EQ(10, ResultOf(cmd, body->m_seq)) << cmd << " " << id;
    }
  }
  // The eight commands share these four operations. Each command has been answered by now, so a
  // request sent before its answer would be counted.
  for (const uint32_t op : {CFLCUVideoRequest::kOperation, CFLCUStartPlayBackRequest::kOperation,
                            CFLCUTimePlayRequest::kOperation, CFLCUStartTalkRequest::kOperation}) {
    EXPECT_EQ(0u, peer.Count(op)) << op;
  }
}

// The stops carry the session the opening answer gave; a talk to a device
// channel is stopped even when the channel has left the tree since.
TEST_F(CmsMediaRequestsTest, StopsCarryTheSessionOfTheOpeningAnswer) {
  const int32_t seq = Send<Qovra::CloseStreamUrlMsg>(
      Qovra::kCmdCloseStreamUrl,
      [](Qovra::CloseStreamUrlMsg& b) { b.m_cmsSession = static_cast<int32_t>(kSession); });
  EXPECT_EQ(0, ResultOf(Qovra::kCmdCloseStreamUrl, seq));
  EXPECT_EQ("planId=0&session=2147483649", LastForm(CFLCUStopVideoRequest::kOperation));

  Notice<Qovra::CloseVideoExMsg>(Qovra::kCmdCloseVideo,
                                 [](Qovra::CloseVideoExMsg& b) { b.m_cmsSession = 41; });
  // A notice has no answer to wait for, so the request's arrival is awaited instead. The count is
  // 2 because the stop from the closed stream URL is already there.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUStopVideoRequest::kOperation, 2));
  EXPECT_EQ("planId=0&session=41", LastForm(CFLCUStopVideoRequest::kOperation));

  Notice<Qovra::StopPlaybackExMsg>(Qovra::kCmdStopPlayback,
                                   [](Qovra::StopPlaybackExMsg& b) { b.m_cmsSession = 42; });
  ASSERT_TRUE(peer.WaitForRequests(CFLCUStopPlayBackRequest::kOperation, 1));
  EXPECT_EQ("session=42", LastForm(CFLCUStopPlayBackRequest::kOperation));

  // Type 2 splits the id into device and channel, while type 1 sends the full id with channelno=0.
  const struct {
    const char* camera;
    int32_t talkType;
    const char* form;
  } talks[] = {
      {"1001$1$0$1", 2, "cameraid=1001&session=43&type=2&channelno=1"},
      // Gone from the tree: the id itself names the device and channel.
      {"1009$1$0$4", 2, "cameraid=1009&session=43&type=2&channelno=4"},
      {"1001$1$0$1", 1, "cameraid=1001$1$0$1&session=43&type=1&channelno=0"},
  };
  // Counts all talk stops so far, since the peer's count grows over the loop; waiting for 1 each
  // time would let LastForm return the previous stop.
  size_t n = 0;
  for (const auto& t : talks) {
    Notice<Qovra::StopTalkExMsg>(Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& b) {
      orb::DFieldCopy(b.m_cameraId, t.camera);
      b.m_talkType = t.talkType;
      b.m_cmsSession = 43;
    });
    ASSERT_TRUE(peer.WaitForRequests(CFLCUStopTalkRequest::kOperation, ++n));
    EXPECT_EQ(t.form, LastForm(CFLCUStopTalkRequest::kOperation)) << t.camera;
  }
}

TEST_F(CmsMediaRequestsTest, FailedStatusAnswersTheServerCodeAndCopiesNothing) {
  Change([](Script& s) { s.failStatus = 404; });
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdOpenVideo);
  auto* body = msg->GetBodyAs<Qovra::OpenVideoExMsg>();
  body->m_seq = ++world.seq;
  orb::DFieldCopy(body->m_cameraId, "1001$1$0$1");
  ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), module, world.callback.Get(), false));
  // The HTTP status is added to 1000000, so 404 becomes 1000404 and stays apart from the module's
  // own small codes such as 10.
  EXPECT_EQ(1000404, ResultOf(Qovra::kCmdOpenVideo, body->m_seq));
  EXPECT_STREQ("", body->m_url.c_str());
  EXPECT_EQ(0u, body->m_session);
}

// An open parked when the connection goes is answered at once, not left to
// the transit module's time-out.
TEST_F(CmsMediaRequestsTest, OpenParkedWhenTheConnectionGoesIsAnsweredLost) {
  Change([](Script& s) { s.silent = true; });
  const int32_t seq = Send<Qovra::OpenVideoExMsg>(
      Qovra::kCmdOpenVideo,
      [](Qovra::OpenVideoExMsg& b) { orb::DFieldCopy(b.m_cameraId, "1001$1$0$1"); });
  // The request must have reached the peer before the connection is closed; otherwise the command
  // might fail before being sent, and the parked case would not be tested.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUVideoRequest::kOperation, 1));
  peer.CloseConnection();
  EXPECT_EQ(Qovra::kReplyCmsConnectFailed, ResultOf(Qovra::kCmdOpenVideo, seq));
}

// Texts the host gives unchecked would split the form: refused, unsent.
TEST_F(CmsMediaRequestsTest, FormBreakingTextsAreRefusedUnsent) {
  const int32_t talk =
      Send<Qovra::StartTalkExMsg>(Qovra::kCmdStartTalk, [](Qovra::StartTalkExMsg& b) {
        // The '&' would end the cameraid value and add a second type field. Talk type 1 is needed
        // to get this far, as type 2 would look the text up as a channel.
        orb::DFieldCopy(b.m_cameraId, "cam&type=9");
        b.m_talkType = 1;
      });
  EXPECT_EQ(Qovra::kReplyNotEncodable, ResultOf(Qovra::kCmdStartTalk, talk));
  const int32_t file =
      Send<Qovra::StartPbByFileExMsg>(Qovra::kCmdStartPbByFile, [](Qovra::StartPbByFileExMsg& b) {
        // A valid channel, so the refusal can come only from the line break in the file name.
        orb::DFieldCopy(b.m_cameraId, "1001$1$0$1");
        orb::DFieldCopy(b.m_fileName, "a\r\nb");
      });
  EXPECT_EQ(Qovra::kReplyNotEncodable, ResultOf(Qovra::kCmdStartPbByFile, file));
  const int32_t alarm = Send<Qovra::QueryAlarmRecordMsg>(
      Qovra::kCmdQueryAlarmRecord,
      [](Qovra::QueryAlarmRecordMsg& b) { orb::DFieldCopy(b.m_alarmId, "7&AlarmID=8"); });
  EXPECT_EQ(Qovra::kReplyNotEncodable, ResultOf(Qovra::kCmdQueryAlarmRecord, alarm));
  EXPECT_EQ(0u, peer.Count(CFLCUStartTalkRequest::kOperation));
  EXPECT_EQ(0u, peer.Count(CFLCUStartPlayBackRequest::kOperation));
  EXPECT_EQ(0u, peer.Count(CFLCUQueryRecordByAlarmInfoRequest::kOperation));
}

TEST_F(CmsMediaRequestsTest, AlarmRecordsAreReadFromThePackedAnswer) {
  // Two whole records and a partial third.
  Change([](Script& s) {
    // The 100 bytes past the second record are too few for a third and must be dropped, not read
    // as a record.
    s.records = std::string(2 * Qovra::CmsRecordRequests::kWireRecordSize + 100, '\0');
    // The first byte of each record ends up in m_source, so the values 1 and 2 show that the
    // second record is read from exactly one record size further on.
    s.records[0] = 1;
    s.records[Qovra::CmsRecordRequests::kWireRecordSize] = 2;
  });
  const int32_t seq = Send<Qovra::QueryAlarmRecordMsg>(
      Qovra::kCmdQueryAlarmRecord,
      [](Qovra::QueryAlarmRecordMsg& b) { orb::DFieldCopy(b.m_alarmId, "A-17"); });
  orb::DRef<QOVRAMessage> answer =
      world.callback->WaitFor(Qovra::kCmdQueryAlarmRecord, Qovra::kMsgKindResponse, seq);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  // Refers into the body held by answer, so it must not be used once answer is assigned again
  // below.
  const auto& got = answer->GetBodyAs<Qovra::QueryAlarmRecordMsg>()->m_records;
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(1, got[0].m_source);
  EXPECT_EQ(2, got[1].m_source);
  EXPECT_EQ("AlarmID=A-17", LastForm(CFLCUQueryRecordByAlarmInfoRequest::kOperation));

  // An empty answer: no records, success; a failed status: the server code.
  Change([](Script& s) { s.records.clear(); });
  const int32_t empty = Send<Qovra::QueryAlarmRecordMsg>(
      Qovra::kCmdQueryAlarmRecord,
      [](Qovra::QueryAlarmRecordMsg& b) { orb::DFieldCopy(b.m_alarmId, "A-18"); });
  answer = world.callback->WaitFor(Qovra::kCmdQueryAlarmRecord, Qovra::kMsgKindResponse, empty);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetBody()->m_result);
  EXPECT_TRUE(answer->GetBodyAs<Qovra::QueryAlarmRecordMsg>()->m_records.empty());
  Change([](Script& s) { s.failStatus = 500; });
  const int32_t failed = Send<Qovra::QueryAlarmRecordMsg>(
      Qovra::kCmdQueryAlarmRecord,
      [](Qovra::QueryAlarmRecordMsg& b) { orb::DFieldCopy(b.m_alarmId, "A-19"); });
  EXPECT_EQ(1000500, ResultOf(Qovra::kCmdQueryAlarmRecord, failed));
}

// A video answer parked for a command that asked none is answered, never
// left to its caller's time-out.
TEST_F(CmsMediaRequestsTest, VideoAnswerOfAnotherCommandIsAnsweredBadBody) {
  // Handlers of the test's own on the same module, so that OnVideoAnswer can be called directly
  // with a command that never asked for video.
  Qovra::CmsRecordRequests channels(*module);
  Qovra::CmsMediaRequests media(*module, channels);
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdQueryAlarmRecord);
  msg->GetBody()->m_seq = ++world.seq;
  // Routed to the callback queue, as a parked command is.
  ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), world.callback.Get(), world.callback.Get(), false));
  // Takes the request itself off the callback queue, leaving the later wait to find the response.
  ASSERT_TRUE(world.callback->WaitFor(Qovra::kCmdQueryAlarmRecord, Qovra::kMsgKindRequest,
                                      msg->GetBody()->m_seq));
  orb::DRef<CFLCUVideoResponse> answer = orb::DMakeRef<CFLCUVideoResponse>();
  media.OnVideoAnswer(msg.Get(), {answer.Get(), nullptr, 0});
  // The command's body has no place for a video answer, so the handler replies with code 51
  // instead of dropping the message.
  EXPECT_EQ(51, ResultOf(Qovra::kCmdQueryAlarmRecord, msg->GetBody()->m_seq));
}

}  // namespace
