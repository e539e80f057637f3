#include "netengine/d_net_engine_iocp.h"

#include <algorithm>

#include "netengine/d_net_address.h"

namespace orb {

namespace {

using Op = std::unique_ptr<DNEOperationIOCP>;

DNESocketIOCP* AsIocp(DNESocket* record) { return static_cast<DNESocketIOCP*>(record); }

}  // namespace

DNetEngineIOCP::DNetEngineIOCP() = default;

DNetEngineIOCP::~DNetEngineIOCP() { DNetEngineIOCP::Stop(); }

int32_t DNetEngineIOCP::Start(int32_t maxSockets, int32_t threads) {
  if (!m_workers.empty() || DNetEngineBackend::Start(maxSockets, threads) < 0) return kNEFailed;
  m_port = std::make_unique<platform::CompletionPort>();
  const int32_t rc = m_port->Create(TableSize());
  if (rc != 0) {
    DNetEngineBackend::Stop();
    m_port.reset();
    return rc;
  }
  for (int32_t i = 0; i < threads; ++i) {
    m_workers.push_back(std::make_unique<Runner>(this, &DNetEngineIOCP::WorkerLoop));
    m_workers.back()->Start();
  }
  return 0;
}

int32_t DNetEngineIOCP::Stop() {
  if (!m_port) return 0;
  for (int32_t sid = 0; sid < TableSize(); ++sid) Close(sid);
  // The workers hand out every completion left (the failures of the sockets
  // just closed) before the closed port ends them: nothing leaks.
  m_port->Close();
  for (std::unique_ptr<Runner>& worker : m_workers) worker->Stop();
  m_workers.clear();
  DNetEngineBackend::Stop();
  DrainPort();
  m_port.reset();
  return 0;
}

void DNetEngineIOCP::DrainPort() {
  platform::Completion done;
  while (m_port->Wait(&done, 0) == platform::CompletionPort::kWaitCompleted) {
    Op op(static_cast<DNEOperationIOCP*>(done.op));
  }
}

int32_t DNetEngineIOCP::CreateSocket(DRef<DSocketHandler> handler, int32_t* error) {
  return CreateSocketRecord(std::make_unique<DNESocketIOCP>(std::move(handler), this), error);
}

int32_t DNetEngineIOCP::Listen(int32_t sid, const char* host, int32_t port) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNEFailed;
  int32_t rc = record->Listen(host, port);
  if (rc != 0) return rc;
  rc = AsIocp(record)->Associate(false);
  if (rc != 0) {
    record->CloseOsSocket();
    record->m_state = kNESockIdle;
    return rc;
  }
  return PostAccept(AsIocp(record), sid);
}

int32_t DNetEngineIOCP::Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  platform::SocketAddress remote;
  if (record == nullptr || record->m_state != kNESockIdle ||
      DNetResolveAddress(host, port, &remote) != 0) {
    return kNEWrongState;
  }
  const int32_t family = platform::AddressFamily(remote);
  platform::SocketAddress local;
  platform::ParseNumericAddress(family == platform::kFamilyInet ? "0.0.0.0" : "::", 0, &local);
  int32_t rc = record->CreateOsSocket(kNEProtoTcp, family);
  if (rc == 0) {
    record->m_state = kNESockConnecting;
    platform::SocketBind(record->m_socket, local);
    rc = AsIocp(record)->Associate(false);
  }
  if (rc == 0) {
    auto op = std::make_unique<DNEOperationIOCP>(kNEOpConnect);
    rc = m_port->StartConnect(static_cast<uint32_t>(sid), remote, op.get());
    if (rc == 0) {
      op.release();
      AddDelayedClose(sid, timeoutMs);
    }
  }
  return rc;
}

int32_t DNetEngineIOCP::OpenUdp(int32_t sid, const char* localHost, int32_t localPort,
                                const char* remoteHost, int32_t remotePort) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNEFailed;
  const int32_t rc = record->OpenUdp(localHost, localPort, remoteHost, remotePort);
  // Unconnected UDP gets no ICMP errors on Linux: nothing to switch off.
  if (rc == 0 && (AsIocp(record)->Associate(true) != 0 ||
                  AsIocp(record)->PostRecv(std::make_unique<DNEOperationIOCP>(kNEOpRecv)) != 0)) {
    CloseLocked(record, sid);  // as after a failed receive; OnClose follows
  }
  return rc;
}

int32_t DNetEngineIOCP::Send(int32_t sid, const char* data, int32_t length) {
  SidLock lock(*this, sid);
  return lock.Record() == nullptr ? kNENoSocket : AsIocp(lock.Record())->Send(data, length);
}

int32_t DNetEngineIOCP::SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                               int32_t port) {
  SidLock lock(*this, sid);
  return lock.Record() == nullptr ? kNENoSocket
                                  : AsIocp(lock.Record())->SendTo(data, length, host, port);
}

