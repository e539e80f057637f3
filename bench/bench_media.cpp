// Live video against the simulated media server on loopback, in payload
// bytes per second reaching the receiver and process CPU per packet:
// BM_Baseline_RecvParse receives the server's RTP datagrams with a plain
// loop that parses each header; BM_LiveStream_Udp takes the same packets
// through the library's live road to the host's data callback (receive
// thread, RTP session, reorder list of the live session, callback).
//
// The _Paced ones send at a camera's rate instead (about 1,200 packets a
// second, over UDP and interleaved), where the cost of each wake-up shows; BM_LiveStream_Interleaved_Max
// is interleaved RTP as fast as the server sends; BM_IdleInstance is what a
// logged-in instance with no stream costs per second.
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

// Sets up uri with the given Transport header on rtsp's connection and
// plays it, by hand; false when the server gave no session.
bool SetupAndPlay(simplatform::SimTestClient& rtsp, const std::string& uri, const std::string& transport) {
  rtsp.Send("SETUP " + uri + " RTSP/1.0\r\nCSeq: 1\r\nTransport: " + transport + "\r\n\r\n");
  const std::string setup = rtsp.ReadMessage();
  const size_t at = setup.find("Session: ");
  if (at == std::string::npos) return false;
  const std::string session = setup.substr(at + 9, setup.find("\r\n", at) - at - 9);
  rtsp.Send("PLAY " + uri + " RTSP/1.0\r\nCSeq: 2\r\nSession: " + session + "\r\n\r\n");
  rtsp.ReadMessage();
  return true;
}

// A plain client of the media server: one UDP socket, an RTSP SETUP and
// PLAY by hand, and a thread that receives with a blocking call and parses
// each RTP header. Playing() is false when the server did not play.
class PlainReceiver {
 public:
  explicit PlainReceiver(simplatform::SimMediaServer& server) : m_server(server) {
    m_rx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram, false);
    platform::SocketAddress local;
    platform::ParseNumericAddress("127.0.0.1", 0, &local);
    platform::SocketSetOption(m_rx, platform::kSocketRecvBuffer, 204800);
    platform::SocketBind(m_rx, local);
    platform::SocketGetLocalAddress(m_rx, &local);
    const int port = platform::AddressPort(local);
    m_rtsp.Connect(server.Port());
    if (!SetupAndPlay(m_rtsp, server.Url("live/bench?token=1"), "RTP/AVP/UDP;unicast;client_port=" +
                                                                      std::to_string(port) + "-" +
                                                                      std::to_string(port + 1))) {
      return;
    }
    m_playing = true;
    m_thread = std::thread([this] { Receive(); });
  }
  ~PlainReceiver() {
    Stop();
    platform::SocketClose(m_rx);
  }
  bool Playing() const { return m_playing; }
  Received& Counted() { return m_received; }
  // Ends the receiving thread; the server must still be running.
  void Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    // The last packet wakes the blocking receive.
    m_server.AllowPackets(m_server.PacketsSent() + 1);
    m_thread.join();
  }

 private:
  void Receive() {
    std::vector<uint8_t> buf(5120);
    while (!m_stop.load()) {
      const int32_t n = platform::SocketRecvFrom(m_rx, buf.data(), 5120, nullptr);
      RtpHeaderView view;
      if (n > 0 && ParseRtpHeader(buf.data(), n, &view) == RtpParse::kOk) {
        benchmark::DoNotOptimize(buf[static_cast<size_t>(n - 1)]);
        m_received.bytes.fetch_add(view.payloadLength, std::memory_order_relaxed);
        m_received.packets.fetch_add(1, std::memory_order_release);
      }
    }
  }

  simplatform::SimMediaServer& m_server;
  simplatform::SimTestClient m_rtsp;
  platform::SocketHandle m_rx;
  Received m_received;
  std::atomic<bool> m_stop{false};
  bool m_playing = false;
  std::thread m_thread;
};

void BM_Baseline_RecvParse(benchmark::State& state) {
  simplatform::SimMediaServer server;
  server.SetPacketsPerRound(0);
  server.AllowPackets(0);
  if (server.Start() != 0) {
    state.SkipWithError("no media server");
    return;
  }
  {
    PlainReceiver receiver(server);
    if (!receiver.Playing()) {
      state.SkipWithError("no session");
    } else {
      Drive(state, server, receiver.Counted(), 0);
    }
  }
  server.Stop();
}
BENCHMARK(BM_Baseline_RecvParse)->UseRealTime();

