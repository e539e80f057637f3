// The select back end (built, not run by the system: the engine runs the
// completion-port back end). Select threads share one readiness pass: one
// thread at a time rebuilds the watched set and waits on it, and the
// threads then walk its results, each leaving the shared lock before it
// flushes a socket or calls a handler. A socket whose handler call runs
// on one thread is read ahead by the others into its record's queues.
// Readiness comes from poll: a Linux fd_set ends at descriptor 1023.
//
// Lock order: select lock, then id lock, then interest lock.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/d_runner.h"
#include "netengine/d_ne_socket_select.h"
#include "netengine/d_net_engine_backend.h"

namespace orb {

class DNetEngineSelect : public DNetEngineBackend {
 public:
  static constexpr int32_t kSelectTimeoutMs = 30;

  DNetEngineSelect();
  ~DNetEngineSelect() override;

  int32_t Start(int32_t maxSockets, int32_t threads) override;
  int32_t Stop() override;
  int32_t CreateSocket(DRef<DSocketHandler> handler, int32_t* error) override;
  int32_t Close(int32_t sid) override;
  // Every operation returns -1 for an id without a record.
  int32_t Listen(int32_t sid, const char* host, int32_t port) override;
  int32_t Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) override;
  int32_t OpenUdp(int32_t sid, const char* localHost, int32_t localPort, const char* remoteHost,
                  int32_t remotePort) override;
  // Every failure, a full send queue included, is -1.
  int32_t Send(int32_t sid, const char* data, int32_t length) override;
  int32_t SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                 int32_t port) override;

 private:
  using Runner = DRunner<DNetEngineSelect>;
  using Interest = std::map<int32_t, platform::SocketHandle>;

  // A socket that took part in the last wait, with its place in m_pollSet.
  struct Watched {
    int32_t sid;
    platform::SocketHandle socket;
    size_t entry;
  };

  // One step of a select thread: 1 when it waited or handled results
  // (called again at once), 0 when nothing is watched or the wait failed
  // (the runner sleeps 10 ms).
  int32_t SelectStep(DThread* runner);
  // Empties the interests, the watched set and its results.
  void ForgetWatched();
  // Select lock held. False when nothing is watched or the wait failed.
  bool PrepareWait();
  int16_t ReadyOf(const Watched& w) const { return m_pollSet[w.entry].revents; }
  void HandleConnectResults();
  // The id lock of a watched socket with its record when it is still the
  // one watched and not closing; else a guard without a record or a lock.
  SidLock LockLive(const Watched& w);
  // Takes the listener's held id lock; it leaves by every way out.
  void AcceptPath(SidLock listenLock);
  // Takes the held id lock of a socket in state 5 or 7; it leaves by every
  // way out.
  void ReceivePath(SidLock lock);
  void AddInterest(Interest& interest, int32_t sid, platform::SocketHandle s);
  void RemoveInterest(Interest& interest, int32_t sid);
  static DNESocketSelect* AsSelect(const SidLock& lock) {
    return static_cast<DNESocketSelect*>(lock.Record());
  }
  static void Log(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::vector<std::unique_ptr<Runner>> m_runners;
  DCriticalSection m_interestLock;  // guards the three interests
  Interest m_readInterest;
  Interest m_writeInterest;
  Interest m_connectInterest;
  DCriticalSection m_selectLock;  // guards everything below
  std::vector<platform::SocketPollEntry> m_pollSet;
  std::vector<Watched> m_readResults;
  std::vector<Watched> m_writeResults;
  std::vector<Watched> m_connectResults;
  size_t m_readPos = 0;
  size_t m_writePos = 0;
  size_t m_connectPos = 0;
};

}  // namespace orb