int32_t DNetEngineIOCP::PostAccept(DNESocketIOCP* listener, int32_t listenSid) {
  int32_t error = 0;
  const int32_t reserved = CreateSocket(nullptr, &error);
  if (reserved < 0) return error;
  {
    SidLock lock(*this, reserved);
    if (DNESocket* record = lock.Record()) record->m_family = listener->m_family;
  }
  // Linux makes the accepted socket in accept itself: nothing to create for
  // the reserved id until the accept completes.
  auto op = std::make_unique<DNEOperationIOCP>(kNEOpAccept);
  op->m_acceptedSid = reserved;
  const int32_t rc = m_port->StartAccept(static_cast<uint32_t>(listenSid), op.get());
  if (rc != 0) {
    Close(reserved);
    return rc;
  }
  op.release();
  return 0;
}

bool DNetEngineIOCP::IsIdle(int32_t sid) {
  SidLock lock(*this, sid);
  return lock.Record() != nullptr && lock.Record()->m_state == kNESockIdle;
}

void DNetEngineIOCP::ContinueListener(DNESocket* listener, int32_t listenSid) {
  if (listener->m_state == kNESockListening) {
    PostAccept(AsIocp(listener), listenSid);  // a failure leaves it without accept
  } else if (listener->m_state != kNESockClosed) {
    listener->m_state = kNESockClosed;
    ReleaseSid(listenSid);
  }
}

int32_t DNetEngineIOCP::WorkerLoop(DThread* /*runner*/) {
  // Operations this worker starts (the next receive after OnRecv) and that
  // complete at once come back to it without waking another worker.
  platform::CompletionPort::Waiter waiter(*m_port);
  platform::Completion done;
  for (;;) {
    const int32_t r = m_port->Wait(&done, -1, &waiter);
    if (r == platform::CompletionPort::kWaitClosed) return 0;
    if (r != platform::CompletionPort::kWaitCompleted || done.op == nullptr) continue;
    HandleCompletion(done, Op(static_cast<DNEOperationIOCP*>(done.op)));
  }
}

void DNetEngineIOCP::HandleCompletion(const platform::Completion& done, Op op) {
  const int32_t sid = static_cast<int32_t>(done.key);
  if (done.error != 0) {
    HandleFailure(done, std::move(op));
    return;
  }
  switch (op->m_type) {
    case kNEOpRecv:
      CompleteRecv(sid, std::move(op), done.bytes);
      break;
    case kNEOpSend:
      if (done.bytes == 0) {
        Close(sid);
      } else {
        CompleteSend(sid, std::move(op), done.bytes);
      }
      break;
    case kNEOpAccept:
      CompleteAccept(sid, std::move(op));
      break;
    case kNEOpConnect:
      CompleteConnect(sid, std::move(op));
      break;
    default:
      break;
  }
}

void DNetEngineIOCP::HandleFailure(const platform::Completion& done, Op op) {
  const int32_t sid = static_cast<int32_t>(done.key);
  if (op->m_type == kNEOpAccept) {
    const int32_t reserved = op->m_acceptedSid;
    // A listener that goes on listening tries again with the id it holds:
    // accepts that fail in a row (descriptors run out) must not use up the
    // ids, or the listener is left without an accept for good.
    {
      SidLock lock(*this, sid);
      DNESocket* listener = lock.Record();
      if (listener != nullptr && listener->m_state == kNESockListening && IsIdle(reserved) &&
          m_port->StartAccept(static_cast<uint32_t>(sid), op.get()) == 0) {
        op.release();
        return;
      }
    }
    op.reset();
    if (reserved >= 0) Close(reserved);
    SidLock lock(*this, sid);
    if (DNESocket* listener = lock.Record()) ContinueListener(listener, sid);
    return;
  }
  if (op->m_type == kNEOpRecv && done.error == platform::kWsaEMsgSize) {
    // One datagram too long for the buffer, from anyone: dropped and
    // counted, the socket goes on receiving.
    CountDroppedDatagram();
    SidLock lock(*this, sid);
    DNESocket* record = lock.Record();
    if (record != nullptr && record->m_state == kNESockUdpOpen &&
        AsIocp(record)->PostRecv(std::move(op)) != 0) {
      CloseLocked(record, sid);
    }
    return;
  }
  op.reset();
  Close(sid);
}