void QOVRA_CALL CountMedia(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t length, void* user) {
  auto* received = static_cast<Received*>(user);
  if (length > 0) benchmark::DoNotOptimize(data[length - 1]);
  received->bytes.fetch_add(length, std::memory_order_relaxed);
  received->packets.fetch_add(1, std::memory_order_release);
}

// The simulated management and media servers and one instance logged in
// to them through the exports, the tree loaded; streams open on the
// bundled tree's channel.
class LiveHost {
 public:
  // Starts the servers; Login creates the instance. Stops media at the end.
  explicit LiveHost(simplatform::SimMediaServer& media) : m_media(media) {
    if (media.Start() != 0 || m_cms.LoadTreeFile(simplatform::FixturePath(simplatform::kTreeFixture).c_str()) != 0) {
      return;
    }
    m_cms.SetMediaServer(simplatform::SimServer::kHost, static_cast<uint16_t>(media.Port()));
    m_serversUp = m_cms.Start() == 0;
  }
  // Creates the instance, logs in and loads the tree; false on any failure.
  bool Login() {
    if (!m_serversUp || QOVRA_Create(1, &m_handle) != QOVRA_OK) return false;
    QOVRALoginInfo login{};
    std::snprintf(login.ip, sizeof(login.ip), "%s", simplatform::SimServer::kHost);
    login.port = m_cms.Port();
    std::snprintf(login.user, sizeof(login.user), "%s", "demo");
    std::snprintf(login.password, sizeof(login.password), "%s", "demo");
    int32_t length = 0;
    return QOVRA_Login(m_handle, &login, kTimeoutMs) == QOVRA_OK &&
           QOVRA_LoadDGroupInfo(m_handle, &length, kTimeoutMs) == QOVRA_OK;
  }
  ~LiveHost() {
    if (m_stream != 0) QOVRA_CloseRealStreamBySeq(m_handle, m_stream, kTimeoutMs);
    if (m_handle > 0) QOVRA_Destroy(m_handle);
    m_cms.Stop();
    m_media.Stop();
  }
  bool ServersUp() const { return m_serversUp; }
  // Opens the live stream with transport (QOVRARealStreamInfo::transport),
  // counting into received; false when it did not open.
  bool OpenStream(int32_t transport, Received* received) {
    QOVRARealStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", "1001$1$0$1");
    info.stream_type = 1;
    info.media_type = 1;
    info.transport = transport;
    return QOVRA_GetRealStream(m_handle, &m_stream, &info, CountMedia, received, kTimeoutMs) == QOVRA_OK;
  }
  // Logs in and opens the stream, then waits until it runs steadily.
  bool PlaySteadily(int32_t transport, Received* received);

 private:
  simplatform::SimMediaServer& m_media;
  simplatform::SimCms m_cms;
  int32_t m_handle = 0;
  int32_t m_stream = 0;
  bool m_serversUp = false;
};

// QOVRARealStreamInfo::transport: RTP over UDP, and interleaved in the
// RTSP connection.
constexpr int32_t kTransportUdp = 0;
constexpr int32_t kTransportInterleaved = 2;

void BM_LiveStream_Udp(benchmark::State& state) {
  simplatform::SimMediaServer media;
  media.SetPacketsPerRound(0);
  media.AllowPackets(0);
  LiveHost host(media);
  Received received;
  if (!host.Login() || !host.OpenStream(kTransportUdp, &received)) {
    state.SkipWithError("no stream");
  } else {
    Drive(state, media, received, kHeld);
  }
}
BENCHMARK(BM_LiveStream_Udp)->UseRealTime();

// The paced benchmarks run for a fixed wall-clock window made of sleeps,
// so that the benchmark thread itself costs nothing; their figures are the
// counters, not the time per iteration.
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr int kSlices = 50;  // a 5 s window
// A paced stream is running steadily once this many packets arrived.
constexpr int64_t kSteady = kHeld + 600;

