// media_cpu_host: the host side of bench/media_cpu_vs_ffmpeg. It drives the
// library through its exports only, as a real host does: create, log in to
// the management server, load the device tree and, unless asked to stay
// idle, open one live stream whose data callback only counts.
//
//   media_cpu_host CMS_PORT udp|tcp|idle [CAMERA_ID]
//
// Prints "ready" once logged in (and, with udp or tcp, once the stream is
// open); then answers every line read on standard input with
// "count <packets> <payload bytes>", so that the caller can count the
// packets of its measuring window. Closes everything and exits 0 at the
// end of its input; exits 1 with a line on standard error on any failure.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qovra/qovra.h"

namespace {

constexpr int32_t kTimeoutMs = 15000;
// The channel of the simulated platform's bundled tree the benchmarks use.
constexpr const char* kDefaultCamera = "1001$1$0$1";
// QOVRARealStreamInfo::transport: RTP over UDP, and RTP interleaved in the
// RTSP connection.
constexpr int32_t kTransportUdp = 0;
constexpr int32_t kTransportInterleaved = 2;

struct Counted {
  std::atomic<long long> packets{0};
  std::atomic<long long> bytes{0};
};

void QOVRA_CALL Count(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t length, void* user) {
  auto* counted = static_cast<Counted*>(user);
  counted->packets.fetch_add(1, std::memory_order_relaxed);
  counted->bytes.fetch_add(length, std::memory_order_relaxed);
}

int Fail(const char* step, int32_t rc) {
  std::fprintf(stderr, "media_cpu_host: %s failed (%d)\n", step, static_cast<int>(rc));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: media_cpu_host CMS_PORT udp|tcp|idle [CAMERA_ID]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const bool idle = std::strcmp(argv[2], "idle") == 0;
  const bool udp = std::strcmp(argv[2], "udp") == 0;
  if (port <= 0 || port > 65535 || (!idle && !udp && std::strcmp(argv[2], "tcp") != 0)) {
    std::fprintf(stderr, "media_cpu_host: bad port or transport\n");
    return 2;
  }
  int32_t handle = 0;
  int32_t rc = QOVRA_Create(1, &handle);
  if (rc != QOVRA_OK) return Fail("QOVRA_Create", rc);
  QOVRALoginInfo login{};
  std::snprintf(login.ip, sizeof(login.ip), "%s", "127.0.0.1");
  login.port = port;
  std::snprintf(login.user, sizeof(login.user), "%s", "demo");
  std::snprintf(login.password, sizeof(login.password), "%s", "demo");
  int32_t length = 0;
  if ((rc = QOVRA_Login(handle, &login, kTimeoutMs)) != QOVRA_OK) return Fail("QOVRA_Login", rc);
  if ((rc = QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs)) != QOVRA_OK) return Fail("QOVRA_LoadDGroupInfo", rc);
  Counted counted;
  int32_t stream = 0;
  if (!idle) {
    QOVRARealStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", argc == 4 ? argv[3] : kDefaultCamera);
    info.stream_type = 1;
    info.media_type = 1;
    info.transport = udp ? kTransportUdp : kTransportInterleaved;
    rc = QOVRA_GetRealStream(handle, &stream, &info, Count, &counted, kTimeoutMs);
    if (rc != QOVRA_OK) return Fail("QOVRA_GetRealStream", rc);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof(line), stdin) != nullptr) {
    std::printf("count %lld %lld\n", counted.packets.load(), counted.bytes.load());
    std::fflush(stdout);
  }
  if (!idle) QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs);
  QOVRA_Logout(handle, kTimeoutMs);
  QOVRA_Destroy(handle);
  return 0;
}
