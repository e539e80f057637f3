// Send path of the TP socket objects and the bounded string functions the
// decoders call per field.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "axapi/ax_string.h"
#include "platform/socket_address.h"
#include "tpsocket/data_row.h"
#include "tpsocket/tp_tcp_client.h"
#include "tpsocket/tp_tcp_server.h"
#include "tpsocket/tp_udp_client.h"
#include "tpsocket/tp_udp_server.h"

namespace {

void BM_DataRowPoolCycle(benchmark::State& state) {
  DataRowPool pool;
  for (auto _ : state) {
    DataRow* row = pool.Get();
    row->AddRef();
    benchmark::DoNotOptimize(row);
    row->Release();
  }
}
BENCHMARK(BM_DataRowPoolCycle);

void BM_AxStrTrim(benchmark::State& state) {
  const char field[] = " \t Content-Length: 1234 \r\n";
  char text[sizeof field];
  for (auto _ : state) {
    std::memcpy(text, field, sizeof field);
    benchmark::DoNotOptimize(AX_StrTrim(text));
  }
}
BENCHMARK(BM_AxStrTrim);

void BM_AxGetNthField(benchmark::State& state) {
  const char line[] = "PLAY rtsp://192.168.1.10:554/live/ch1 RTSP/1.0\r\nCSeq: 4\r\n";
  char out[1024];
  for (auto _ : state) {
    AX_GetNthField(out, sizeof out, line, ' ', 2);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AxGetNthField);

class CountingListener : public ITPListener {
 public:
  int onData(int, int, const char*, int len) override { m_bytes += len; return 0; }
  int onClose(int, int) override { return 0; }
  int onConnect(int, int, const char*, int) override { return 0; }
  int onSendDone(int, int, int, int) override { return 0; }
  long m_bytes = 0;
};

// Opens server on a loopback port and connects client to it (a connect
// confirmed within a second); false, with the benchmark marked, on failure.
bool OpenLoopbackPair(benchmark::State& state, ITPObject& server, ITPObject& client) {
  server.SetPollTimeout(0, 0);
  client.SetPollTimeout(1, 0);
  platform::SocketAddress bound;
  if (server.Listen("127.0.0.1", 0) < 0 || server.GetLocalAddress(&bound) != 0 ||
      client.Connect("127.0.0.1", platform::AddressPort(bound)) < 0) {
    state.SkipWithError("loopback pair failed to open");
    return false;
  }
  client.SetPollTimeout(0, 0);
  return true;
}

// One RTP-sized datagram queued, written by the client's poll and taken by
// the server's poll, over loopback.
void BM_UdpQueuedDatagramRoundTrip(benchmark::State& state) {
  CountingListener events;
  TPUDPServer server(&events, 1);
  TPUDPClient client(nullptr, 2);
  if (!OpenLoopbackPair(state, server, client)) return;
  const std::string payload(1400, 'r');
  for (auto _ : state) {
    const long before = events.m_bytes;
    client.PushData(0, payload.data(), static_cast<int>(payload.size()));
    while (!client.GetSendQueue(0)->empty()) client.Poll();
    while (events.m_bytes == before) server.Poll();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1400);
}
BENCHMARK(BM_UdpQueuedDatagramRoundTrip);

// A burst of RTP-over-TCP-sized rows queued on a client, written by its
// polls and read by a server's polls over loopback, both driven from one
// thread: the queue, pool and write step of the stream objects.
void BM_TcpQueuedRowBurst(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  CountingListener server_events;
  CountingListener client_events;
  TPTCPServer server(&server_events);
  TPTCPClient client(&client_events);
  if (!OpenLoopbackPair(state, server, client)) return;
  while (server.GetPeerCount() == 0) server.Poll();
  const std::string payload(1400, 'r');
  const long burst = 1400L * rows;
  for (auto _ : state) {
    const long target = server_events.m_bytes + burst;
    for (int i = 0; i < rows; ++i) {
      client.PushData(0, payload.data(), static_cast<int>(payload.size()));
    }
    while (server_events.m_bytes < target) {
      if (client.GetSocket() < 0) {
        state.SkipWithError("connection lost");
        return;
      }
      if (!client.GetSendQueue(0)->empty()) client.Poll();
      server.Poll();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * burst);
}
BENCHMARK(BM_TcpQueuedRowBurst)->Arg(1)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
