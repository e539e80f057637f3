// The fixture of the behavioural tests that run against both back ends: an
// engine of the test's mode, a recording handler, and loopback helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "netengine/d_net_address.h"
#include "netengine/d_net_engine.h"

namespace netest {

using orb::DNetEngine;

class NetEngineTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    engine = std::make_unique<DNetEngine>(GetParam());
    ASSERT_EQ(0, engine->Start());
    handler = NewHandler();
  }
  void TearDown() override {
    if (engine) engine->Stop();
  }

  bool Iocp() const { return GetParam() == DNetEngine::kModeIocp; }

  // An engine listener on an ephemeral loopback port; its port in *port.
  int32_t EngineListen(const HandlerRef& h, int32_t* port, int32_t family = platform::kFamilyInet) {
    const int32_t sid = engine->CreateSocket(h);
    EXPECT_GE(sid, 0);
    EXPECT_EQ(0, engine->Listen(sid, LoopbackHost(family), 0));
    char host[orb::kNetHostTextSize] = "";
    char peer[orb::kNetHostTextSize] = "";
    *port = -1;
    int32_t peerPort = 0;
    // A listener has no peer: the call fails after the local address.
    engine->GetSocketAddress(sid, host, sizeof(host), port, peer, sizeof(peer), &peerPort);
    EXPECT_GT(*port, 0);
    return sid;
  }

  int32_t EngineConnect(const HandlerRef& h, int32_t port, int32_t timeoutMs = 5000,
                        const char* host = "127.0.0.1") {
    const int32_t sid = engine->CreateSocket(h);
    EXPECT_GE(sid, 0);
    EXPECT_EQ(0, engine->Connect(sid, host, port, timeoutMs));
    return sid;
  }

  // An engine connection to a raw listener, known to be up: a byte from the
  // raw peer has been delivered. The peer in *peer.
  int32_t EngineConnectedTo(const Listener& raw, const HandlerRef& h,
                            platform::SocketHandle* peer) {
    const int32_t sid = EngineConnect(h, raw.Port());
    *peer = AcceptRaw(raw);
    EXPECT_GE(*peer, 0);
    EXPECT_TRUE(WriteRaw(*peer, "!"));
    EXPECT_TRUE(h->WaitBytes(sid, 1));
    return sid;
  }

  // The send-queue-full result as each back end reports it.
  int32_t QueueFull() const { return Iocp() ? orb::kNESendQueueFull : orb::kNEFailed; }

  // Sends all of data through the engine, retrying while the queue is full.
  bool EngineSendAll(int32_t sid, const std::string& data, size_t chunk = 1000) {
    size_t done = 0;
    while (done < data.size()) {
      const int32_t n = static_cast<int32_t>(std::min(chunk, data.size() - done));
      const int32_t rc = engine->Send(sid, data.data() + done, n);
      if (rc == QueueFull()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (rc != 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // How many more sockets can be created now: creates them until refused,
  // then closes them and waits for their release. Shows ids left in use.
  int FreeCapacity() {
    HandlerRef probe = NewHandler();
    std::vector<int32_t> sids;
    for (int32_t sid; (sid = engine->CreateSocket(probe)) >= 0;) sids.push_back(sid);
    for (int32_t sid : sids) engine->Close(sid);
    EXPECT_TRUE(WaitUntil([&] { return probe->TotalCloses() == sids.size(); }));
    return static_cast<int>(sids.size());
  }

  // Ids closed a moment ago come back when the housekeeping thread has
  // released them: true once the capacity is n.
  bool CapacityBecomes(int n) {
    int last = -1;
    for (int i = 0; i < 50 && last != n; ++i) last = FreeCapacity();
    EXPECT_EQ(n, last);
    return last == n;
  }

  std::unique_ptr<DNetEngine> engine;
  HandlerRef handler;
};

// Hooks run on the engine's threads and use the test body's locals, but
// TearDown stops the engine only after those locals are gone: a thread let
// through a gate and not yet out of it, or a hook still running when an
// ASSERT returns early, would then use dead stack (and wait for ever on a
// gate's lock there, so that the stop never ends). Declared after the last
// local a hook uses, this opens the given gates, so that no engine thread
// is left waiting at one, and stops the engine, by every way out of the
// body; TearDown's stop then has nothing left to do.
class StopEngineAtExit {
 public:
  StopEngineAtExit(std::unique_ptr<DNetEngine>& engine, std::initializer_list<Gate*> gates = {})
      : m_engine(engine), m_gates(gates) {}
  template <size_t N>
  StopEngineAtExit(std::unique_ptr<DNetEngine>& engine, Gate (&gates)[N]) : m_engine(engine) {
    for (Gate& gate : gates) m_gates.push_back(&gate);
  }
  ~StopEngineAtExit() {
    for (Gate* gate : m_gates) gate->Open();
    if (m_engine) m_engine->Stop();
  }
  StopEngineAtExit(const StopEngineAtExit&) = delete;
  StopEngineAtExit& operator=(const StopEngineAtExit&) = delete;

 private:
  std::unique_ptr<DNetEngine>& m_engine;
  std::vector<Gate*> m_gates;
};

// The table every behavioural test runs over.
inline const int32_t kBothBackEnds[] = {DNetEngine::kModeIocp, DNetEngine::kModeSelect};

inline std::string BackEndName(const ::testing::TestParamInfo<int32_t>& info) {
  return info.param == DNetEngine::kModeIocp ? "CompletionPort" : "Select";
}

// Bytes of a repeatable pseudo-random pattern.
inline std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

}  // namespace netest
