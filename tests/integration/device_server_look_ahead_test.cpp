// The live road's device-server look-ahead end to end: opening live video
// of a camera whose device commands go to a device server has the
// management server asked for that server at once, so that the camera's
// first PTZ command finds it known.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "protocol/text_scan.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_dms.h"
#include "simplatform/sim_media_server.h"
#include "support/host_media.h"
#include "support/rtp_ports.h"
#include "support/wait.h"

namespace {

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// Cameras of device 1001 in the fixture tree: the encoder record of the
// first has camera type 1, that of the second camera type 0.
constexpr const char* kCameraOnDeviceServer = "1001$1$0$1";
constexpr const char* kOtherCamera = "1001$1$0$0";
constexpr const char* kLookup = "cuGetDevDms";

class DeviceServerLookAheadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::StartMediaServerOf(cms, media));
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    ASSERT_EQ(0, dms.Start());
    const std::string dmsAddr =
        std::string(simplatform::SimServer::kHost) + ":" + std::to_string(dms.Port());
    cms.SetServerList(4, {{"DMS1", dmsAddr}});
    cms.SetDeviceServer("1001", "DMS1", dmsAddr);
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    LogInAndLoadTree();
    ASSERT_TRUE(dms.WaitForLoggedIn(1));
  }
  void TearDown() override {
    SimPlatformTest::TearDown();
    dms.Stop();
    media.Stop();
  }

  // Live video of camera, its stream id; closed again at once.
  void OpenAndClose(const char* camera) {
    QOVRARealStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", camera);
    info.stream_type = 1;
    info.media_type = 1;
    info.transport = 2;
    qovra_test::HostMedia host;
    int32_t stream = 0;
    ASSERT_EQ(QOVRA_OK,
              QOVRA_GetRealStream(handle, &stream, &info, qovra_test::OnMedia, &host, kTimeoutMs));
    ASSERT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
  }
  // A round trip through the management-server client: whatever it read
  // from the server before this answer has been handed on.
  void RoundTripThroughTheManagementServer() {
    QOVRARecordQuery query{};
    std::snprintf(query.camera_id, sizeof(query.camera_id), "%s", kOtherCamera);
    query.source = 1;
    query.end_time = 1000;
    int32_t count = 0;
    ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(handle, &query, &count, kTimeoutMs));
  }
  // The client's device-server lookups for device 1001.
  int32_t Lookups() {
    int32_t n = 0;
    for (const auto& r : cms.Requests()) {
      if (r.answer || r.name != kLookup) continue;
      std::string device;
      protocol::ForEachFormPair(r.body, [&](std::string_view k, std::string_view v) {
        if (k == "devid") device = std::string(v);
      });
      n += device == "1001" ? 1 : 0;
    }
    return n;
  }
  int32_t PtzRequests() {
    int32_t n = 0;
    for (const auto& r : dms.Requests()) n += !r.answer && r.name == "cuPtz" ? 1 : 0;
    return n;
  }

  simplatform::SimMediaServer media;
  simplatform::SimDms dms;
};

TEST_F(DeviceServerLookAheadTest, LiveVideoOfADeviceServerCameraLooksItsServerUpAhead) {
  // A camera of another type asks for nothing.
  OpenAndClose(kOtherCamera);
  RoundTripThroughTheManagementServer();
  EXPECT_EQ(Lookups(), 0);

  OpenAndClose(kCameraOnDeviceServer);
  ASSERT_TRUE(cms.WaitFor([&] { return Lookups() == 1; }, kTimeoutMs));
  RoundTripThroughTheManagementServer();

  QOVRAPtzDirectionInfo ptz{};
  std::snprintf(ptz.camera_id, sizeof(ptz.camera_id), "%s", kCameraOnDeviceServer);
  ptz.command = 4;
  ptz.step = 3;
  ASSERT_EQ(QOVRA_OK, QOVRA_PtzDirection(handle, &ptz, kTimeoutMs));
  EXPECT_EQ(PtzRequests(), 1);
  EXPECT_EQ(Lookups(), 1) << "the PTZ command found the device server known";
}

}  // namespace
