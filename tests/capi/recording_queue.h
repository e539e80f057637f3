// A queue that keeps what is posted to it, for tests that look at the
// requests the interfaces send.
#pragma once

#include <mutex>
#include <vector>

#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "core/qovra_message.h"

namespace capi_test {

class RecordingQueue : public orb::DMessageQueue {
 public:
  RecordingQueue() : orb::DMessageQueue(16) {}

  // Keeps the envelope instead of listing it; refuses when told to.
  int32_t PostMessage(orb::DMessage* msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_refuse) return kFull;
    m_posted.emplace_back(static_cast<Qovra::QOVRAMessage*>(msg));
    return kOk;
  }
  int32_t OnMessage(orb::DMessage*) override { return 0; }

  void Refuse(bool refuse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = refuse;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.size();
  }
  // The body of the last envelope posted, as T (null when none or another
  // class).
  template <class T>
  T* Last() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.empty() ? nullptr : m_posted.back()->GetBodyAs<T>();
  }
  orb::DRef<Qovra::QOVRAMessage> LastMessage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.empty() ? nullptr : m_posted.back();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.clear();
  }

 private:
  std::mutex m_mutex;
  bool m_refuse = false;
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_posted;
};

}  // namespace capi_test
