// The process-wide free lists of RTP and RTCP packets, so that the receive
// paths do not allocate in steady state. Each pool is made on first use and
// never destroyed, so a packet released late (after every user left) still
// finds its pool; when the last user leaves, the free packets are deleted.
#pragma once

#include <cstdint>
#include <deque>

#include "axapi/ax_mutex.h"
#include "base/d_ref_obj.h"
#include "platform/thread_annotations.h"

class CRTPPacket;
class CRTCPPacket;

class CPacketPool {
 public:
  static constexpr int32_t kMaxFree = 10000;

  // Any thread. The process-wide pools.
  static CPacketPool& RtpPool();
  static CPacketPool& RtcpPool();

  // Any thread. The oldest free packet, or a new one of this pool, held:
  // the reference goes back with the holder, so no path can forget it. An
  // RTP packet comes cleared; an RTCP packet as its last user left it.
  static orb::DRef<CRTPPacket> GetRTPPacket();
  static orb::DRef<CRTCPPacket> GetRTCPPacket();

  // Any thread, from a packet's last release: kept while fewer than
  // kMaxFree are free, else deleted.
  void Put(CRTPPacket* packet);
  void Put(CRTCPPacket* packet);

  int32_t FreeCount();
  // Deletes every free packet. 
  void Purge();

  // Users of the pools: while none is left, the free packets are purged.
  static void AddUser();
  static void RemoveUser();

  CPacketPool(const CPacketPool&) = delete;
  CPacketPool& operator=(const CPacketPool&) = delete;

 private:
  template <class Packet>
  static orb::DRef<Packet> Take(CPacketPool& pool);
  explicit CPacketPool(bool rtp) : m_rtp(rtp) {}
  ~CPacketPool() = delete;

  const bool m_rtp;
  AX_Mutex m_lock;  // a leaf: nothing is locked inside it
  std::deque<void*> m_free QOVRA_GUARDED_BY(m_lock);  // packets of this pool's kind
};

// Holds the pools as one of their users for its lifetime.
class CPacketPoolUser {
 public:
  CPacketPoolUser() { CPacketPool::AddUser(); }
  ~CPacketPoolUser() { CPacketPool::RemoveUser(); }
  CPacketPoolUser(const CPacketPoolUser&) = delete;
  CPacketPoolUser& operator=(const CPacketPoolUser&) = delete;
};
