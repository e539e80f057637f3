/*
 * Runs the sockets from a pool of threads that repeat SelectStep over one shared poll result.
 * PrepareWait turns the three interest maps into a poll set and three result lists, and the
 * threads take entries off these lists by advancing shared positions under the select lock. Public
 * calls work on a record under its id lock and edit the interests, which steer later waits. A
 * result may be out of date when it is taken, so it is checked against its record again under the
 * id lock. Handler calls run without locks: the record's state marks the call, and is read afresh
 * afterwards.
 */
#include "netengine/d_net_engine_select.h"

#include <cstdarg>
#include <unordered_map>

#include "base/d_logger.h"

namespace orb {

namespace {

constexpr char kLogFile[] = "DNetEngineSelect.cpp";
constexpr char kLogModule[] = "orb";

// Poll reports errors and hang-ups even when they were not asked for. They are part of both masks
// below, so a broken socket is not skipped as "not ready" but reaches the flush, read or connect
// check that ends it.
constexpr int16_t kFailed = platform::kPollErr | platform::kPollHup;
constexpr int16_t kWritable = platform::kPollOut | kFailed;
constexpr int16_t kReadable = platform::kPollIn | kFailed;

}  // namespace

DNetEngineSelect::DNetEngineSelect() = default;

// The qualified call stops and destroys the runners while the locks and lists they use still
// exist. After an explicit Stop, m_runners is empty and it returns at once.
DNetEngineSelect::~DNetEngineSelect() { DNetEngineSelect::Stop(); }

void DNetEngineSelect::Log(int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DLogger::Core().LogV(kLogFile, line, kLogModule, kLogError, format, args);
  va_end(args);
}

int32_t DNetEngineSelect::Start(int32_t maxSockets, int32_t threads) {
  // With runners present the first operand is already true, so a second Start fails without
  // starting the base again.
  if (!m_runners.empty() || DNetEngineBackend::Start(maxSockets, threads) < 0) return kNEFailed;
  ForgetWatched();
  {
    DScopedLock lock(m_selectLock);
    m_pollSet.reserve(static_cast<size_t>(TableSize()));
  }
  for (int32_t i = 0; i < threads; ++i) {
    m_runners.push_back(std::make_unique<Runner>(this, &DNetEngineSelect::SelectStep,
                                                 Runner::kModeLoop));
    m_runners.back()->Start();
  }
  return 0;
}

int32_t DNetEngineSelect::Stop() {
  if (m_runners.empty()) return 0;
  // Every runner is told to stop before the first one is stopped, so the later ones do not go on
  // taking new steps while they wait their turn.
  for (std::unique_ptr<Runner>& runner : m_runners) runner->SignalStop();
  for (std::unique_ptr<Runner>& runner : m_runners) runner->Stop();
  m_runners.clear();
  ForgetWatched();
  return DNetEngineBackend::Stop();
}

void DNetEngineSelect::ForgetWatched() {
  {
    DScopedLock lock(m_selectLock);
    m_pollSet.clear();
    m_readResults.clear();
    m_writeResults.clear();
    m_connectResults.clear();
    m_readPos = m_writePos = m_connectPos = 0;
  }
  DScopedLock lock(m_interestLock);
  m_readInterest.clear();
  m_writeInterest.clear();
  m_connectInterest.clear();
}

int32_t DNetEngineSelect::CreateSocket(DRef<DSocketHandler> handler, int32_t* error) {
  // Every record made here is a DNESocketSelect, which is what the static casts in AsSelect,
  // Connect and Send rely on.
  return CreateSocketRecord(std::make_unique<DNESocketSelect>(std::move(handler), this), error);
}

void DNetEngineSelect::AddInterest(Interest& interest, int32_t sid, platform::SocketHandle s) {
  // Keyed by id, so adding an id again replaces its descriptor. A poll already running does not
  // notice the change; it counts from the next PrepareWait.
  DScopedLock lock(m_interestLock);
  interest[sid] = s;
}

void DNetEngineSelect::RemoveInterest(Interest& interest, int32_t sid) {
  DScopedLock lock(m_interestLock);
  interest.erase(sid);
}

int32_t DNetEngineSelect::Close(int32_t sid) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNEFailed;
  // Noted before CloseLocked, so the answer does not depend on what that does to the record's
  // socket.
  const bool hadSocket = record->m_socket != platform::kInvalidSocket;
  CloseLocked(record, sid);
  lock.Unlock();
  if (hadSocket) {
    DScopedLock lock(m_interestLock);
    m_readInterest.erase(sid);
    m_writeInterest.erase(sid);
    m_connectInterest.erase(sid);
  }
  return 0;
}

