// The simulated management server's media answers: sessions and URLs of
// the media server, the talk format, the stops and the records of an alarm.
#include <gtest/gtest.h>

#include <string>

#include "base/d_field_text.h"
#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_cu_stop_talk.h"
#include "protocol/messages/client/cfl_cu_video.h"
#include "protocol/messages/extended/cfl_cu_query_record_by_alarm_info.h"
#include "simplatform/sim_cms_media.h"

namespace {

using simplatform::SimCmsMedia;

// The answer media gives to request, and its raw body.
template <class Answer>
orb::DRef<CFLMessage> Fill(SimCmsMedia& media, CFLMessage& request, std::string* body = nullptr) {
  orb::DRef<CFLMessage> answer(CFLMessage::CreateResponse(request));
  std::string raw;
  auto* typed = CFLMessageCast<CFLMessageResponse>(answer.Get());
  EXPECT_NE(typed, nullptr);
  if (typed == nullptr || !media.Fill(request, *typed, body != nullptr ? body : &raw)) return {};
  EXPECT_NE(CFLMessageCast<Answer>(answer.Get()), nullptr);
  return answer;
}

TEST(SimCmsMedia, OpeningsNameNewSessionsOnTheMediaServer) {
  SimCmsMedia media;
  CFLCUVideoRequest live;
  orb::DFieldCopy(live.m_cameraid, "1001$1");
  orb::DRef<CFLMessage> first = Fill<CFLCUVideoResponse>(media, live);
  ASSERT_TRUE(first);
  auto* video = CFLMessageCast<CFLCUVideoResponse>(first.Get());
  EXPECT_STREQ("rtsp://127.0.0.1:8554/live/1000", video->m_url);
  EXPECT_EQ(SimCmsMedia::kFirstSession, video->m_session);

  media.SetMediaServer("::1", 9000);
  media.SetTalkFormat(16, 16000);
  CFLCUStartTalkRequest talk;
  orb::DFieldCopy(talk.m_cameraid, "1001");
  talk.m_channelno = 3;
  talk.m_autiotype = 14;
  orb::DRef<CFLMessage> second = Fill<CFLCUStartTalkResponse>(media, talk);
  ASSERT_TRUE(second);
  auto* granted = CFLMessageCast<CFLCUStartTalkResponse>(second.Get());
  // The second session: 1001.
  EXPECT_STREQ("rtsp://[::1]:9000/talk/1001", granted->m_url);
  EXPECT_EQ(14u, granted->m_autiotype);
  EXPECT_EQ(16u, granted->m_audiobit);
  EXPECT_EQ(16000u, granted->m_auSampleRate);
  EXPECT_NE(video->m_token, granted->m_token);

  CFLCUStopTalkRequest stop;
  stop.m_session = granted->m_session;
  ASSERT_TRUE(Fill<CFLCUStopTalkResponse>(media, stop));
  const auto sessions = media.Sessions();
  ASSERT_EQ(2u, sessions.size());
  EXPECT_EQ("live", sessions[0].kind);
  EXPECT_FALSE(sessions[0].stopped);
  EXPECT_EQ("talk", sessions[1].kind);
  EXPECT_EQ(3u, sessions[1].channel);
  EXPECT_TRUE(sessions[1].stopped);
}

TEST(SimCmsMedia, AlarmRecordsAreServedAsPacked) {
  SimCmsMedia media;
  media.SetAlarmRecords("A-1", std::string(480, 'r'));
  CFLCUQueryRecordByAlarmInfoRequest ask;
  std::string body = "stale";
  orb::DFieldCopy(ask.m_AlarmID, "A-1");
  ASSERT_TRUE(Fill<CFLCUQueryRecordByAlarmInfoResponse>(media, ask, &body));
  EXPECT_EQ(std::string(480, 'r'), body);
  orb::DFieldCopy(ask.m_AlarmID, "A-2");
  ASSERT_TRUE(Fill<CFLCUQueryRecordByAlarmInfoResponse>(media, ask, &body));
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(SimCmsMedia::Serves(51));
}

}  // namespace