// Process CPU and wall-clock seconds over the benchmark's slices.
struct Window {
  double cpu = 0;
  double wall = 0;
};
Window SleepThroughWindow(benchmark::State& state) {
  const std::clock_t cpuBefore = std::clock();
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  for (auto _ : state) {
    next += kSlice;
    std::this_thread::sleep_until(next);
  }
  Window w;
  w.cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return w;
}

// Waits, sleeping, until received counted want packets; false after
// kStall without progress.
bool WaitCounted(const Received& received, int64_t want) {
  int64_t last = received.packets.load();
  auto deadline = std::chrono::steady_clock::now() + kStall;
  while (received.packets.load() < want) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t now = received.packets.load();
    if (now != last) deadline = std::chrono::steady_clock::now() + kStall;
    last = now;
  }
  return true;
}

bool LiveHost::PlaySteadily(int32_t transport, Received* received) {
  return Login() && OpenStream(transport, received) && WaitCounted(*received, kSteady);
}

// The simulated media server in paced mode sends kPacedPerRound packets a
// round of about 10 ms: about 1,200 packets per second, the rate of a
// 1080p25 stream of some 13 Mbit/s. The figure is process CPU per packet
// sent: the receiver's share plus the simulated servers' (the same in the
// baseline, which shows that share with a plain receiver).
constexpr int32_t kPacedPerRound = 12;

// Runs the window over a steady paced stream and reports its figures.
void MeasurePaced(benchmark::State& state, const simplatform::SimMediaServer& server, const Received& received) {
  const int64_t sentBefore = server.PacketsSent();
  const int64_t countedBefore = received.packets.load();
  const Window w = SleepThroughWindow(state);
  const int64_t sent = server.PacketsSent() - sentBefore;
  const int64_t counted = received.packets.load() - countedBefore;
  if (sent <= 0) {
    state.SkipWithError("nothing sent");
    return;
  }
  state.SetItemsProcessed(counted);
  state.counters["cpu_us_per_packet"] = 1e6 * w.cpu / static_cast<double>(sent);
  state.counters["packets_per_s"] = static_cast<double>(sent) / w.wall;
  state.counters["delivered"] = static_cast<double>(counted) / static_cast<double>(sent);
}

// Packets per round that no round reaches: the server sends until the
// connection's queue is full, then waits for it to drain.
constexpr int32_t kUnboundedPerRound = 1 << 20;

void BM_Baseline_RecvParse_Paced(benchmark::State& state) {
  simplatform::SimMediaServer server;
  server.SetPacketsPerRound(kPacedPerRound);
  if (server.Start() != 0) {
    state.SkipWithError("no media server");
    return;
  }
  PlainReceiver receiver(server);
  if (!receiver.Playing() || !WaitCounted(receiver.Counted(), kSteady)) {
    state.SkipWithError("no stream");
  } else {
    MeasurePaced(state, server, receiver.Counted());
  }
  receiver.Stop();
  server.Stop();
}
BENCHMARK(BM_Baseline_RecvParse_Paced)->Iterations(kSlices)->UseRealTime()->Unit(benchmark::kMillisecond);

// The library's live road at the paced rate over transport.
void LiveStreamPaced(benchmark::State& state, int32_t transport) {
  simplatform::SimMediaServer media;
  media.SetPacketsPerRound(kPacedPerRound);
  LiveHost host(media);
  Received received;
  if (!host.PlaySteadily(transport, &received)) {
    state.SkipWithError("no stream");
  } else {
    MeasurePaced(state, media, received);
  }
}

void BM_LiveStream_Udp_Paced(benchmark::State& state) { LiveStreamPaced(state, kTransportUdp); }
BENCHMARK(BM_LiveStream_Udp_Paced)->Iterations(kSlices)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same pace over interleaved RTP: each of the connection's arrivals
// goes watcher, check notice, module worker, session, host.
void BM_LiveStream_Interleaved_Paced(benchmark::State& state) { LiveStreamPaced(state, kTransportInterleaved); }
BENCHMARK(BM_LiveStream_Interleaved_Paced)->Iterations(kSlices)->UseRealTime()->Unit(benchmark::kMillisecond);

