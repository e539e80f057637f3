// Callbacks of the TP socket objects. They run on the thread that drives the
// object (ITPObject::Poll or ITPObject::HandleRead), mostly with the object's
// lock held; a listener must not destroy the object from inside one.
#pragma once

class ITPListener {
 public:
  virtual ~ITPListener() = default;

  // Received bytes; they lie in the object's receive buffer and are valid only
  // during the call. socket is the socket for clients, the key for servers.
  // The result is ignored.
  virtual int onData(int object_id, int socket, const char* data, int len) = 0;
  // A TCP connection was closed by the peer or failed (socket, or the
  // server's client id). The result is ignored.
  virtual int onClose(int object_id, int socket) = 0;
  // A server sees a new peer: 0 accepts it, anything else refuses it.
  virtual int onConnect(int object_id, int key, const char* host, int port) = 0;
  // A queued row was written: bytes_sent 0 when it went out in full, else
  // the bytes of a partial TCP write, which always advance the row. The
  // result matters only then: 1 abandons the queue, which closes the
  // connection (the rest of a cut message must never follow other bytes);
  // any other value keeps the rest of the row queued.
  virtual int onSendDone(int object_id, int key, int sequence, int bytes_sent) = 0;
  // Never called by the socket objects.
  virtual int onSendQueue(int /*object_id*/, int, int, int /*queued*/) { return 0; }
  virtual int onTimer(int, int) { return 0; }
};
