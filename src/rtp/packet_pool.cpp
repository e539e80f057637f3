/*
 * Recycles packets through two process-wide free lists, one for RTP and one for RTCP. Take hands
 * out the packet that has been free longest or makes a new one, Put keeps a returned packet while
 * the list is below kMaxFree and otherwise deletes it, and both lists are emptied when the last
 * user leaves. The lists hold void pointers, so a pool must see only its own packet type.
 */
#include "rtp/packet_pool.h"

#include <atomic>
#include <new>

#include "axapi/ax_mutex.h"
#include "rtp/rtcp_packet.h"
#include "rtp/rtp_packet.h"

namespace {

std::atomic<int32_t> g_users{0};

}  // namespace

CPacketPool& CPacketPool::RtpPool() {
  // Never destroyed: packets released during or after shutdown still find it.
  static CPacketPool* pool = new CPacketPool(true);
  return *pool;
}

CPacketPool& CPacketPool::RtcpPool() {
  static CPacketPool* pool = new CPacketPool(false);
  return *pool;
}

template <class Packet>
orb::DRef<Packet> CPacketPool::Take(CPacketPool& pool) {
  {
    AX_Guard<AX_Mutex> lock(pool.m_lock);
    if (!pool.m_free.empty()) {
      void* front = pool.m_free.front();
      pool.m_free.pop_front();
      // The packet comes back as it was put; nothing is reset here.
      return orb::DRef<Packet>(static_cast<Packet*>(front));
    }
  }
  return orb::DRef<Packet>(new Packet(&pool));
}

orb::DRef<CRTPPacket> CPacketPool::GetRTPPacket() { return Take<CRTPPacket>(RtpPool()); }

orb::DRef<CRTCPPacket> CPacketPool::GetRTCPPacket() { return Take<CRTCPPacket>(RtcpPool()); }

void CPacketPool::Put(CRTPPacket* packet) {
  {
    AX_Guard<AX_Mutex> lock(m_lock);
    if (static_cast<int32_t>(m_free.size()) < kMaxFree) {
      m_free.push_back(packet);
      return;
    }
  }
  delete packet;
}

void CPacketPool::Put(CRTCPPacket* packet) {
  {
    AX_Guard<AX_Mutex> lock(m_lock);
    if (static_cast<int32_t>(m_free.size()) < kMaxFree) {
      m_free.push_back(packet);
      return;
    }
  }
  delete packet;
}

int32_t CPacketPool::FreeCount() {
  AX_Guard<AX_Mutex> lock(m_lock);
  return static_cast<int32_t>(m_free.size());
}

void CPacketPool::Purge() {
  std::deque<void*> packets;
  {
    AX_Guard<AX_Mutex> lock(m_lock);
    // Takes the packets out under the lock so that their destructors run without it.
    packets.swap(m_free);
  }
  for (void* packet : packets) {
    if (m_rtp) {
      delete static_cast<CRTPPacket*>(packet);
    } else {
      delete static_cast<CRTCPPacket*>(packet);
    }
  }
}

void CPacketPool::AddUser() { g_users.fetch_add(1, std::memory_order_acq_rel); }

void CPacketPool::RemoveUser() {
  // fetch_sub returns the count before the subtraction, so 1 means the last user. Packets still in
  // use are not in the lists and may be put back later.
  if (g_users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    RtpPool().Purge();
    RtcpPool().Purge();
  }
}
