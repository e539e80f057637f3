// A plain queue for envelope tests: counts what its worker takes, remembers
// the kinds, and can hold its worker inside a message until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/d_message_queue.h"
#include "core/qovra_message.h"

namespace Qovra {
namespace testing_modules {

class SinkQueue : public orb::DMessageQueue {
 public:
  explicit SinkQueue(int32_t maxLength = 16) : orb::DMessageQueue(maxLength) {}

  // While closed, the worker waits inside each message.
  void SetGate(bool open) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = open;
    m_cv.notify_all();
  }
  // Waits (at most 5 s) until the worker has entered n messages.
  bool WaitForEntered(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_kinds.size() >= n; });
  }
  std::vector<int32_t> Kinds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kinds;
  }
  // Posts msg here with reply pushed onto its route and waits (at most 5 s)
  // until the worker has let go of it, so that the caller holds the only
  // reference again. False when the post is refused or the wait runs out.
  bool PassThrough(QOVRAMessage* msg, orb::DMessageQueue* reply) {
    const size_t before = Kinds().size();
    if (QOVRAMessage::Post(msg, this, reply, false) != 0 || !WaitForEntered(before + 1))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (msg->GetRefCount() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return msg->GetRefCount() == 1;
  }

  int32_t OnMessage(orb::DMessage* msg) override {
    auto* envelope = dynamic_cast<QOVRAMessage*>(msg);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_kinds.push_back(envelope && envelope->GetBody() ? envelope->GetBody()->m_kind : -1);
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_open; });
    return 0;
  }

 protected:
  ~SinkQueue() override {
    SetGate(true);
    StopWorkers();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = true;
  std::vector<int32_t> m_kinds;
};

}  // namespace testing_modules
}  // namespace Qovra