int32_t DNetEngineSelect::Listen(int32_t sid, const char* host, int32_t port) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNEFailed;
  const int32_t rc = record->Listen(host, port);
  // Added with the id lock still held: a Close of this id has to wait, so it erases the interest
  // after it was added and leaves no stale entry behind.
  if (rc == 0) AddInterest(m_readInterest, sid, record->m_socket);
  return rc;
}

int32_t DNetEngineSelect::Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) {
  SidLock lock(*this, sid);
  auto* record = static_cast<DNESocketSelect*>(lock.Record());
  if (record == nullptr) return kNEFailed;
  const int32_t rc = record->Connect(host, port);
  if (rc == DNESocketSelect::kConnectFailedAtOnce) {
    CloseLocked(record, sid);  // reported as for any failed connect: OnClose
    return 0;
  }
  // Still in progress: the outcome will show as writability, and the delayed close limits the
  // wait. HandleConnectResults undoes both on success. A connect that finished at once needs
  // neither and is watched for reading straight away.
  if (rc == 0 && record->m_state == kNESockConnecting) {
    AddInterest(m_connectInterest, sid, record->m_socket);
    AddDelayedClose(sid, timeoutMs);
  } else if (rc == 0) {
    AddInterest(m_readInterest, sid, record->m_socket);
  }
  return rc;
}

int32_t DNetEngineSelect::OpenUdp(int32_t sid, const char* localHost, int32_t localPort,
                                  const char* remoteHost, int32_t remotePort) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNEFailed;
  const int32_t rc = record->OpenUdp(localHost, localPort, remoteHost, remotePort);
  // Unconnected UDP gets no ICMP errors on Linux: nothing to switch off.
  if (rc == 0) AddInterest(m_readInterest, sid, record->m_socket);
  return rc;
}

int32_t DNetEngineSelect::Send(int32_t sid, const char* data, int32_t length) {
  SidLock lock(*this, sid);
  auto* record = static_cast<DNESocketSelect*>(lock.Record());
  if (record == nullptr) return kNEFailed;
  // Only the step from empty to filled adds the write interest. If one Send leaves 40 bytes
  // queued, the interest is added; a second Send finds the queue filled and leaves the map alone,
  // because SelectStep removes the interest only once the queue has drained.
  const bool wasEmpty = record->m_sendQueue.empty();
  if (record->Send(data, length) < 0) return kNEFailed;
  if (wasEmpty && !record->m_sendQueue.empty()) {
    AddInterest(m_writeInterest, sid, record->m_socket);
  }
  return 0;
}

int32_t DNetEngineSelect::SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                                 int32_t port) {
  SidLock lock(*this, sid);
  auto* record = static_cast<DNESocketSelect*>(lock.Record());
  return record == nullptr ? kNEFailed : record->SendTo(data, length, host, port);
}

