// Live video against the simulated media server on loopback, in payload
// bytes per second reaching the receiver and process CPU per packet:
// BM_Baseline_RecvParse receives the server's RTP datagrams with a plain
// loop that parses each header; BM_LiveStream_Udp takes the same packets
// through the library's live road to the host's data callback (receive
// thread, RTP session, reorder list of the live session, callback).
//
// The server sends in counting mode: the benchmark thread raises its
// allowance one packet per iteration and keeps at most kWindow packets in
// flight, so the receiver is never starved and never overrun. The live
// session holds kHeld packets for reordering before it delivers, so they
// are allowed (a few at a time, before the timing starts) on top of the
// window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "qovra/qovra.h"
#include "rtp/rtp_packet.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_fixtures.h"
#include "simplatform/sim_media_server.h"
#include "simplatform/sim_test_client.h"

namespace {

constexpr int64_t kWindow = 64;
constexpr int64_t kHeld = 200;
constexpr int32_t kTimeoutMs = 10000;
// A receiver that makes no progress for this long lost packets: the run
// stops with an error rather than waiting for ever.
constexpr auto kStall = std::chrono::seconds(5);

// What a receiver counted, read by the benchmark thread.
struct Received {
  std::atomic<int64_t> packets{0};
  std::atomic<int64_t> bytes{0};
};

// Raises the server's allowance once per iteration, keeping at most window
// packets (besides held) ahead of the receiver; waits for the rest at the
// end and reports bytes, packets and CPU per packet.
void Drive(benchmark::State& state, simplatform::SimMediaServer& server, Received& received, int64_t held) {
  const int64_t base = server.PacketsSent();
  const int64_t countedBefore = received.packets.load();
  const int64_t bytesBefore = received.bytes.load();
  const std::clock_t cpuBefore = std::clock();
  // The held packets go first, a few at a time: a burst of them could
  // overrun the socket while the receive thread sleeps between rounds.
  int64_t allowed = base;
  while (allowed < base + held) {
    allowed = std::min(base + held, allowed + kWindow / 2);
    server.AllowPackets(allowed);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Waits until enough has been counted; false after a stall.
  auto waitCounted = [&](int64_t want) {
    const auto deadline = std::chrono::steady_clock::now() + kStall;
    while (received.packets.load(std::memory_order_acquire) - countedBefore < want) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  for (auto _ : state) {
    server.AllowPackets(++allowed);
    if (!waitCounted(allowed - base - held - kWindow + 1)) {
      state.SkipWithError("packets lost");
      return;
    }
  }
  if (!waitCounted(state.iterations())) {
    state.SkipWithError("packets lost");
    return;
  }
  const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(received.bytes.load() - bytesBefore);
  state.counters["cpu_us_per_packet"] = 1e6 * cpu / static_cast<double>(state.iterations());
}

void BM_Baseline_RecvParse(benchmark::State& state) {
  simplatform::SimMediaServer server;
  server.SetPacketsPerRound(0);
  server.AllowPackets(0);
  if (server.Start() != 0) {
    state.SkipWithError("no media server");
    return;
  }
  const platform::SocketHandle rx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram, false);
  platform::SocketAddress local;
  platform::ParseNumericAddress("127.0.0.1", 0, &local);
  platform::SocketSetOption(rx, platform::kSocketRecvBuffer, 204800);
  platform::SocketBind(rx, local);
  platform::SocketGetLocalAddress(rx, &local);
  const int port = platform::AddressPort(local);
  simplatform::SimTestClient rtsp;
  const std::string uri = server.Url("live/bench?token=1");
  rtsp.Connect(server.Port());
  rtsp.Send("SETUP " + uri + " RTSP/1.0\r\nCSeq: 1\r\nTransport: RTP/AVP/UDP;unicast;client_port=" +
            std::to_string(port) + "-" + std::to_string(port + 1) + "\r\n\r\n");
  const std::string setup = rtsp.ReadMessage();
  const size_t at = setup.find("Session: ");
  if (at == std::string::npos) {
    state.SkipWithError("no session");
    platform::SocketClose(rx);
    return;
  }
  const std::string session = setup.substr(at + 9, setup.find("\r\n", at) - at - 9);
  rtsp.Send("PLAY " + uri + " RTSP/1.0\r\nCSeq: 2\r\nSession: " + session + "\r\n\r\n");
  rtsp.ReadMessage();
  Received received;
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    std::vector<uint8_t> buf(5120);
    while (!stop.load()) {
      const int32_t n = platform::SocketRecvFrom(rx, buf.data(), 5120, nullptr);
      RtpHeaderView view;
      if (n > 0 && ParseRtpHeader(buf.data(), n, &view) == RtpParse::kOk) {
        benchmark::DoNotOptimize(buf[static_cast<size_t>(n - 1)]);
        received.bytes.fetch_add(view.payloadLength, std::memory_order_relaxed);
        received.packets.fetch_add(1, std::memory_order_release);
      }
    }
  });
  Drive(state, server, received, 0);
  stop = true;
  // The last packet wakes the blocking receive.
  server.AllowPackets(server.PacketsSent() + 1);
  receiver.join();
  server.Stop();
  platform::SocketClose(rx);
}
BENCHMARK(BM_Baseline_RecvParse)->UseRealTime();

void QOVRA_CALL CountMedia(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t length, void* user) {
  auto* received = static_cast<Received*>(user);
  if (length > 0) benchmark::DoNotOptimize(data[length - 1]);
  received->bytes.fetch_add(length, std::memory_order_relaxed);
  received->packets.fetch_add(1, std::memory_order_release);
}

void BM_LiveStream_Udp(benchmark::State& state) {
  simplatform::SimMediaServer media;
  media.SetPacketsPerRound(0);
  media.AllowPackets(0);
  simplatform::SimCms cms;
  int32_t handle = 0;
  int32_t length = 0;
  QOVRALoginInfo login{};
  std::snprintf(login.ip, sizeof(login.ip), "%s", simplatform::SimServer::kHost);
  std::snprintf(login.user, sizeof(login.user), "%s", "demo");
  std::snprintf(login.password, sizeof(login.password), "%s", "demo");
  if (media.Start() != 0 || cms.LoadTreeFile(simplatform::FixturePath(simplatform::kTreeFixture).c_str()) != 0) {
    state.SkipWithError("no servers");
    return;
  }
  cms.SetMediaServer(simplatform::SimServer::kHost, static_cast<uint16_t>(media.Port()));
  if (cms.Start() != 0 || QOVRA_Create(1, &handle) != QOVRA_OK) {
    state.SkipWithError("no instance");
    return;
  }
  login.port = cms.Port();
  Received received;
  QOVRARealStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$1");
  info.stream_type = 1;
  info.media_type = 1;
  info.transport = 0;
  int32_t stream = 0;
  if (QOVRA_Login(handle, &login, kTimeoutMs) != QOVRA_OK || QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs) != QOVRA_OK ||
      QOVRA_GetRealStream(handle, &stream, &info, CountMedia, &received, kTimeoutMs) != QOVRA_OK) {
    state.SkipWithError("no stream");
  } else {
    Drive(state, media, received, kHeld);
    QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs);
  }
  QOVRA_Destroy(handle);
  cms.Stop();
  media.Stop();
}
BENCHMARK(BM_LiveStream_Udp)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
