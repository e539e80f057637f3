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
// are allowed on top of the window.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "rtp/rtp_packet.h"
#include "simplatform/sim_media_server.h"
#include "simplatform/sim_test_client.h"

namespace {

constexpr int64_t kWindow = 128;
constexpr int64_t kHeld = 200;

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
  int64_t allowed = base + held;
  server.AllowPackets(allowed);
  for (auto _ : state) {
    server.AllowPackets(++allowed);
    while (allowed - base - held - (received.packets.load(std::memory_order_acquire) - countedBefore) >= kWindow) {
      std::this_thread::yield();
    }
  }
  while (received.packets.load(std::memory_order_acquire) - countedBefore < state.iterations()) {
    std::this_thread::yield();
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

}  // namespace

BENCHMARK_MAIN();