// Discards the results of the last wait, so it may run only when all three positions have reached
// the end of their lists, as SelectStep checks.
bool DNetEngineSelect::PrepareWait() {
  m_pollSet.clear();
  m_readResults.clear();
  m_writeResults.clear();
  m_connectResults.clear();
  m_readPos = m_writePos = m_connectPos = 0;
  // One poll entry per socket, however many interests name it.
  std::unordered_map<platform::SocketHandle, size_t> entries;
  // Descriptor 12 wanted for both writing and reading gets one entry with both event bits, and its
  // two Watched items carry the same index. An index stays valid when push_back moves the entries;
  // a pointer would not.
  auto watch = [&](const Interest& interest, int16_t events, std::vector<Watched>* results) {
    for (const auto& [sid, s] : interest) {
      auto [it, added] = entries.emplace(s, m_pollSet.size());
      if (added) m_pollSet.push_back(platform::SocketPollEntry{s, 0, 0});
      m_pollSet[it->second].events |= events;
      results->push_back(Watched{sid, s, it->second});
    }
  };
  {
    // Held only while the maps are copied, not during the poll, so other threads can change
    // interests while this one waits.
    DScopedLock lock(m_interestLock);
    watch(m_writeInterest, platform::kPollOut, &m_writeResults);
    watch(m_readInterest, platform::kPollIn, &m_readResults);
    watch(m_connectInterest, platform::kPollOut, &m_connectResults);
  }
  // Nothing watched: idle at once rather than sleep in the wait.
  if (m_pollSet.empty()) return false;
  // Only a negative result is a failure. When nothing is ready the lists are still walked, each
  // entry is skipped and the step returns 1.
  return platform::SocketPoll(m_pollSet.data(), static_cast<int32_t>(m_pollSet.size()),
                              kSelectTimeoutMs) >= 0;
}

DNetEngineBackend::SidLock DNetEngineSelect::LockLive(const Watched& w) {
  SidLock lock(*this, w.sid);
  const DNESocket* record = lock.Record();
  // Keyed by id: a descriptor closed and given out again belongs to
  // another record by now.
  if (record == nullptr || record->m_state == kNESockClosing ||
      record->m_state == kNESockClosed || record->m_socket != w.socket) {
    lock.Unlock();
  }
  return lock;
}

void DNetEngineSelect::HandleConnectResults() {
  while (m_connectPos < m_connectResults.size()) {
    const Watched w = m_connectResults[m_connectPos++];
    const int16_t ready = ReadyOf(w);
    if ((ready & kWritable) == 0) continue;
    SidLock lock(*this, w.sid);
    DNESocketSelect* record = AsSelect(lock);
    // Passes over a socket that was closed or timed out since the poll. The descriptor is compared
    // too, as the id may belong to a new record by now.
    if (record == nullptr || record->m_state != kNESockConnecting || record->m_socket != w.socket) {
      continue;
    }
    // Linux reports a failed connect as writable: the pending error tells.
    int32_t pending = -1;
    bool failed = platform::SocketGetOption(w.socket, platform::kSocketError, &pending) != 0 ||
                  pending != 0 || (ready & platform::kPollErr) != 0;
    // Bytes queued while the connect was under way go out first; an error here is treated as a
    // failed connect.
    if (!failed && !record->m_sendQueue.empty() && record->FlushSendQueue() < 0) failed = true;
    if (failed) {
      lock.Unlock();
      Close(w.sid);
      continue;
    }
    {
      DScopedLock interestLock(m_interestLock);
      m_readInterest[w.sid] = w.socket;
      // Needed after a partial flush: Send would not add the interest, since it finds the queue
      // already filled.
      if (!record->m_sendQueue.empty()) m_writeInterest[w.sid] = w.socket;
      m_connectInterest.erase(w.sid);
    }
    // Cancels the time-out set in Connect, which would otherwise close the established connection.
    RemoveDelayedClose(w.sid);
    record->m_state = kNESockConnected;
  }
}

