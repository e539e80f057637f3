// A completion port over epoll: the model the socket engine is written for.
// An operation is started on a socket (receive, send, accept, connect,
// disconnect) and completes later, exactly once, with its byte count or its
// error, handed out by Wait to one of the threads waiting on the port. A
// socket closed through CloseSocket fails its started operations with
// kWsaOperationAborted, as Windows does when a socket is closed under them,
// so the owner's bookkeeping that depends on those failures still runs.
//
// Sockets are known by a key (the engine's socket id), never by descriptor:
// Linux hands a closed descriptor out again at once, and a late event for the
// old socket must not reach the new one.
//
// At most one receive-side operation (receive or accept) and one send-side
// operation (send or connect) are started per socket at a time. Readiness is
// edge-triggered and remembered per socket, so an operation started on a
// socket known to be ready is tried at once: a stream whose reads drain it
// costs no re-arming, and a burst of datagrams one receive call each.
//
// The waiters take turns: one of them (the leader) sits in epoll_wait and
// completes what it fetched itself, returning one completion from its own
// Wait; what is left of the batch waits for the next waiter to come, most
// often the same thread back from its handler. No completion is handed from
// one thread to another that has to be woken, unless it waits alone: a
// sleeping waiter is woken at once for what is posted or started outside a
// wait, and the standby among them takes over work nobody came for during a
// tick (kStandbyTick), so a long handler holds back nothing else longer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/socket.h"

namespace platform {

enum CompletionKind : int32_t {
  kCompletionNone = 0,
  kCompletionRecv,
  kCompletionSend,
  kCompletionAccept,
  kCompletionConnect,
  kCompletionDisconnect,
  kCompletionPacket,
};

// One started operation; owners derive their own record from it (it plays the
// part of OVERLAPPED). The owner keeps it until a Start call succeeds, the
// port holds it until Wait hands it back, then the owner has it again. A
// failed Start leaves it with the owner.
struct CompletionOperation {
  CompletionKind kind = kCompletionNone;  // written by the Start call
  // Receive: where the bytes go. Send: the bytes. Not copied; they must stay
  // valid until the completion.
  uint8_t* buffer = nullptr;
  int32_t length = 0;
  // Receive on a datagram socket: the sender. Accept: the peer. Send on a
  // datagram socket: the destination when its length is positive.
  SocketAddress address{};
  // Accept: the new socket (non-blocking), owned by the owner from the
  // completion on; kInvalidSocket otherwise.
  SocketHandle accepted = kInvalidSocket;
};

struct Completion {
  uint32_t key = 0;
  CompletionOperation* op = nullptr;
  int32_t bytes = 0;
  // 0, or the Windows Sockets number of the failure: kWsaOperationAborted for
  // an operation cancelled by CloseSocket or Close, kWsaEMsgSize for a
  // datagram longer than the buffer (the buffer then holds its start).
  int32_t error = 0;
};

class CompletionPort {
 public:
  enum WaitResult : int32_t { kWaitClosed = -1, kWaitTimedOut = 0, kWaitCompleted = 1 };

  // A thread that serves the port for good (a worker) makes one on its
  // stack and waits with it: an operation that this thread starts and that
  // completes at once is handed to this thread's next Wait without waking
  // another thread. Whatever it still holds when it goes is passed to the
  // others.
  class Waiter {
   public:
    explicit Waiter(CompletionPort& port);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

   private:
    friend class CompletionPort;
    static constexpr int kBatch = 32;
    // Completions in a row taken from the hand-off before the shared queue
    // gets a turn.
    static constexpr int kHandOffRun = 16;

    CompletionPort& m_port;
    Waiter* m_previous;
    std::deque<Completion> m_handOff;
    int m_handOffRun = 0;
  };

  // While one lives on a thread, that thread's waiter takes no hand-off:
  // what the thread starts meanwhile (a handler, which may run for long,
  // sending on another socket) completes through the shared queue, where
  // the other waiters serve it.
  class OutsideWait {
   public:
    OutsideWait();
    ~OutsideWait();
    OutsideWait(const OutsideWait&) = delete;
    OutsideWait& operator=(const OutsideWait&) = delete;

