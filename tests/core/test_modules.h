// Modules for tests of the envelope and the module base: a recorder that
// keeps what arrives, and a module whose request handler a test chooses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/qovra_message.h"
#include "core/qovra_module.h"

namespace Qovra {
namespace testing_modules {

// What arrived, as it was at arrival. No reference is kept: an envelope's
// route may hold the recorder itself.
struct Arrival {
  const QOVRAMessage* msg;
  int32_t seq;
  int32_t kind;
  int32_t result;
  size_t routeSize;
};

// Handles requests with the handler given (by default the base's: not
// handled), and records every envelope that reaches a handler.
class TestModule : public QOVRAModule {
 public:
  using Handler = std::function<int32_t(TestModule&, QOVRAMessage*)>;

  explicit TestModule(int32_t type = kModuleTransit) : QOVRAModule(type, nullptr) {}

  void SetRequestHandler(Handler handler) { m_onRequest = std::move(handler); }
  void SetResponseHandler(Handler handler) { m_onResponse = std::move(handler); }

  // Waits (at most 5 s) until n envelopes have arrived.
  bool WaitForArrivals(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_arrivals.size() >= n; });
  }
  std::vector<Arrival> Arrivals() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
  }

  using QOVRAModule::AddWaitingMsg;
  using QOVRAModule::AnswerWaitingMsgs;
  using QOVRAModule::ForwardMsg;
  using QOVRAModule::PopWaitingMsg;

 protected:
  ~TestModule() override { StopWorkers(); }

  int32_t DealWithOneRequest(QOVRAMessage* msg) override {
    Record(msg);
    return m_onRequest ? m_onRequest(*this, msg) : QOVRAModule::DealWithOneRequest(msg);
  }
  int32_t DealWithOneResponse(QOVRAMessage* msg) override {
    Record(msg);
    return m_onResponse ? m_onResponse(*this, msg) : 0;
  }
  int32_t DealWithOneNotify(QOVRAMessage* msg) override {
    Record(msg);
    return 0;
  }

 private:
  void Record(QOVRAMessage* msg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrivals.push_back(
        {msg, msg->GetBody()->m_seq, msg->GetBody()->m_kind, msg->GetBody()->m_result,
         msg->GetRoute().size()});
    m_cv.notify_all();
  }

  Handler m_onRequest;
  Handler m_onResponse;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Arrival> m_arrivals;
};

}  // namespace testing_modules
}  // namespace Qovra
