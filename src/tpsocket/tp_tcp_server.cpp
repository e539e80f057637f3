/*
 * Accepts stream connections and serves them from a table of clients keyed by id, with send queues
 * keyed by client socket. Poll runs its own select, HandleRead takes the owner's; both accept at
 * most one connection, then read, then write queued rows. RemoveClient only notes an id, which the
 * next Poll carries out. Listener callbacks may change the tables or close the server, so both
 * walk copies, look clients and queues up again, and stop when the stamp of the listening socket
 * no longer matches.
 */
#include "tpsocket/tp_tcp_server.h"

#include <algorithm>
#include <atomic>

#include "platform/socket_error.h"
#include "tpsocket/tp_address.h"

namespace {

// Shared by every server of the process; the first id is 1.
std::atomic<int> g_lastClientId{0};

}  // namespace

TPTCPServer::TPTCPServer(ITPListener* listener, int object_id)
    : ITPObject(listener, object_id, nullptr) {}

TPTCPServer::~TPTCPServer() {
  {
    Lock lock(*m_lock);
    CloseLocked();
  }
  m_pendingLock.Destroy();
}

int TPTCPServer::Listen(const char* host, int port) {
  Lock lock(*m_lock);
  // A null host means the IPv4 wildcard. A failure here or below goes through CloseLocked, so
  // clients accepted earlier and their rows go too.
  if (!OpenTarget(host != nullptr ? host : "0.0.0.0", port, platform::kSocketStream)) {
    CloseLocked();
    return -1;
  }
  if (platform::SocketSetNonBlocking(m_socket, true) != 0) {
    CloseLocked();
    return kTPNonBlockFailed;
  }
  if (platform::SocketBind(m_socket, m_targetAddr) != 0 ||
      platform::SocketListen(m_socket, kListenBacklog) != 0) {
    CloseLocked();
    return -1;
  }
  ApplyBufferSizes(m_socket);
  return m_socket;
}

// Takes only the lock of the pending list, so a callback may call it while the object's lock is
// held. Unknown or repeated ids also return 0; they are ignored when Poll carries the removals
// out.
int TPTCPServer::RemoveClient(int client_id) {
  AX_Guard<AX_Mutex> guard(m_pendingLock);
  m_pendingRemovals.push_back(client_id);
  return 0;
}

int TPTCPServer::PushData(int client_id, const char* data, int len) {
  Lock lock(*m_lock);
  auto client = m_peers.find(client_id);
  if (client == m_peers.end()) return kTPNoSuchPeer;
  const int s = client->second.m_socket;
  auto queue = m_clientQueues.find(s);
  // The limit is checked before m_clientQueues[s] creates a missing queue: with a limit of 2, the
  // third waiting row is refused.
  if (queue != m_clientQueues.end() && m_sendQueueLimit > 0 &&
      static_cast<int>(queue->second.size()) >= m_sendQueueLimit) {
    return -1;
  }
  return QueueRow(&m_clientQueues[s], client_id, s, data, len);
}

int TPTCPServer::CloseSocket() {
  Lock lock(*m_lock);
  return CloseLocked();
}

// Raising the close count through CloseOwnSocket is what tells a Poll or HandleRead further up the
// call stack to stop.
int TPTCPServer::CloseLocked() {
  for (auto& client : m_peers) {
    if (client.second.m_socket >= 0) platform::SocketClose(client.second.m_socket);
  }
  m_peers.clear();
  const int result = CloseOwnSocket();
  for (auto& entry : m_clientQueues) ReleaseRows(&entry.second);
  m_clientQueues.clear();
  return result;
}

// The pointer holds until the entry is erased, which happens when the client is removed, on close,
// and in ClearSendQueue once the queue is empty.
TPSendQueue* TPTCPServer::GetSendQueue(int client_id) {
  auto client = m_peers.find(client_id);
  if (client == m_peers.end()) return nullptr;
  auto queue = m_clientQueues.find(client->second.m_socket);
  return queue == m_clientQueues.end() ? nullptr : &queue->second;
}

int TPTCPServer::ClearSendQueue() {
  Lock lock(*m_lock);
  for (auto it = m_clientQueues.begin(); it != m_clientQueues.end();) {
    ReleaseUnstartedRows(&it->second);
    it = it->second.empty() ? m_clientQueues.erase(it) : std::next(it);
  }
  return 0;
}

int TPTCPServer::SendNow(int client_id, const char* data, int len) {
  auto client = m_peers.find(client_id);
  if (client == m_peers.end() || client->second.m_socket < 0) return kTPNoSuchPeer;
  if (data == nullptr || len <= 0) return 0;
  return platform::SocketSend(client->second.m_socket, data, len);
}

