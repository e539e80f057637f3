// Recorders of the RTSP module tests: a queue that keeps every envelope it
// is given, and a media session that gathers the payloads a communication
// unit hands over. Both may be fed from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/d_message_queue.h"
#include "core/qovra_message.h"
#include "rtp/rtp_comm_unit.h"

namespace rtsp_test {

class RecordingQueue : public orb::DMessageQueue {
 public:
  RecordingQueue() : orb::DMessageQueue(1024) {}
  int32_t OnMessage(orb::DMessage* msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_msgs.emplace_back(dynamic_cast<Qovra::QOVRAMessage*>(msg));
    m_cv.notify_all();
    return 0;
  }
  // Waits (bounded) for n envelopes; the one of index n - 1, or null.
  orb::DRef<Qovra::QOVRAMessage> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_msgs.size() >= n; })) return {};
    return m_msgs[n - 1];
  }

 protected:
  ~RecordingQueue() override { StopWorkers(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_msgs;
};

class RecordingMedia : public Qovra::IRTPCommListener {
 public:
  int32_t OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return 0;
  }
  int32_t OnMediaClose(int32_t) override { return 0; }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
  }

 private:
  std::mutex m_mutex;
  std::string m_bytes;
};

}  // namespace rtsp_test
