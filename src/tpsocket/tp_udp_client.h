// Datagram socket object that sends to one target address. The socket is
// not connected; by default it takes datagrams from any sender, and it can
// be told to take them only from its target.
#pragma once

#include "tpsocket/i_tp_object.h"

class TPUDPClient : public ITPObject {
 public:
  // Which senders' datagrams are delivered.
  enum SourceFilter {
    kAnySource = 0,
    kTargetHost = 1,     // the target's address, any port
    kTargetAddress = 2,  // the target's address and port
  };

  TPUDPClient(ITPListener* listener, int object_id);
  ~TPUDPClient() override;

  // With local_port not 0 the socket is bound to local_host:local_port (a
  // null local_host is the wildcard of the remote's family); with 0 nothing
  // is bound. Then Connect(remote_host, remote_port). -1 when an address
  // cannot be resolved.
  int SetAddress(const char* local_host, int local_port, const char* remote_host,
                 int remote_port) override;
  // Sets the target and opens the socket when none is open (non-blocking,
  // bound to the local address when one is set). Returns the socket, or -1
  // (object closed) when the host cannot be resolved or the socket cannot be
  // opened or bound.
  int Connect(const char* host, int port) override;
  int PushData(int key, const char* data, int len) override;
  // Closes the socket and releases every queued row. The close result, or 0.
  int CloseSocket() override;
  int Poll() override;
  // One datagram to the target: -1 without socket, 0 for no data, else the
  // send result. The key is ignored.
  int SendNow(int key, const char* data, int len) override;
  int HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                 bool* event) override;

  int SetSourceFilter(SourceFilter filter);

 private:
  // Receives one datagram and reports it when its sender passes the filter;
  // an empty one only when report_empty. False when nothing could be
  // received; *len is the datagram's length otherwise (-1 when dropped).
  bool ReceiveAndReport(int* len, bool report_empty);
  bool FromAccepted(const platform::SocketAddress& from) const;

  SourceFilter m_filter = kAnySource;
};
