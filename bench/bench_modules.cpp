// The core's message road: building an envelope through the catalogue, and
// one request from a post to a module until its answer reaches the core
// callback through the callback module.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "modules/callback/msg_callback_module.h"

namespace {

using Qovra::QOVRAMessage;

void BM_CreateEnvelope(benchmark::State& state) {
  const int32_t id = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(id);
    benchmark::DoNotOptimize(msg->GetBody());
  }
}
BENCHMARK(BM_CreateEnvelope)->Arg(Qovra::kCmdPauseVideo)->Arg(Qovra::kCmdOpenVideoEx)->Arg(
    Qovra::kCmdQueryAlarm);

void BM_CallbackCategory(benchmark::State& state) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdGetDeviceInfo);
  for (auto _ : state) benchmark::DoNotOptimize(Qovra::CallbackCategoryOf(*msg->GetBody()));
}
BENCHMARK(BM_CallbackCategory);

class BareModule : public Qovra::QOVRAModule {
 public:
  BareModule() : QOVRAModule(Qovra::kModuleTransit, nullptr) {}
};

struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t answers = 0;

  static int32_t QOVRA_CALL OnCore(int32_t, Qovra::QOVRACBMessage*, void* user) {
    auto* self = static_cast<Waiter*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->answers;
    self->cv.notify_one();
    return 0;
  }
};

// Request -> module (not handled: answered at once) -> callback module ->
// core callback, one at a time.
void BM_RequestRoundTrip(benchmark::State& state) {
  orb::DRef<Qovra::MsgCallbackModule> callback(
      new Qovra::MsgCallbackModule(nullptr, nullptr, nullptr));
  orb::DRef<BareModule> target(new BareModule());
  Waiter waiter;
  callback->RegisterCallback(Qovra::kFuncReal, &Waiter::OnCore, &waiter);
  callback->Start();
  target->Start();
  int64_t sent = 0;
  for (auto _ : state) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(Qovra::kCmdPauseVideo);
    msg->GetBody()->m_seq = static_cast<int32_t>(++sent);
    QOVRAMessage::Post(msg.Get(), target.Get(), callback.Get(), false);
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.cv.wait(lock, [&] { return waiter.answers == sent; });
  }
  target->Stop();
  callback->Stop();
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
