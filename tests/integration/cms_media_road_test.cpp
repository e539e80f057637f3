// The media roads' first leg end to end: the host opens a live stream or a
// playback, the management server hands out a media session and a URL, and
// when no media server answers there the library gives up and closes the
// server's session again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"

namespace {

using simplatform::SimMediaSession;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;

void QOVRA_CALL NoData(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) {}

class CmsMediaRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    // Nobody listens where the media URLs point.
    cms.SetMediaServer("127.0.0.1", static_cast<uint16_t>(simplatform::SimServer::FreePort()));
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    LogInAndLoadTree();
  }
  // The body of the client's last request of operation.
  std::string LastBody(uint32_t operation) { return SimPlatformTest::LastBody(operation, "<none>"); }
  // The one session the server opened, once its stop has come.
  SimMediaSession StoppedSession() {
    EXPECT_TRUE(cms.WaitFor(
        [&] {
          const auto sessions = cms.MediaSessions();
          return sessions.size() == 1 && sessions[0].stopped;
        },
        30000));
    const auto sessions = cms.MediaSessions();
    return sessions.empty() ? SimMediaSession() : sessions[0];
  }
};

TEST_F(CmsMediaRoadTest, LiveOpenWithoutAMediaServerClosesTheServerSession) {
  QOVRARealStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$1");
  info.stream_type = 1;
  info.media_type = 2;
  info.transport = 1;
  int32_t stream = 0;
  EXPECT_NE(QOVRA_OK, QOVRA_GetRealStream(handle, &stream, &info, NoData, nullptr, kTimeoutMs));
  EXPECT_EQ("cameraid=1001$1&type=2&mobile=0&planId=0&streamtype=1",
            LastBody(simplatform::SimCmsMedia::kOpVideo));
  const SimMediaSession session = StoppedSession();
  EXPECT_EQ("live", session.kind);
  EXPECT_EQ("1001$1", session.camera);
  EXPECT_EQ("planId=0&session=" + std::to_string(session.session),
            LastBody(simplatform::SimCmsMedia::kOpStopVideo));
}

TEST_F(CmsMediaRoadTest, TimePlaybackWithoutAMediaServerClosesTheServerSession) {
  QOVRATimeStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$0");
  info.transport = 1;
  info.source = 2;
  info.begin_time = 1394884800;
  info.end_time = 1394888400;
  int32_t stream = 0;
  EXPECT_NE(QOVRA_OK,
            QOVRA_GetRecordStreamByTime(handle, &stream, &info, NoData, nullptr, kTimeoutMs));
  const SimMediaSession session = StoppedSession();
  EXPECT_EQ("time", session.kind);
  EXPECT_EQ("1001$0", session.camera);
  EXPECT_EQ(1394884800u, session.begin);
  EXPECT_EQ(1394888400u, session.end);
  EXPECT_EQ(
      "id=27&source=2&cameraid=1001$0&endtime=1394888400&streamtype=0&recordType=0&begintime="
      "1394884800",
      LastBody(simplatform::SimCmsMedia::kOpTimePlay));
  EXPECT_EQ("session=" + std::to_string(session.session),
            LastBody(simplatform::SimCmsMedia::kOpStopPlayBack));
}

TEST_F(CmsMediaRoadTest, FilePlaybackAsksForTheStoredRecording) {
  std::string record(240, '\0');
  record[0] = 1;
  record.replace(20, 11, "rec-0001.ts");
  record.replace(100, 5, "disk7");
  record[96] = 44;  // storage server id
  record[164] = 5;  // file handle
  // The channel with the playback right.
  cms.SetRecordList("1001$0", record);
  QOVRARecordQuery query{};
  std::snprintf(query.camera_id, sizeof(query.camera_id), "%s", "1001$1$0$0");
  query.source = 1;
  query.end_time = 1000;
  int32_t count = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(handle, &query, &count, kTimeoutMs));
  ASSERT_EQ(1, count);
  QOVRAFileStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$0");
  info.transport = 1;
  info.record_index = 0;
  int32_t stream = 0;
  EXPECT_NE(QOVRA_OK,
            QOVRA_GetRecordStreamByFile(handle, &stream, &info, NoData, nullptr, kTimeoutMs));
  const SimMediaSession session = StoppedSession();
  EXPECT_EQ("file", session.kind);
  EXPECT_EQ("rec-0001.ts", session.fileName);
  EXPECT_EQ("id=27&source=1&ssId=44&handle=5&diskid=disk7&cameraid=1001$0&filename=rec-0001.ts",
            LastBody(simplatform::SimCmsMedia::kOpStartPlayBack));
}

}  // namespace