int32_t DNetEngineSelect::SelectStep(DThread* /*runner*/) {
  m_selectLock.Enter();
  // A new wait starts only when all three lists are used up; otherwise this thread carries on
  // where the last one left off. If that one took write entry 0 and left m_writePos at 1, this one
  // begins with entry 1. Positions advance under the select lock, so no entry is taken twice.
  if (m_readPos >= m_readResults.size() && m_writePos >= m_writeResults.size() &&
      m_connectPos >= m_connectResults.size() && !PrepareWait()) {
    m_selectLock.Leave();
    return 0;
  }
  // Must come before the write loop. A socket with bytes queued during its connect can be in both
  // lists, and the write loop would close it as being in a wrong state if it were still
  // connecting.
  HandleConnectResults();

  while (m_writePos < m_writeResults.size()) {
    const Watched w = m_writeResults[m_writePos++];
    if ((ReadyOf(w) & kWritable) == 0) continue;
    SidLock lock = LockLive(w);
    DNESocketSelect* record = AsSelect(lock);
    if (record == nullptr) continue;
    const int32_t state = record->m_state;
    if (state == kNESockConnected || state == kNESockDelivering) {
      // From here another thread may rebuild the lists, which is why w is a copy. The id lock
      // still protects the record during the flush.
      m_selectLock.Leave();
      if (record->FlushSendQueue() < 0) {
        lock.Unlock();
        Close(w.sid);
        return 1;
      }
      // Done under the id lock, so no Send can fill the queue between the check and the removal
      // and be left without a write interest.
      if (record->m_sendQueue.empty()) RemoveInterest(m_writeInterest, w.sid);
      return 1;
    }
    lock.Unlock();
    Close(w.sid);
    Log(__LINE__, "sid %d wrong state %d when writable", w.sid, state);
  }

  while (m_readPos < m_readResults.size()) {
    const Watched w = m_readResults[m_readPos++];
    if ((ReadyOf(w) & kReadable) == 0) continue;
    SidLock lock = LockLive(w);
    DNESocketSelect* record = AsSelect(lock);
    if (record == nullptr) continue;
    const int32_t state = record->m_state;
    if (state == kNESockIdle || state == kNESockConnecting) {
      lock.Unlock();
      Close(w.sid);
      Log(__LINE__, "sid %d wrong state %d when readable", w.sid, state);
      continue;
    }
    m_selectLock.Leave();
    switch (state) {
      // Connections taken now are handed out by the thread in AcceptPath once its OnAccept
      // returns.
      case kNESockAccepting:  // OnAccept runs on another thread
        record->AcceptAhead();
        break;
      case kNESockListening:
        AcceptPath(std::move(lock));
        break;
      case kNESockConnected:
      case kNESockUdpOpen:
        ReceivePath(std::move(lock));
        break;
      default:  // 6 or 8: OnRecv runs on another thread
        if (record->ReadAhead() < 0) {
          // The end, or an error: delivered after the bytes read before it.
          record->m_peerEnded = true;
          // An ended socket stays readable, so without this each wait would report it again for as
          // long as OnRecv runs.
          RemoveInterest(m_readInterest, w.sid);
        }
        break;
    }
    return 1;
  }
  // Walking the rest of a wait's results is work too: idling 10 ms here
  // would hold back the next wait for every socket. Only an engine with
  // nothing to watch sleeps between steps.
  m_selectLock.Leave();
  return 1;
}

