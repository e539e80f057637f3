// RTP reception in packets per second: 1400-byte datagrams through the
// receive thread, the session and the communication unit to a counting
// listener, beside a plain receive loop that parses the same header in the
// same binary; and the same pair for RTP interleaved in an RTSP connection.
// The benchmark thread sends, keeping at most kWindow packets in flight, so
// the receiver is never starved and never overrun.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/thread.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_server_base.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtp/rtp_session.h"
#include "rtsp/rtsp_client.h"

namespace {

constexpr int32_t kDatagram = 1400;
// 128 packets of 1400 bytes are 179200 bytes of payload, below the 204800-byte receive buffer the
// UDP baseline asks for. Keep the product under that: Drive waits until every packet sent has been
// counted, so a dropped datagram would stall it.
constexpr int64_t kWindow = 128;

std::vector<uint8_t> RtpDatagram(int32_t size) {
  std::vector<uint8_t> p(static_cast<size_t>(size), 0x5a);
  // Version 2 with no padding, extension or CSRC entries; marker clear, payload type 33, sequence
  // 1, timestamp 1, SSRC 9. The copy needs size to be at least these 12 bytes. The callers send
  // one such datagram over and over, so the sequence number does not advance.
  const uint8_t head[12] = {0x80, 0x21, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9};
  std::memcpy(p.data(), head, sizeof head);
  return p;
}

platform::SocketAddress Loopback(int port) {
  platform::SocketAddress a;
  platform::ClearAddress(&a);
  platform::ParseNumericAddress("127.0.0.1", port, &a);
  return a;
}

// Recovers the port the system chose for a socket bound to port 0; valid only after the bind.
int LocalPort(platform::SocketHandle s) {
  platform::SocketAddress a;
  platform::SocketGetLocalAddress(s, &a);
  return platform::AddressPort(a);
}

// Sends one packet per iteration through send, within the window of what
// has been counted received; waits for the rest at the end.
template <class Send>
void Drive(benchmark::State& state, std::atomic<int64_t>& received, Send send) {
  // Only the benchmark thread touches sent, so it needs no atomic. With 128 sent and none counted
  // the loop yields; the first packet counted brings the difference to 127 and lets one more go.
  int64_t sent = 0;
  for (auto _ : state) {
    while (sent - received.load(std::memory_order_acquire) >= kWindow) std::this_thread::yield();
    send();
    ++sent;
  }
  while (received.load(std::memory_order_acquire) < sent) std::this_thread::yield();
  // The packets still in flight are drained after the timed loop, so the callers can tear their
  // receivers down with nothing outstanding.
  state.SetItemsProcessed(state.iterations());
}

void BM_Baseline_RecvParse(benchmark::State& state) {
  const platform::SocketHandle rx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram, false);
  const platform::SocketHandle tx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  platform::SocketSetOption(rx, platform::kSocketRecvBuffer, 204800);
  platform::SocketBind(rx, Loopback(0));
  const platform::SocketAddress to = Loopback(LocalPort(rx));
  std::atomic<int64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    std::vector<uint8_t> buf(5120);
    while (!stop.load()) {
      const int32_t n = platform::SocketRecvFrom(rx, buf.data(), 5120, nullptr);
      RtpHeaderView view;
      // A failed or empty receive falls through to the next check of stop and is not counted.
      if (n > 0 && ParseRtpHeader(buf.data(), n, &view) == RtpParse::kOk) {
        benchmark::DoNotOptimize(view.payloadLength);
        received.fetch_add(1, std::memory_order_release);
      }
    }
  });
  const std::vector<uint8_t> datagram = RtpDatagram(kDatagram);
  Drive(state, received, [&] { platform::SocketSendTo(tx, datagram.data(), kDatagram, to); });
  // Set before the extra datagram goes out: in the other order the receiver could take the
  // datagram, still read stop as false and block again.
  stop = true;
  platform::SocketSendTo(tx, datagram.data(), kDatagram, to);  // wakes the blocking receive
  receiver.join();
  platform::SocketClose(rx);
  platform::SocketClose(tx);
}
// Wall-clock time, because the receiving is done on another thread, which the benchmark thread's
// own CPU time leaves out.
BENCHMARK(BM_Baseline_RecvParse)->UseRealTime();