// The interleaved pair's argument: the payload size the server sends, 0
// for the bundled set (188-564 bytes, one send per frame), else that many
// bytes cut to whole transport-stream packets and sent a batch at a time,
// which lifts the server's own ceiling well above the receiver's. The large
// size is the most whole packets a pooled RTP packet (5,120 bytes) holds.
constexpr int32_t kBundledPayloads = 0;
constexpr int32_t kLargePayloads = 27 * simplatform::kSimTsPacket;

// The ceiling of the interleaved benchmark: a plain client that sets up
// interleaved RTP by hand and only cuts the '$' frames, against the same
// server at the same pace. Payload bytes per second, as below.
void BM_Baseline_Interleaved_Max(benchmark::State& state) {
  constexpr size_t kFrameHead = 4;
  constexpr size_t kRtpHead = 12;
  simplatform::SimMediaServer server;
  server.SetPayloadBytes(static_cast<int32_t>(state.range(0)));
  server.SetPacketsPerRound(kUnboundedPerRound);
  simplatform::SimTestClient rtsp;
  if (server.Start() != 0 || !rtsp.Connect(server.Port()) ||
      !SetupAndPlay(rtsp, server.Url("live/bench?token=1"), "RTP/AVP/TCP;interleaved=0-1")) {
    state.SkipWithError("no stream");
    server.Stop();
    return;
  }
  std::string pending;
  int64_t payload = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pending += rtsp.ReadAvailable(100);
    size_t used = 0;
    while (pending.size() - used >= kFrameHead && pending[used] == '$') {
      const size_t length = (static_cast<uint8_t>(pending[used + 2]) << 8) | static_cast<uint8_t>(pending[used + 3]);
      if (pending.size() - used < kFrameHead + length) break;
      if (length > kRtpHead) payload += static_cast<int64_t>(length - kRtpHead);
      used += kFrameHead + length;
    }
    pending.erase(0, used);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(payload);
  state.counters["MB_per_s"] = static_cast<double>(payload) / 1e6 / wall;
  rtsp.Close();
  server.Stop();
}
BENCHMARK(BM_Baseline_Interleaved_Max)
    ->Arg(kBundledPayloads)
    ->Arg(kLargePayloads)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Interleaved RTP as fast as the simulated media server can queue it: each
// round sends until the connection's queue is full. The figure is payload
// bytes per second reaching the data callback.
void BM_LiveStream_Interleaved_Max(benchmark::State& state) {
  simplatform::SimMediaServer media;
  media.SetPayloadBytes(static_cast<int32_t>(state.range(0)));
  media.SetPacketsPerRound(kUnboundedPerRound);
  LiveHost host(media);
  Received received;
  if (!host.PlaySteadily(kTransportInterleaved, &received)) {
    state.SkipWithError("no stream");
  } else {
    const int64_t bytes = received.bytes.load();
    const int64_t counted = received.packets.load();
    const Window w = SleepThroughWindow(state);
    state.SetBytesProcessed(received.bytes.load() - bytes);
    state.SetItemsProcessed(received.packets.load() - counted);
    state.counters["MB_per_s"] = static_cast<double>(received.bytes.load() - bytes) / 1e6 / w.wall;
    state.counters["cpu_us_per_packet"] =
        1e6 * w.cpu / static_cast<double>(std::max<int64_t>(1, received.packets.load() - counted));
  }
}
BENCHMARK(BM_LiveStream_Interleaved_Max)
    ->Arg(kBundledPayloads)
    ->Arg(kLargePayloads)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// An instance created and logged in with no stream open: its CPU per
// second, with the simulated servers' own (measured first, before the
// instance exists) taken off.
void BM_IdleInstance(benchmark::State& state) {
  simplatform::SimMediaServer media;
  LiveHost host(media);
  if (!host.ServersUp()) {
    state.SkipWithError("no servers");
    return;
  }
  const std::clock_t cpuBefore = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double servers = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC /
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!host.Login()) {
    state.SkipWithError("no instance");
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Window w = SleepThroughWindow(state);
    state.counters["idle_cpu_ms_per_s"] = 1e3 * (w.cpu / w.wall - servers);
    state.counters["servers_cpu_ms_per_s"] = 1e3 * servers;
  }
}
BENCHMARK(BM_IdleInstance)->Iterations(kSlices)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
