// Stream socket object that connects out: a non-blocking connect confirmed
// within the poll time-out, a send queue with an optional limit, and reports
// of received bytes, the closing of the connection and finished sends.
#pragma once

#include "tpsocket/i_tp_object.h"

class TPTCPClient : public ITPObject {
 public:
  static constexpr int kObjectId = 100;

  // Object id 100 unless given; a CNullMutex as lock.
  explicit TPTCPClient(ITPListener* listener, int object_id = kObjectId);
  // Object id 0, shared lock (a CNullMutex when null). The object takes a
  // reference on it; with a real lock it may be used from several threads.
  TPTCPClient(CNewMutex* lock, ITPListener* listener);
  ~TPTCPClient() override;

  int SetAddress(const char* local_host, int local_port, const char* remote_host,
                 int remote_port) override;
  // Connects and waits at most the poll time-out for the connection (one
  // that already stands is kept). The socket, or (object closed) -1 when the
  // host cannot be resolved or the connect fails or is not confirmed in
  // time, -10 when the local bind fails, -103 when non-blocking mode cannot
  // be set.
  int Connect(const char* host, int port) override;
  // -1 when a limit is set and reached; else the row's sequence number.
  int PushData(int key, const char* data, int len) override;
  // Closes the socket and releases every queued row. The close result, or 0.
  int CloseSocket() override;
  // As ITPObject::Poll, but a readable socket is drained: received bytes are
  // read until the socket would block or kPollReadShare bytes came, so that
  // a poll tick keeps up with a fast stream. The peer closing closes the
  // object, then gives onClose (lock released) and 0.
  int Poll() override;
  // The most one Poll reads, so that one busy connection does not hold its
  // poller's thread for ever.
  static constexpr int kPollReadShare = 4 * 1024 * 1024;
  // As Poll for an owner whose own poller found the socket ready (or that
  // queued a send): no select of its own; the non-blocking receive and send
  // say what the socket holds, and an empty socket costs one receive. As
  // Poll's results, and kPollShareUsed when the read stopped at the share
  // with bytes perhaps left: an owner told of arrivals only (an edge watch)
  // polls again.
  static constexpr int kPollShareUsed = 2;
  int PollReady();
  // One send on the connection: -1 without socket, 0 for no data, else the
  // bytes taken or the negated error. The key is ignored. No lock: callers
  // other than the polls use it on the thread that closes and reconnects the
  // object, never beside another thread that may close it.
  int SendNow(int key, const char* data, int len) override;
  // Keeps a partly written head row, so that the stream stays whole.
  int ClearSendQueue() override;
  int HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                 bool* event) override;
  // 0 or less: no limit. Returns 0.
  int SetSendQueueLimit(int limit);
  // Any thread: rows wait in the send queue (a snapshot).
  bool HasQueuedRows();

 private:
  // Closes the object (rows released), then reports onClose for socket s.
  void DropConnection(int s);
  // Receives once; false when the connection ended (and was dropped).
  bool ReadOnce();
  // Receives until the socket would block or share bytes came; false when
  // the connection ended (and was dropped). *shareUsed (may be null): the
  // share ran out first.
  bool ReadAvailable(int share, bool* shareUsed = nullptr);
  // Writes rows up to max_rows, stopping at the first partial or failed
  // write; returns the rows attempted. False in *alive when the connection
  // was dropped.
  int WriteRows(size_t max_rows, bool* alive);
  int WaitForConnect(int s);

  int m_sendQueueLimit = 0;
};