class CountingMedia : public Qovra::IRTPCommListener {
 public:
  explicit CountingMedia(std::atomic<int64_t>& count) : m_count(count) {}
  int32_t OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket*) override {
    // Reads the last byte so the delivered data is really touched; relies on len being at least 1.
    benchmark::DoNotOptimize(data[len - 1]);
    m_count.fetch_add(1, std::memory_order_release);
    return 0;
  }
  int32_t OnMediaClose(int32_t) override { return 0; }

 private:
  // Owned by the benchmark function, which declares it before this listener so that it outlives
  // it.
  std::atomic<int64_t>& m_count;
};

void BM_RtpReceive_Udp(benchmark::State& state) {
  std::atomic<int64_t> received{0};
  CountingMedia media(received);
  Qovra::CRTPCommUnit unit(1, &media);
  unit.CreateRtpSession(0);
  int port = -1;
  // A port from the allocator may be taken already, so a negative Listen moves on to the next one,
  // up to 100 times.
  for (int attempt = 0; attempt < 100 && port < 0; ++attempt) {
    const int p = static_cast<int>(RtpLocalPortAlloc());
    if (unit.GetRtpSession()->Listen("127.0.0.1", p) >= 0) port = p;
  }
  const platform::SocketHandle tx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  // Bound explicitly so that its port is known before the first send and can be given to StartRecv
  // as the remote end.
  platform::SocketBind(tx, Loopback(0));
  const int txPort = LocalPort(tx);
  unit.StartRecv("127.0.0.1", txPort, 0);  // the sender plays the media server
  CRTPServerBase server(nullptr, false);
  server.AddSession(unit.GetRtpSession());
  Qovra::CRTPThread thread(&server);
  thread.Start();
  const platform::SocketAddress to = Loopback(port);
  const std::vector<uint8_t> datagram = RtpDatagram(kDatagram);
  Drive(state, received, [&] { platform::SocketSendTo(tx, datagram.data(), kDatagram, to); });
  // Stopped before the session it serves is taken off the server and the locals are destroyed.
  thread.Stop();
  server.RemoveSession(0);
  platform::SocketClose(tx);
}
BENCHMARK(BM_RtpReceive_Udp)->UseRealTime();

// A connected loopback TCP pair: *server accepted, *client connected.
bool StreamPair(platform::SocketHandle* server, int* port) {
  // *server is the listening socket itself: the callers connect to *port and then accept the
  // sending end from it.
  const platform::SocketHandle listener = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream, false);
  platform::SocketBind(listener, Loopback(0));
  platform::SocketListen(listener, 4);
  *port = LocalPort(listener);
  *server = listener;
  return listener >= 0;
}

std::vector<uint8_t> InterleavedFrame() {
  // The interleaved prefix: '$', channel 0 and the length in network byte order. 1400 is 0x0578,
  // so the last two bytes are 0x05 and 0x78 and a frame is 1404 bytes.
  std::vector<uint8_t> frame = {0x24, 0, static_cast<uint8_t>(kDatagram >> 8), static_cast<uint8_t>(kDatagram & 0xff)};
  const std::vector<uint8_t> rtp = RtpDatagram(kDatagram);
  frame.insert(frame.end(), rtp.begin(), rtp.end());
  return frame;
}

// A stream socket may take only part of a frame; the rest must follow before the next frame, or
// the receiver would look for a prefix in the middle of a payload.
void SendAll(platform::SocketHandle s, const std::vector<uint8_t>& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const int32_t n = platform::SocketSend(s, bytes.data() + off, static_cast<int32_t>(bytes.size() - off));
    if (n > 0) off += static_cast<size_t>(n);
  }
}

