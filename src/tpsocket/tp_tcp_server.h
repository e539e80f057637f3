// Listening stream socket object: accepts connections, asks the listener to
// keep each one, gives every kept connection a process-wide client id, keeps
// one send queue per client and reports with the client id as key.
#pragma once

#include <vector>

#include "axapi/ax_mutex.h"
#include "tpsocket/i_tp_object.h"

class TPTCPServer : public ITPObject {
 public:
  static constexpr int kObjectId = 102;
  static constexpr int kListenBacklog = 7;

  explicit TPTCPServer(ITPListener* listener, int object_id = kObjectId);
  ~TPTCPServer() override;

  // Listens on host (null: "0.0.0.0") and port; returns the listening
  // socket, -103 when non-blocking mode cannot be set, -1 for any other
  // failure (everything closed then).
  int Listen(const char* host, int port) override;
  // Any thread. Marks the client for removal at the start of the next Poll;
  // unknown ids are ignored then. Returns 0.
  int RemoveClient(int client_id) override;
  // -102 for an unknown client, -1 when its queue is at the limit; else the
  // row's sequence number.
  int PushData(int client_id, const char* data, int len) override;
  // Closes every client and the listening socket, releases every row; no
  // callback. The listening socket's close result, or 0.
  int CloseSocket() override;
  int Poll() override;
  // The client's queue, null when it has none; no lock.
  TPSendQueue* GetSendQueue(int client_id) override;
  // Releases every row not yet partly written; keeps those that are.
  int ClearSendQueue() override;
  // One send on the client's connection, no lock: -102 for an unknown client,
  // 0 for no data, else the bytes taken or the negated error.
  int SendNow(int client_id, const char* data, int len) override;
  int FillFdSet(int* highest, platform::SocketSet* read, platform::SocketSet* write) override;
  int HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                 bool* event) override;
  // Per client; 0 or less: no limit. Returns 0.
  int SetSendQueueLimit(int limit);

 private:
  struct ClientRef {
    int id;
    int socket;
  };

  int CloseLocked();
  // Accepts one connection; true when the client was kept.
  bool AcceptOne();
  // Closes and forgets the client and its queue; no callback.
  void RemoveClientNow(int client_id);
  // Writes the head row of the queue of socket; when the listener abandons
  // the queue its rows are released (the caller drops the connection).
  RowWrite WriteClientRow(int socket);
  void SnapshotClients(std::vector<ClientRef>* out) const;
  bool IsClient(int client_id, int socket) const;

  int m_sendQueueLimit = 0;
  std::vector<int> m_pendingRemovals QOVRA_GUARDED_BY(m_pendingLock);
  AX_Mutex m_pendingLock;              // a leaf: taken inside the object's lock, never around it
};