void DNetEngineIOCP::CompleteRecv(int32_t sid, Op op, int32_t bytes) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr ||
      (record->m_state != kNESockConnected && record->m_state != kNESockUdpOpen)) {
    return;
  }
  const bool udp = record->m_state == kNESockUdpOpen;
  if (bytes == 0) {
    // TCP: the peer closed. UDP: an empty datagram, nothing to deliver.
    if (!udp || AsIocp(record)->PostRecv(std::move(op)) != 0) CloseLocked(record, sid);
    return;
  }
  DBuffer* buffer = op->m_buffer.Get();
  buffer->SetSize(std::min(bytes, buffer->GetCapacity()));
  char host[kNetHostTextSize] = "";
  int32_t port = 0;
  if (udp) DNetAddressToText(op->address, host, sizeof(host), &port);
  record->m_state = udp ? kNESockUdpDelivering : kNESockDelivering;
  DRef<DSocketHandler> handler = record->m_handler;
  lock.Unlock();

  if (handler) {
    // What the handler starts must not wait for this worker to come back.
    platform::CompletionPort::OutsideWait outside;
    handler->OnRecv(sid, reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize(),
                    udp ? host : nullptr, port);
  }

  // The state (6, 8, or 9 after a Close) kept the record alive meanwhile.
  SidLock again(*this, sid);
  record = again.Record();
  if (record != nullptr) {
    if (record->m_state == kNESockClosing) {
      record->m_state = kNESockClosed;
      ReleaseSid(sid);
    } else if (record->m_state == kNESockDelivering || record->m_state == kNESockUdpDelivering) {
      record->m_state = udp ? kNESockUdpOpen : kNESockConnected;
      // Posted under the id lock: a Close in between cannot free the record
      // under this worker.
      if (AsIocp(record)->PostRecv(std::move(op)) != 0) CloseLocked(record, sid);
    }
  }
}

void DNetEngineIOCP::CompleteSend(int32_t sid, Op op, int32_t bytes) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return;
  record->m_sendRoom += bytes;
  if (record->m_socket != platform::kInvalidSocket) {
    const int32_t size = op->m_buffer->GetSize();
    bool more = true;
    if (bytes < size) {
      op->m_buffer = DNECopyBuffer(op->m_buffer->GetData() + bytes, size - bytes);
    } else if (record->m_sendRoom != record->m_sendLimit && !record->m_sendQueue.empty()) {
      op->m_buffer = std::move(record->m_sendQueue.front());
      record->m_sendQueue.pop_front();
    } else {
      more = false;
    }
    if (more && AsIocp(record)->PostSend(std::move(op)) != 0) CloseLocked(record, sid);
  }
}

void DNetEngineIOCP::CompleteAccept(int32_t listenSid, Op op) {
  const int32_t newSid = op->m_acceptedSid;
  SidLock listenLock(*this, listenSid);
  DNESocket* listener = listenLock.Record();
  if (listener == nullptr || listener->m_state != kNESockListening) {
    listenLock.Unlock();
    op.reset();  // closes the accepted socket
    Close(newSid);
    return;
  }
  char host[kNetHostTextSize] = "";
  int32_t port = 0;
  DNetAddressToText(op->address, host, sizeof(host), &port);
  listener->m_state = kNESockAccepting;
  DRef<DSocketHandler> handler = listener->m_handler;
  listenLock.Unlock();

  // The reserved record takes the socket; it is still in state 1 unless the
  // engine is stopping and closed it.
  bool taken = false;
  {
    SidLock lock(*this, newSid);
    DNESocket* record = lock.Record();
    if (record != nullptr && record->m_state == kNESockIdle) {
      record->m_state = kNESockDelivering;
      record->m_socket = op->accepted;
      record->m_family = platform::AddressFamily(op->address);
      op->accepted = platform::kInvalidSocket;
      taken = true;
    }
  }
  op.reset();

  if (taken) {
    DRef<DSocketHandler> out;
    if (handler) {
      platform::CompletionPort::OutsideWait outside;
      handler->OnAccept(listenSid, newSid, host, port, &out);
    }
    SidLock lock(*this, newSid);
    DNESocket* record = lock.Record();
    if (record != nullptr) {
      record->m_state = kNESockConnected;
      if (!out) {
        CloseLocked(record, newSid);  // refused: no handler, so no OnClose
      } else {
        record->m_handler = out;
        // A connection the handler closed in OnAccept has no socket left:
        // this fails and the handler gets its OnClose.
        // Bytes the handler sent in OnAccept that did not go out at once
        // follow now.
        if (AsIocp(record)->Associate(false) != 0 ||
            AsIocp(record)->PostRecv(std::make_unique<DNEOperationIOCP>(kNEOpRecv)) != 0 ||
            AsIocp(record)->PostQueuedSend() != 0) {
          CloseLocked(record, newSid);
        }
      }
    }
  } else {
    Close(newSid);
  }

  SidLock again(*this, listenSid);
  listener = again.Record();
  if (listener != nullptr) {
    if (listener->m_state == kNESockAccepting) listener->m_state = kNESockListening;
    ContinueListener(listener, listenSid);
  }
}

void DNetEngineIOCP::CompleteConnect(int32_t sid, Op op) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  // Gone meanwhile: closed by the time-out or a caller.
  if (record == nullptr || record->m_state != kNESockConnecting) return;
  RemoveDelayedClose(sid);
  record->m_state = kNESockConnected;
  // Bytes queued while connecting go out first, in order.
  if (AsIocp(record)->PostRecv(std::move(op)) != 0 || AsIocp(record)->PostQueuedSend() != 0) {
    CloseLocked(record, sid);
  }
}

}  // namespace orb
