// No copy of the login password outlives its use: every library buffer that
// held it (the caller's copy, the login bodies, the encoded request, the
// socket engine's send copies, the kept credentials) is wiped before it is
// released. The release probe shows each such buffer to the test as it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/d_wipe.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_media_server.h"
#include "support/host_media.h"
#include "support/rtp_ports.h"
#include "support/wait.h"

namespace {

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// A password no other byte string of the test contains.
constexpr char kCanary[] = "Canary7f3e9b2cPw";

std::atomic<int64_t> g_released{0};
std::atomic<int64_t> g_leaks{0};

void LookForCanary(const void* data, size_t size) {
  g_released.fetch_add(1, std::memory_order_relaxed);
  const std::string_view bytes(static_cast<const char*>(data), size);
  if (bytes.find(kCanary) != std::string_view::npos) g_leaks.fetch_add(1, std::memory_order_relaxed);
}

class CanaryTest : public integration_test::SimPlatformTest {
 protected:
  // From here on every buffer the library releases is searched.
  void WatchReleases() {
    g_released = 0;
    g_leaks = 0;
    orb::DSetReleaseProbe(&LookForCanary);
  }
  void TearDown() override {
    orb::DSetReleaseProbe(nullptr);
    SimPlatformTest::TearDown();
  }
};

class LoginSecretsTest : public CanaryTest {
 protected:
  void SetUp() override {
    simplatform::SimCmsAccount account = cms.Account();
    account.password = kCanary;
    cms.SetAccount(account);
    StartCms();
    WatchReleases();
  }

  int32_t Login() {
    QOVRALoginInfo info{};
    std::snprintf(info.ip, sizeof(info.ip), "%s", simplatform::SimServer::kHost);
    info.port = cms.Port();
    std::snprintf(info.user, sizeof(info.user), "%s", "demo");
    std::snprintf(info.password, sizeof(info.password), "%s", kCanary);
    const int32_t result = QOVRA_Login(handle, &info, kTimeoutMs);
    // The host's own record is the host's to wipe.
    std::memset(info.password, 0, sizeof(info.password));
    return result;
  }
};

TEST_F(LoginSecretsTest, NoReleasedBufferHoldsThePasswordAfterLogoutOrDestroy) {
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &handle));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(QOVRA_OK, Login());
    ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
    EXPECT_EQ(0, g_leaks.load()) << "after logout " << round;
  }
  ASSERT_EQ(2u, cms.Logins().size());
  EXPECT_TRUE(cms.Logins()[0].accepted);

  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(handle));
  handle = -1;
  EXPECT_EQ(0, g_leaks.load()) << "after destroy";
  // The probe saw the library's buffers go.
  EXPECT_GT(g_released.load(), 0);
}

// The live video answer carries the device's account. Its password
// crosses the receive path (the socket engine's receive buffers, the copy
// posted to the module, the stream parser's buffers) and the decoded
// answer; none of them keeps it once released.
class MediaSecretsTest : public CanaryTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::StartMediaServerOf(cms, media));
    cms.SetDeviceAccount("admin", kCanary);
    StartCms();
    CreateInstance();
    LogInAndLoadTree();
    WatchReleases();
  }
  void TearDown() override {
    CanaryTest::TearDown();
    media.Stop();
  }

  simplatform::SimMediaServer media;
};

TEST_F(MediaSecretsTest, NoReleasedBufferHoldsTheDevicePasswordAfterCloseLogoutOrDestroy) {
  for (int32_t transport : {0, 2}) {
    SCOPED_TRACE(transport);
    QOVRARealStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$1");
    info.stream_type = 1;
    info.media_type = 1;
    info.transport = transport;
    qovra_test::HostMedia host;
    int32_t stream = 0;
    ASSERT_EQ(QOVRA_OK, QOVRA_GetRealStream(handle, &stream, &info, qovra_test::OnMedia, &host, kTimeoutMs));
    ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() >= 1; }, 30));
    ASSERT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
    EXPECT_EQ(0, g_leaks.load()) << "after the close";
  }
  ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  EXPECT_EQ(0, g_leaks.load()) << "after logout";
  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(handle));
  handle = -1;
  EXPECT_EQ(0, g_leaks.load()) << "after destroy";
  EXPECT_GT(g_released.load(), 0);
}

}  // namespace