int TPTCPServer::SetSendQueueLimit(int limit) {
  Lock lock(*m_lock);
  m_sendQueueLimit = limit;
  return 0;
}

int TPTCPServer::FillFdSet(int* highest, platform::SocketSet* read, platform::SocketSet* write) {
  Lock lock(*m_lock);
  auto add = [&](int s) {
    if (read != nullptr) read->Add(s);
    // Clients are watched for writing even with no rows queued, unlike in Poll, so HandleRead has
    // to skip empty queues itself.
    if (write != nullptr) write->Add(s);
    if (highest != nullptr && s > *highest) *highest = s;
  };
  if (m_socket >= 0) add(m_socket);
  for (const auto& client : m_peers) add(client.second.m_socket);
  return 0;
}

// The client enters the table only after onConnect returned 0, so a PushData for the new id inside
// that callback gives -102. A refused connection has still used up its id, and with no listener
// each one is refused.
bool TPTCPServer::AcceptOne() {
  const int listening = m_socket;
  const SocketStamp stamp = Stamp();
  TPPeer peer;
  const int s = platform::SocketAccept(listening, &peer.m_addr);
  if (s < 0) return false;
  peer.m_socket = s;
  peer.m_key = g_lastClientId.fetch_add(1, std::memory_order_relaxed) + 1;
  const int verdict = CallOnConnect(peer.m_key, peer.m_addr);
  // Closed or reopened during the callback: the connection has no home.
  if (verdict != 0 || !IsOpenAs(stamp)) {
    platform::SocketClose(s);
    return false;
  }
  ApplyBufferSizes(s);
  platform::SocketSetNonBlocking(s, true);
  m_peers.emplace(peer.m_key, peer);
  return true;
}

// Both table entries go before the socket is closed: the system may give the same number to the
// next accepted connection, which must not inherit old rows.
void TPTCPServer::RemoveClientNow(int client_id) {
  auto client = m_peers.find(client_id);
  if (client == m_peers.end()) return;
  const int s = client->second.m_socket;
  m_peers.erase(client);
  auto queue = m_clientQueues.find(s);
  if (queue != m_clientQueues.end()) {
    ReleaseRows(&queue->second);
    m_clientQueues.erase(queue);
  }
  if (s >= 0) platform::SocketClose(s);
}

ITPObject::RowWrite TPTCPServer::WriteClientRow(int socket) {
  auto queue = m_clientQueues.find(socket);
  if (queue == m_clientQueues.end() || queue->second.empty()) return RowWrite::kFailed;
  const RowWrite written = WriteHeadRow(&queue->second, true);
  if (written == RowWrite::kAbandon) {
    // The listener may have changed the table; look the queue up again.
    queue = m_clientQueues.find(socket);
    if (queue != m_clientQueues.end()) ReleaseRows(&queue->second);
  }
  return written;
}

void TPTCPServer::SnapshotClients(std::vector<ClientRef>* out) const {
  out->clear();
  out->reserve(m_peers.size());
  for (const auto& client : m_peers) out->push_back({client.first, client.second.m_socket});
}

bool TPTCPServer::IsClient(int client_id, int socket) const {
  auto client = m_peers.find(client_id);
  return client != m_peers.end() && client->second.m_socket == socket;
}