void DNetEngineSelect::AcceptPath(SidLock listenLock) {
  const int32_t listenSid = listenLock.Sid();
  for (;;) {
    DNESocketSelect* listener = AsSelect(listenLock);
    char host[kNetHostTextSize];
    int32_t port = 0;
    const platform::SocketHandle s = listener->GetAccepted(host, &port);
    if (s < 0) return;
    // The record starts without a handler: the listener's handler must not
    // get an OnClose for a connection it handed to another handler.
    int32_t error = 0;
    const int32_t newSid = CreateSocket(nullptr, &error);
    if (newSid < 0) {
      // Only this connection is dropped. The listener's lock and state are unchanged, so the loop
      // goes on to the next one.
      platform::SocketClose(s);
      continue;
    }
    {
      SidLock lock(*this, newSid);
      DNESocketSelect* record = AsSelect(lock);
      if (record->Attach(s) != 0) {
        platform::SocketClose(s);
        lock.Unlock();
        Close(newSid);
        continue;
      }
      record->m_family = listener->m_family;
      // Marks the record as busy during OnAccept. It has no read interest yet, so no OnRecv can
      // come before its handler is set.
      record->m_state = kNESockDelivering;
    }

    // The local reference keeps the handler alive once the lock is gone. The state set next makes
    // other threads accept ahead instead of calling OnAccept in parallel.
    DRef<DSocketHandler> handler = listener->m_handler;
    listener->m_state = kNESockAccepting;
    listenLock.Unlock();

    DRef<DSocketHandler> out;
    if (handler) handler->OnAccept(listenSid, newSid, host, port, &out);

    {
      SidLock lock(*this, newSid);
      DNESocketSelect* record = AsSelect(lock);
      if (record == nullptr) {
        Log(__LINE__, "sid %d sock is null, should not happend", newSid);
      } else {
        if (out) record->m_handler = out;
        const int32_t state = record->m_state;
        if (state == kNESockDelivering && out) {
          record->m_state = kNESockConnected;
          AddInterest(m_readInterest, newSid, record->m_socket);
        } else {
          // Refused (no OnClose: no handler), closed during OnAccept (the
          // handler it was given gets OnClose), or a state never produced.
          record->CloseOsSocket();
          record->m_state = kNESockClosed;
          ReleaseSid(newSid);
          if (state != kNESockDelivering && state != kNESockClosing) {
            Log(__LINE__, "sid %d wrong state %d, should not happend", newSid, state);
          }
        }
      }
    }

    listenLock = SidLock(*this, listenSid);
    // Looked up again, as the old pointer may be stale after the time without the lock.
    listener = AsSelect(listenLock);
    if (listener == nullptr) {
      listenLock.Unlock();
      Log(__LINE__, "sid %d sock is null, should not happend", listenSid);
      return;
    }
    // A listener closed during OnAccept is only marked; this thread completes the close and
    // releases the id.
    if (listener->m_state == kNESockClosing) {
      listener->m_state = kNESockClosed;
      ReleaseSid(listenSid);
      return;
    }
    if (listener->m_state != kNESockAccepting) {
      const int32_t state = listener->m_state;
      listenLock.Unlock();
      Close(listenSid);
      Log(__LINE__, "sid %d wrong state %d after accept callback", listenSid, state);
      return;
    }
    listener->m_state = kNESockListening;
    if (!listener->HasAcceptAhead()) return;
  }
}

void DNetEngineSelect::ReceivePath(SidLock lock) {
  const int32_t sid = lock.Sid();
  for (;;) {
    DNESocketSelect* record = AsSelect(lock);
    char host[kNetHostTextSize] = "";
    int32_t port = -1;
    DRef<DBuffer> buffer;
    const int32_t n = record->GetReceived(host, &port, &buffer);
    if (n < 0) {
      lock.Unlock();
      Close(sid);
      return;
    }
    if (n == 0) return;
    const bool udp = record->m_state == kNESockUdpOpen;
    // Makes other threads read ahead instead of delivering. If bytes 100 to 149 arrive while
    // OnRecv handles 0 to 99, another thread queues them and this loop delivers them next, so
    // order holds and calls do not overlap.
    record->m_state = udp ? kNESockUdpDelivering : kNESockDelivering;
    DRef<DSocketHandler> handler = record->m_handler;
    lock.Unlock();

    if (handler) {
      handler->OnRecv(sid, reinterpret_cast<const char*>(buffer->GetData()), n, host, port);
    }

    lock = SidLock(*this, sid);
    record = AsSelect(lock);
    if (record == nullptr) {
      lock.Unlock();
      Log(__LINE__, "sid %d sock is null, should not happend", sid);
      return;
    }
    // As for a listener, a close during the callback is completed here, after OnRecv has returned.
    if (record->m_state == kNESockClosing) {
      record->m_state = kNESockClosed;
      ReleaseSid(sid);
      return;
    }
    if (record->m_state != kNESockDelivering && record->m_state != kNESockUdpDelivering) {
      const int32_t state = record->m_state;
      lock.Unlock();
      Close(sid);
      Log(__LINE__, "sid %d wrong state %d after recv callback", sid, state);
      return;
    }
    record->m_state = udp ? kNESockUdpOpen : kNESockConnected;
    // What was read ahead meanwhile goes out before anything new is read.
    if (!record->HasReadAhead()) return;
  }
}

}  // namespace orb
