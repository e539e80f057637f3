// Datagram socket object bound to a local address. It learns its senders as
// peers, keyed by a sum of their port and address bytes, asks the listener
// to accept each new one, and sends to a peer by key. Datagrams of senders
// the listener refused, or whose key another peer holds, are dropped.
#pragma once

#include "tpsocket/i_tp_object.h"

class TPUDPServer : public ITPObject {
 public:
  TPUDPServer(ITPListener* listener, int object_id);
  ~TPUDPServer() override;

  // The peer key of a sender: the port bytes as they stand (network order)
  // read as little-endian 16 bits, plus the address bytes read as
  // little-endian 32-bit words, modulo 2^32; 0 for other families.
  static int PeerKey(const platform::SocketAddress& addr);

  // Binds host (null: "0.0.0.0") and port. Returns the socket, or -1 with
  // the socket closed (queue and peers kept).
  int Listen(const char* host, int port) override;
  // -102 for an unknown key, else 0.
  int RemoveClient(int key) override;
  int PushData(int key, const char* data, int len) override;
  // Closes the socket, releases the queued rows and forgets the peers.
  int CloseSocket() override;
  int Poll() override;
  // One datagram to the key's peer: -102 for an unknown key, 0 for no data,
  // else the send result.
  int SendNow(int key, const char* data, int len) override;
  int HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                 bool* event) override;

 private:
  int CloseLocked();
  // Receives one datagram and reports it when its sender is (or becomes) an
  // accepted peer; an empty one only when report_empty. False when nothing
  // could be received; *len is the datagram's length otherwise (-1 when it
  // was too large and dropped).
  bool ReceiveAndReport(int* len, bool report_empty);
};