int TPTCPServer::Poll() {
  Lock lock(*m_lock);
  if (m_socket < 0) return -1;
  std::vector<int> removals;
  {
    AX_Guard<AX_Mutex> guard(m_pendingLock);
    // Swapping the list out holds the pending lock only briefly and leaves later requests for the
    // next Poll.
    removals.swap(m_pendingRemovals);
  }
  for (int id : removals) RemoveClientNow(id);

  const int listening = m_socket;
  const SocketStamp stamp = Stamp();
  platform::SocketSet read;
  platform::SocketSet write;
  read.Add(listening);
  for (const auto& client : m_peers) read.Add(client.second.m_socket);
  for (const auto& entry : m_clientQueues) {
    if (!entry.second.empty()) write.Add(entry.first);
  }
  int n = SelectOnce(&read, write.Count() > 0 ? &write : nullptr, nullptr);
  if (n < 0) return -1;
  if (n == 0) return 1;
  if (read.Contains(listening)) {
    --n;
    // One accept per round is enough: further waiting connections keep the listening socket
    // readable, so the next select reports them.
    AcceptOne();
    if (!IsOpenAs(stamp)) return 0;
  }

  // The callbacks may change the tables, so walk a copy and check each
  // client is still there before touching it.
  std::vector<ClientRef> clients;
  SnapshotClients(&clients);
  int closed_socket = -1;
  for (const ClientRef& client : clients) {
    if (n <= 0) break;
    if (!read.Contains(client.socket)) continue;
    if (!IsClient(client.id, client.socket)) continue;
    --n;
    const int r = platform::SocketRecv(client.socket, m_recvBuf.get(), m_recvBufLen);
    if (r > 0) {
      if (m_listener != nullptr) m_listener->onData(m_objectId, client.id, m_recvBuf.get(), r);
      if (!IsOpenAs(stamp)) return 0;
      continue;
    }
    if (r == -platform::kWsaEWouldBlock || r == -platform::kWsaEIntr) continue;
    // The client stays in the table, its socket open, until the next Poll removes it, so the
    // number cannot be reused meanwhile; closed_socket keeps the write walk below from using it.
    closed_socket = client.socket;
    CallOnClose(client.id);
    RemoveClient(client.id);
    break;  // no further client is read in this poll
  }
  if (n <= 0 || !IsOpenAs(stamp)) return 0;

  for (int i = 0; i < write.Count(); ++i) {
    const int s = write.At(i);
    if (s == closed_socket) continue;
    auto queue = m_clientQueues.find(s);
    if (queue == m_clientQueues.end()) continue;
    // The queue's size at the start bounds the attempts, so three rows mean at most three writes
    // even if onSendDone pushes more. Each turn finds the queue again because that callback may
    // have erased it.
    for (size_t c = queue->second.size(); c > 0; --c) {
      queue = m_clientQueues.find(s);
      if (queue == m_clientQueues.end() || queue->second.empty()) break;
      // Read now, since a finished or abandoned write releases the row.
      const int client_id = queue->second.front()->m_key;
      const RowWrite written = WriteClientRow(s);
      if (!IsOpenAs(stamp)) return 0;
      if (written == RowWrite::kSent) continue;
      if (written == RowWrite::kAbandon) {
        CallOnClose(client_id);
        RemoveClient(client_id);
      }
      break;
    }
  }
  return 0;
}

int TPTCPServer::HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                            bool* event) {
  Lock lock(*m_lock);
  if (m_socket < 0 || ready == nullptr || *ready <= 0) return 0;
  const int listening = m_socket;
  const SocketStamp stamp = Stamp();
  int result = 0;
  if (read != nullptr && read->Contains(listening)) {
    --*ready;
    result = 1;
    if (AcceptOne() && event != nullptr) *event = true;
    if (!IsOpenAs(stamp)) return result;
  }

  // Closes are collected and reported after the walk, so that no callback
  // with the lock released runs while the tables are being walked.
  std::vector<int> closed;
  std::vector<ClientRef> clients;
  SnapshotClients(&clients);
  bool any_writable = false;
  for (const ClientRef& client : clients) {
    if (*ready <= 0) break;
    if (!IsClient(client.id, client.socket)) continue;
    // Readiness counts once per set: starting from 3, a readable listening socket and one client
    // in both sets bring *ready to 0.
    if (write != nullptr && write->Contains(client.socket)) {
      --*ready;
      any_writable = true;
    }
    if (read == nullptr || !read->Contains(client.socket)) continue;
    --*ready;
    ++result;
    const int r = platform::SocketRecv(client.socket, m_recvBuf.get(), m_recvBufLen);
    if (r > 0) {
      if (m_listener != nullptr) m_listener->onData(m_objectId, client.id, m_recvBuf.get(), r);
      if (!IsOpenAs(stamp)) return result;
    } else if (r != -platform::kWsaEWouldBlock && r != -platform::kWsaEIntr) {
      closed.push_back(client.id);
      if (event != nullptr) *event = true;
    }
  }

  if (any_writable) {
    SnapshotClients(&clients);
    // One row per client in a round, so a long queue does not hold up the others; the copy was
    // taken anew because onData may have changed the table.
    for (const ClientRef& client : clients) {
      if (std::find(closed.begin(), closed.end(), client.id) != closed.end()) continue;
      if (!write->Contains(client.socket) || !IsClient(client.id, client.socket)) continue;
      auto queue = m_clientQueues.find(client.socket);
      if (queue == m_clientQueues.end() || queue->second.empty()) continue;
      ++result;
      if (WriteClientRow(client.socket) == RowWrite::kAbandon) {
        closed.push_back(client.id);
        if (event != nullptr) *event = true;
      }
      if (!IsOpenAs(stamp)) return result;
    }
  }

  // The ended clients leave the tables before the first onClose, so a callback finds none of them;
  // Poll by contrast reports first and removes later.
  for (int id : closed) RemoveClientNow(id);
  for (int id : closed) {
    // A listener that closed the server in an earlier onClose has let go of
    // every client; CloseSocket reports none of them.
    if (!IsOpenAs(stamp)) break;
    CallOnClose(id);
  }
  return result;
}