   private:
    Waiter* m_saved;
  };

  CompletionPort();
  // Closes the port and every socket still associated with it.
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  // Owner, before any other call: a port for the keys 0 .. max_keys - 1.
  // 0, or the negated error; -kWsaEInval when already created.
  int32_t Create(int32_t max_keys);
  // Any thread. Cancels every started operation (each completes with
  // kWsaOperationAborted) and makes every Wait return: the queued completions
  // first, then kWaitClosed. Sockets stay associated until CloseSocket or the
  // destructor; no operation can be started any more.
  void Close();
  bool IsOpen() const { return m_open.load(std::memory_order_acquire); }

  // Any thread. Ties a socket to a free key; the port owns it from now on
  // and closes it in CloseSocket. datagram selects the receive and send of
  // datagrams. 0, or -kWsaENotSock (key out of range) / -kWsaEInval (key
  // taken, or the port not open).
  int32_t Associate(SocketHandle s, uint32_t key, bool datagram);
  // Any thread. Cancels the key's started operations, removes the socket and
  // closes it; the key is free again. 0, or -kWsaENotSock without a socket.
  int32_t CloseSocket(uint32_t key);
  // The socket of a key, or kInvalidSocket. For socket calls that need no
  // completion (getsockname, an immediate send); the key must stay
  // associated while the caller uses it.
  SocketHandle SocketOf(uint32_t key);

  // Any thread. 0 when started; otherwise the negated error and the
  // operation stays with the caller: -kWsaENotSock (no socket for the key),
  // -kWsaEAlready (an operation of that side is already started),
  // -kWsaOperationAborted (the port is closed), or the connect's own error.
  int32_t StartRecv(uint32_t key, CompletionOperation* op);
  int32_t StartSend(uint32_t key, CompletionOperation* op);
  int32_t StartAccept(uint32_t key, CompletionOperation* op);
  // A connect that succeeds, or is refused, at once still completes through
  // Wait; only failures of the call itself are returned.
  int32_t StartConnect(uint32_t key, const SocketAddress& to, CompletionOperation* op);
  // Shuts both directions down; completes through Wait.
  int32_t StartDisconnect(uint32_t key, CompletionOperation* op);
  // Any thread. Queues a completion of kind kCompletionPacket with the given
  // key and bytes (the key need not have a socket). 0, or
  // -kWsaOperationAborted when the port is not open.
  int32_t Post(uint32_t key, int32_t bytes, CompletionOperation* op);

  // Any number of threads at once. Waits up to timeout_ms (-1: no limit)
  // for one completion. kWaitCompleted with *out filled, kWaitTimedOut, or
  // kWaitClosed once the port is closed and nothing is left to hand out.
  // waiter, when given, must be the calling thread's own. With timeout_ms 0
  // the readiness is polled once, unless another waiter leads.
  int32_t Wait(Completion* out, int32_t timeout_ms, Waiter* waiter = nullptr);

 private:
  struct Slot;
  struct Fetched {
    uint64_t data;
    uint32_t events;
  };
  using Lock = std::unique_lock<std::mutex>;

