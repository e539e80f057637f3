// The machinery both back ends of the socket engine share: the table of
// socket ids with one lock per id, the first-in first-out free ids, the
// sorted delayed closes, the release queue and the housekeeping thread that
// runs the delayed closes, deletes closed records and calls OnClose.
//
// Lock order: an id lock, then the free-id lock or the housekeeping lock
// (both leaves). A listener's id lock may be held while the id reserved for
// its next connection is locked, never the reverse; otherwise no two id
// locks are held at once. No engine lock is held while a handler runs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/d_event.h"
#include "base/d_runner.h"
#include "base/d_scoped_lock.h"
#include "netengine/d_ne_socket.h"

namespace orb {

// Result codes of the engine; 0 is success, otherwise one of these or a
// negated Windows Sockets number.
constexpr int32_t kNEFailed = -1;
constexpr int32_t kNEWrongState = -10000000;
// The ports a connect may name.
constexpr int32_t kNEMinPort = 1;
constexpr int32_t kNEMaxPort = 65535;
constexpr int32_t kNENoSocket = -14000000;
constexpr int32_t kNENoFreeId = -15000000;
constexpr int32_t kNESendQueueFull = -16000000;

class DNetEngineBackend {
 public:
  // Ids beyond maxSockets that are kept free, so that a released id comes
  // back only after 2048 other allocations: a late completion naming an old
  // id finds it free, not given to a new socket.
  static constexpr int32_t kSpareIds = 2048;
  static constexpr int32_t kMaxSendLimit = 4194304;

  DNetEngineBackend();
  // Runs the base Stop when the housekeeping thread still runs.
  virtual ~DNetEngineBackend();
  DNetEngineBackend(const DNetEngineBackend&) = delete;
  DNetEngineBackend& operator=(const DNetEngineBackend&) = delete;

