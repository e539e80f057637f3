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

CRTPPacket* CPacketPool::GetRTPPacket() {
  CPacketPool& pool = RtpPool();
  {
    AX_Guard<AX_Mutex> lock(pool.m_lock);
    if (!pool.m_free.empty()) {
      void* front = pool.m_free.front();
      pool.m_free.pop_front();
      return static_cast<CRTPPacket*>(front);
    }
  }
  return new CRTPPacket(&pool);
}

CRTCPPacket* CPacketPool::GetRTCPPacket() {
  CPacketPool& pool = RtcpPool();
  {
    AX_Guard<AX_Mutex> lock(pool.m_lock);
    if (!pool.m_free.empty()) {
      void* front = pool.m_free.front();
      pool.m_free.pop_front();
      return static_cast<CRTCPPacket*>(front);
    }
  }
  return new CRTCPPacket(&pool);
}

orb::DRef<CRTPPacket> CPacketPool::HoldRTPPacket() { return orb::DRef<CRTPPacket>(GetRTPPacket()); }

orb::DRef<CRTCPPacket> CPacketPool::HoldRTCPPacket() { return orb::DRef<CRTCPPacket>(GetRTCPPacket()); }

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
  if (g_users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    RtpPool().Purge();
    RtcpPool().Purge();
  }
}