  // Queues a completion and wakes a sleeping waiter for it (the leader
  // through the eventfd when nobody else sleeps).
  void Enqueue(const Completion& c);
  // To the calling thread's waiter when it has one for this port, else to
  // the shared queue.
  void Deliver(const Completion& c);
  void KickLeader();
  int32_t StartOn(uint32_t key, CompletionOperation* op, CompletionKind kind);
  // Slot lock held: tries the started operations whose side is ready;
  // returns the number of completions written to out (at most 2).
  int Progress(Slot& slot, uint32_t key, Completion* out);
  int TryStarted(Slot& slot, uint32_t key, Completion* out);
  // Handles one readiness event; the number of completions written to out
  // (at most 2).
  int HandleEvent(uint64_t data, uint32_t events, Completion* out);
  // m_lock held (released while an event is handled): one completion for
  // the caller from its own hand-off, the queue or the fetched readiness;
  // false when none is ready.
  bool TakeReady(Lock& lock, Completion* out, Waiter* waiter);
  // m_lock held: the caller leaves Wait with a completion. Leadership is
  // given up and what the waiter still holds goes to the shared queue; no
  // one is woken for either: the thread is usually back before long, and
  // the standby covers it when it is not.
  void Leave(Waiter* waiter, bool leader);
  // m_lock held: the leader goes; an idle standby starts watching again.
  void Vacate();
  // What the standby looks at, each tick.
  struct Sight {
    bool leader = false;
    uint64_t turns = 0;
    size_t queued = 0;
    size_t fetched = 0;
    uint64_t queueTaken = 0;
    uint64_t fetchedTaken = 0;
  };
  // m_lock held.
  Sight Look() const;
  // Work that was there at the last tick is still there, or no waiter led
  // since.
  static bool LeftAlone(const Sight& before, const Sight& now);
  // m_lock held: sleeps as a follower until woken for a completion, until
  // the standby sees work left alone for a whole tick, the port closes, or
  // the deadline passes.
  void Follow(Lock& lock, bool timed, std::chrono::steady_clock::time_point deadline);
  bool WorkQueued() const { return !m_queue.empty() || !m_fetched.empty(); }
  void ConsumeWake();
  // Takes the slot's started operations as cancelled completions; slot lock held.
  int TakeCancelled(Slot& slot, uint32_t key, Completion* out);

  int m_epoll = -1;
  // The eventfd's event data: no key and generation make it.
  static constexpr uint64_t kWakeData = ~0ull;
  int m_wake = -1;  // eventfd: wakes the leader out of epoll_wait
  int32_t m_maxKeys = 0;
  std::unique_ptr<Slot[]> m_slots;
  std::atomic<bool> m_open{false};

  // Leader and followers. At most one waiter (the leader) sits in
  // epoll_wait; it takes the readiness it fetched, completes one operation
  // and returns it itself. The readiness and completions it leaves go to
  // m_fetched and m_queue, where the next waiter to come (usually the same
  // thread, back from its handler) takes them; nobody is woken for them,
  // and while the leader is away events wait in the kernel, as for a
  // single-threaded loop. The others sleep on a condition: woken at once
  // for what another thread queues (Post, what is started outside a wait,
  // Close), and one of them, the standby, wakes each tick and takes over
  // work (the queue, or leadership) left alone during a whole tick: a
  // handler that runs for long holds nothing else back longer than that,
  // and a backlog that lasts draws one more waiter in each tick. With the
  // port idle for a whole tick the standby sleeps untimed until a leader
  // goes again.
  static constexpr std::chrono::microseconds kStandbyTick{1000};
  std::mutex m_lock;
  std::deque<Completion> m_queue;  // guarded by m_lock
  // Readiness fetched and not yet handled. Shared, so that a waiter busy
  // with one completion never holds back another socket's. Guarded by m_lock.
  std::deque<Fetched> m_fetched;
  bool m_leader = false;    // a waiter leads (guarded by m_lock)
  bool m_inEpoll = false;   // the leader sits in epoll_wait (guarded by m_lock)
  uint64_t m_leaderTurns = 0;  // leaderships taken (guarded by m_lock)
  // Taken from m_queue and m_fetched so far (guarded by m_lock).
  uint64_t m_queueTaken = 0;
  uint64_t m_fetchedTaken = 0;
  int32_t m_followers = 0;    // sleeping followers, the standby included
  int32_t m_wakeups = 0;      // followers woken for queued completions
  bool m_hasStandby = false;  // guarded by m_lock
  bool m_standbyIdle = false;  // the standby sleeps untimed (guarded by m_lock)
  std::condition_variable m_followerCv;
  std::condition_variable m_standbyCv;
};

}  // namespace platform