  // Owner. maxSockets + 2048 ids, all free, and the housekeeping thread.
  // 0; -1 when already started or the thread cannot start.
  virtual int32_t Start(int32_t maxSockets, int32_t threads);
  // Owner. Ends the housekeeping thread and finishes every remaining record
  // on the calling thread (one OnClose each). 0.
  virtual int32_t Stop();
  // Any thread. A record in state 1 with a reference on handler (may be
  // null). The id, or -1 with *error = -15000000 when no id is free.
  virtual int32_t CreateSocket(DRef<DSocketHandler> handler, int32_t* error) = 0;
  // Any thread. -1 for an id without a record; else CloseLocked and 0. The
  // record goes when the housekeeping thread has released it.
  virtual int32_t Close(int32_t sid);
  virtual int32_t Listen(int32_t sid, const char* host, int32_t port) = 0;
  // An unfinished connect is closed after timeoutMs.
  virtual int32_t Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) = 0;
  virtual int32_t OpenUdp(int32_t sid, const char* localHost, int32_t localPort,
                          const char* remoteHost, int32_t remotePort) = 0;
  virtual int32_t Send(int32_t sid, const char* data, int32_t length) = 0;
  virtual int32_t SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                         int32_t port) = 0;
  // Any thread. Limit of the bytes a socket may hold for sending, 1 ..
  // 4194304. -14000000 without a record; -1 out of range, or below the
  // bytes held now (nothing changes then); 0.
  virtual int32_t SetSendBufferLimit(int32_t sid, int32_t bytes);
  // Any thread. TCP keep-alive of a stream socket, from now on or from its
  // creation by Connect. -14000000 without a record; 0.
  int32_t SetKeepAlive(int32_t sid, bool on);
  // Any thread. Local and peer address of a socket as numeric text (buffers
  // of hostSize bytes; 46 hold any) and ports. -14000000 without a record,
  // -1 when an address cannot be read.
  int32_t GetSocketAddress(int32_t sid, char* localHost, int32_t localHostSize,
                           int32_t* localPort, char* peerHost, int32_t peerHostSize,
                           int32_t* peerPort);

  // Datagrams longer than a receive buffer, dropped and counted.
  int32_t GetDroppedDatagrams() const { return m_droppedDatagrams.load(); }
  int32_t TableSize() const { return static_cast<int32_t>(m_table.size()); }

  // Helpers of the back ends and their records.

  // Gives the record a free id and stores it. The id, or -1 when taking one
  // would leave fewer than 2048 free (the record is then still the caller's).
  int32_t AllocSid(std::unique_ptr<DNESocket>* record);
  // Holds the id lock of sid for its scope (an id outside the table: no
  // lock and no record), with the record under that id or null. The way in
  // for every call on one id. The guard moves: a step that goes on with a
  // held lock takes the guard, and the lock leaves with the last owner of
  // it, exactly once.
  class SidLock {
   public:
    SidLock(DNetEngineBackend& backend, int32_t sid)
        : m_backend(&backend), m_sid(sid), m_record(backend.LockSid(sid)) {}
    ~SidLock() { Unlock(); }
    SidLock(const SidLock&) = delete;
    SidLock& operator=(const SidLock&) = delete;
    SidLock(SidLock&& other) noexcept
        : m_backend(other.m_backend), m_sid(other.m_sid), m_record(other.m_record),
          m_held(other.m_held) {
      other.m_held = false;
      other.m_record = nullptr;
    }
    // Leaves what this guard holds, then holds what other held.
    SidLock& operator=(SidLock&& other) noexcept {
      if (this != &other) {
        Unlock();
        m_backend = other.m_backend;
        m_sid = other.m_sid;
        m_record = other.m_record;
        m_held = other.m_held;
        other.m_held = false;
        other.m_record = nullptr;
      }
      return *this;
    }

    DNESocket* Record() const { return m_record; }
    int32_t Sid() const { return m_sid; }
    // Leaves the lock before the scope ends (nothing more may touch the
    // record).
    void Unlock() {
      if (m_held) m_backend->UnlockSid(m_sid);
      m_held = false;
      m_record = nullptr;
    }
    // The lock goes to a step that leaves it itself (FinishSid).
    int32_t HandOver() {
      m_held = false;
      m_record = nullptr;
      return m_sid;
    }

   private:
    DNetEngineBackend* m_backend;
    int32_t m_sid;
    DNESocket* m_record;
    bool m_held = true;
  };
  // Tests and diagnostics. True when another thread holds the id lock of
  // sid at this moment (false for an id outside the table).
  bool SidLockedElsewhere(int32_t sid);

  // Takes the id lock of an id inside the table and returns its record (or
  // null; the lock stays taken either way). Outside the table: null, no lock.
  // (The analysis cannot name a lock chosen by id: these two are the
  // hand-checked pair beneath the scoped guard.)
  DNESocket* LockSid(int32_t sid) QOVRA_NO_THREAD_SAFETY_ANALYSIS;
  void UnlockSid(int32_t sid) QOVRA_NO_THREAD_SAFETY_ANALYSIS;
  // Id lock held. Closes the OS socket, then by state: 9, 10 nothing more;
  // 3, 6, 8 become 9 (the delivering thread finishes); 4 drops its delayed
  // close; all others become 10 and the id is released. 0.
  int32_t CloseLocked(DNESocket* record, int32_t sid);
  // Queues the id for the housekeeping thread.
  void ReleaseSid(int32_t sid);
  // Id lock held; leaves it. Deletes the record, calls OnClose(sid, 0) and
  // returns the id to the back of the free ids.
  void FinishSid(int32_t sid);
  // Closes sid timeoutMs from now, unless removed first.
  void AddDelayedClose(int32_t sid, int32_t timeoutMs);
  void RemoveDelayedClose(int32_t sid);
  void CountDroppedDatagram() { ++m_droppedDatagrams; }

 protected:
  // CreateSocket's common part for a record of the back end's kind.
  int32_t CreateSocketRecord(std::unique_ptr<DNESocket> record, int32_t* error);

 private:
  struct DelayedClose {
    uint32_t deadline;  // the wrapping millisecond clock
    int32_t sid;
  };

  int32_t HousekeepingLoop(DThread* runner);
  // Runs the due delayed closes; the time until the next one, or -1.
  int32_t RunDelayedCloses();
  void FinishReleased();
  bool HousekeepingRunning() const { return m_housekeeping.GetState() != DThread::kIdle; }

  DRunner<DNetEngineBackend> m_housekeeping;
  // Entry i written under id lock i; the vector itself changes only while
  // stopped.
  std::vector<std::unique_ptr<DNESocket>> m_table;
  std::unique_ptr<DCriticalSection[]> m_idLocks;
  DCriticalSection m_freeLock;
  std::deque<int32_t> m_freeIds QOVRA_GUARDED_BY(m_freeLock);
  // Its lock guards m_delayedCloses and m_releaseQueue.
  DEvent m_housekeepingEvent;
  std::deque<DelayedClose> m_delayedCloses;  // sorted by deadline
  std::deque<int32_t> m_releaseQueue;
  std::atomic<int32_t> m_droppedDatagrams{0};
};

}  // namespace orb