void BM_Baseline_RecvParse_Interleaved(benchmark::State& state) {
  platform::SocketHandle listener = -1;
  int port = 0;
  StreamPair(&listener, &port);
  const platform::SocketHandle rx = platform::SocketCreate(platform::kFamilyInet, platform::kSocketStream, false);
  // Connecting before accepting works on one thread because the listen backlog completes the
  // connection.
  platform::SocketConnect(rx, Loopback(port));
  const platform::SocketHandle tx = platform::SocketAccept(listener, nullptr);
  platform::SocketSetNonBlocking(tx, false);
  std::atomic<int64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    // At most 128 frames of 1404 bytes, 179712 bytes, are in flight, so 1 MiB leaves room for each
    // receive.
    std::vector<uint8_t> buf(1 << 20);
    size_t have = 0;
    while (!stop.load()) {
      const int32_t n = platform::SocketRecv(rx, buf.data() + have, static_cast<int32_t>(buf.size() - have));
      if (n <= 0) continue;
      have += static_cast<size_t>(n);
      size_t at = 0;
      while (have - at >= 4 && buf[at] == 0x24) {
        const size_t len = (static_cast<size_t>(buf[at + 2]) << 8) | buf[at + 3];
        // The frame's end has not arrived yet; it stays in the buffer for the next receive.
        if (have - at < 4 + len) break;
        RtpHeaderView view;
        if (ParseRtpHeader(buf.data() + at + 4, static_cast<int32_t>(len), &view) == RtpParse::kOk) {
          benchmark::DoNotOptimize(view.payloadLength);
          received.fetch_add(1, std::memory_order_release);
        }
        at += 4 + len;
      }
      // Moves the incomplete tail to the front: of 3000 bytes held, two frames take 2808 and 192
      // are kept.
      std::memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
    }
  });
  const std::vector<uint8_t> frame = InterleavedFrame();
  Drive(state, received, [&] { SendAll(tx, frame); });
  stop = true;
  SendAll(tx, frame);
  receiver.join();
  platform::SocketClose(rx);
  platform::SocketClose(tx);
  platform::SocketClose(listener);
}
BENCHMARK(BM_Baseline_RecvParse_Interleaved)->UseRealTime();

// The RTSP connection with a bound interleaved session, polled back to back
// by a thread (the module polls it the same way, every 10 ms).
void BM_RtpReceive_Interleaved(benchmark::State& state) {
  platform::SocketHandle listener = -1;
  int port = 0;
  StreamPair(&listener, &port);
  std::atomic<int64_t> received{0};
  CountingMedia media(received);
  IRTSPListener none;
  CRTSPStdClient client(&none);
  Qovra::CRTPCommUnit unit(1, &media);
  // The cast below is unchecked and relies on transport 2 creating a CRTPSessStdTcp.
  unit.CreateRtpSession(2);
  client.BindRtpSession(static_cast<CRTPSessStdTcp*>(unit.GetRtpSession()));
  // The longer time-out is for the connect; the short one set after it keeps each Poll brief.
  client.SetPollTimeout(1, 0);
  client.Connect("127.0.0.1", port);
  client.SetPollTimeout(0, 1000);
  const platform::SocketHandle tx = platform::SocketAccept(listener, nullptr);
  platform::SocketSetNonBlocking(tx, false);
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop.load()) client.Poll();
  });
  const std::vector<uint8_t> frame = InterleavedFrame();
  Drive(state, received, [&] { SendAll(tx, frame); });
  // No extra frame is needed here, unlike in the baseline: Poll returns on its time-out and the
  // loop sees the flag.
  stop = true;
  poller.join();
  platform::SocketClose(tx);
  platform::SocketClose(listener);
}
BENCHMARK(BM_RtpReceive_Interleaved)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
